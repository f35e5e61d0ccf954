// Against a real third-party Motion-JPEG server: FFmpeg's mpjpeg muxer serving HTTP on 127.0.0.1
// (chunked, lower-case part headers, one client, then it exits). Frames arrive, decode, are
// recorded, and the recording plays back frame for frame.

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "StreamTestSupport.h"
#include "l10n/Language.h"
#include "platform/Clock.h"
#include "recording/MJPEGFile.h"
#include "support/LoopbackHttpServer.h"

using namespace portvue;
using namespace portvue::test;

namespace {

TEST(FfmpegIntegration, StreamsDecodesAndRecordsFromFfmpegMpjpegServer) {
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (ffmpeg.isEmpty()) GTEST_SKIP() << "ffmpeg is not installed";
    setCurrentLanguage(lang_en);
    const uint16_t port = refusedPort();
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(ffmpeg, {"-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-t", "3", "-i",
                          "testsrc=size=640x480:rate=25", "-f", "mpjpeg", "-content_type",
                          "multipart/x-mixed-replace;boundary=ffmpeg", "-listen", "1",
                          QStringLiteral("http://127.0.0.1:%1/x.mjpg").arg(port)});
    ASSERT_TRUE(server.waitForStarted(5000));

    QTemporaryDir dir;
    Probe probe;
    auto sink = std::make_shared<ProbeSink>(probe);
    TServerAttributes a;
    a.CameraName = "ffmpeg";
    a.IP = "127.0.0.1";
    a.Port = port;
    a.Path = "/x.mjpg";
    a.ServerTyp = AxisCam;
    a.Bild = sink;
    a.aufzeichnen = true;
    auto client = std::make_unique<TMJPEGDecoder>(
        true, a, TStreamSettings{video::TRecordingSettings{dir.path() + "/", 30, 0}});
    probe.hook(*client);
    std::vector<QByteArray> received;
    std::mutex receivedMutex;
    client->setFrameTap([&](const QByteArray& b) {
        std::lock_guard l(receivedMutex);
        received.push_back(b);
    });
    const QString recording = client->recorder()->fileName();
    // Until ffmpeg listens the connection is refused; the client retries with its back-off.
    client->start();
    ASSERT_TRUE(probe.waitUntil([&] { return !sink->frames.empty(); }, 15000)) << "no frame from ffmpeg";
    EXPECT_TRUE(server.waitForFinished(20000));
    // ffmpeg ends the stream when its three seconds are sent; the client then reports the closed
    // connection and keeps trying.
    ASSERT_TRUE(probe.waitUntil(
        [&] {
            return std::any_of(probe.reports.begin(), probe.reports.end(),
                               [](const TStoerung& r) { return r.ErrorNo != 7; });
        },
        10000));
    client.reset();

    const size_t shown = sink->frames.size();
    EXPECT_GE(shown, 50u);  // 75 frames are sent; allow for start-up
    for (const auto& f : sink->frames) {
        EXPECT_EQ(f.sourceSize, QSize(640, 480));
        EXPECT_EQ(f.image.size(), QSize(640, 480));
    }
    TMJPEGFile file(recording, TMJPEGFile::ReadAccess);
    ASSERT_EQ(size_t(file.VideoFrames()), received.size());
    EXPECT_EQ(size_t(file.VideoFrames()), shown);
    video::JpegDecoder decoder;
    for (int i = 0; i < file.VideoFrames(); ++i) {
        QByteArray b;
        file.readFrame(b);
        // Recorded exactly as received.
        ASSERT_EQ(b, received[size_t(i)]) << "frame " << i;
        EXPECT_EQ(decoder.decode(b).size(), QSize(640, 480)) << "frame " << i;
    }
    // Random access lands on the same frames.
    const int middle = file.VideoFrames() / 2;
    file.SetFrameNo(middle);
    QByteArray b;
    file.readFrame(b);
    EXPECT_EQ(b, received[size_t(middle)]);
}

}  // namespace
