// The latest-frame sink (newest frame wins) and the display keep-alive
// over a private D-Bus session bus with a stand-in screen saver service.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <thread>

#include "video/FrameSink.h"
#include "video/ScreenSaverInhibitor.h"

using namespace portvue::video;

namespace {

TEST(LatestFrameSink, NewestFrameReplacesAnUnshownOne) {
    TLatestFrameSink sink;
    sink.setTargetSize(QSize(320, 180));
    EXPECT_EQ(sink.targetSize(), QSize(320, 180));
    std::thread worker([&] {
        for (quint64 i = 1; i <= 3; ++i) {
            TVideoFrame f;
            f.sequence = i;
            f.image = QImage(4, 4, QImage::Format_RGB32);
            sink.present(f);
        }
    });
    worker.join();
    std::vector<quint64> taken;
    while (auto f = sink.take()) taken.push_back(f->sequence);
    EXPECT_EQ(taken, std::vector<quint64>{3});
    EXPECT_EQ(sink.replacedCount(), 2u);
    EXPECT_EQ(sink.presentedCount(), 3u);
    // The frame shown stays available for repaints and snapshots after it was taken.
    EXPECT_EQ(sink.current().sequence, 3u);
    TVideoFrame f;
    f.sequence = 4;
    sink.present(f);
    EXPECT_EQ(sink.take()->sequence, 4u);
    EXPECT_FALSE(sink.take().has_value());
}

TEST(LatestFrameSink, PicturesComeBackAsMemoryForLaterFrames) {
    TLatestFrameSink sink;
    const QSize size(64, 48);
    auto frame = [&](quint64 seq) {
        TVideoFrame f;
        f.sequence = seq;
        f.image = sink.buffer(size);
        return f;
    };
    // Nothing given back yet: new memory.
    TVideoFrame f1 = frame(1);
    const uchar* m1 = f1.image.constBits();
    sink.present(std::move(f1));
    QImage shown = sink.take()->image;
    // A frame the GUI never took serves the next one.
    TVideoFrame f2 = frame(2);
    const uchar* m2 = f2.image.constBits();
    EXPECT_NE(m2, m1);
    sink.present(std::move(f2));
    TVideoFrame f3 = frame(3);
    const uchar* m3 = f3.image.constBits();
    sink.present(std::move(f3));  // replaces frame 2, whose memory becomes spare
    EXPECT_EQ(frame(4).image.constBits(), m2);
    // The GUI hands back what it showed when it takes the next one.
    sink.recycle(std::exchange(shown, sink.take()->image));
    EXPECT_EQ(shown.constBits(), m3);
    EXPECT_EQ(sink.buffer(size).constBits(), m1);
    // A picture still shared elsewhere is not drawn into again, nor one of another size.
    QImage kept = shown;
    sink.recycle(std::exchange(shown, QImage()));
    EXPECT_NE(sink.buffer(size).constBits(), kept.constBits());
    sink.recycle(QImage(QSize(32, 24), QImage::Format_RGB32));
    EXPECT_EQ(sink.buffer(size).size(), size);
    // A snapshot is a copy of its own: drawing a later frame cannot change it.
    TVideoFrame f5 = frame(5);
    f5.image.fill(Qt::red);
    sink.present(std::move(f5));
    const QImage snapshot = sink.current().image;
    QImage taken = sink.take()->image;
    EXPECT_NE(snapshot.constBits(), taken.constBits());
    EXPECT_EQ(snapshot.pixel(0, 0), qRgb(255, 0, 0));
}

// A stand-in for the desktop's screen saver service.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
  public:
    int inhibits = 0;
    QList<uint> released;
  public slots:
    uint Inhibit(const QString&, const QString&) { return uint(++inhibits) + 40; }
    void UnInhibit(uint cookie) { released.append(cookie); }
};

TEST(DisplayKeepAliveBus, SixteenStreamsHoldOneInhibition) {
    const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    if (daemon.isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed";
    QProcess bus;
    bus.start(daemon, {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(bus.waitForReadyRead(5000));
    const QByteArray address = bus.readLine().trimmed();
    ASSERT_FALSE(address.isEmpty());
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    FakeScreenSaver service;
    {
        QDBusConnection svc =
            QDBusConnection::connectToBus(QString::fromLatin1(address), "screensaver-service");
        ASSERT_TRUE(svc.isConnected());
        ASSERT_TRUE(svc.registerService("org.freedesktop.ScreenSaver"));
        ASSERT_TRUE(
            svc.registerObject("/org/freedesktop/ScreenSaver", &service, QDBusConnection::ExportAllSlots));
    }
    // Streams run on their own threads; the GUI thread keeps serving the bus meanwhile.
    std::atomic<bool> done{false};
    std::thread streams([&] {
        std::vector<std::unique_ptr<DisplayKeepAlive>> holds;
        for (int i = 0; i < 16; ++i) {
            holds.push_back(std::make_unique<DisplayKeepAlive>());
            holds.back()->engage();
            holds.back()->engage();  // repeated engage holds once
        }
        EXPECT_EQ(ScreenSaverInhibitor::holders(), 16);
        EXPECT_TRUE(ScreenSaverInhibitor::inhibited());
        holds.resize(1);
        EXPECT_TRUE(ScreenSaverInhibitor::inhibited());
        holds.clear();
        EXPECT_FALSE(ScreenSaverInhibitor::inhibited());
        done = true;
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    streams.join();
    const auto end2 = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (service.released.isEmpty() && std::chrono::steady_clock::now() < end2)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(service.inhibits, 1);
    EXPECT_EQ(service.released, QList<uint>{41});
    EXPECT_EQ(ScreenSaverInhibitor::holders(), 0);
    QDBusConnection::disconnectFromBus("screensaver-service");
    bus.kill();
    bus.waitForFinished(2000);
}

}  // namespace

#include "DisplayAndSinkTest.moc"
