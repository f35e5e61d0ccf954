// A recorder killed with SIGKILL at random moments loses no frame it had finished writing: opening
// the file afterwards repairs it and gives back every completed frame, byte for byte.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <random>
#include <thread>

#include "recording/MJPEGFile.h"
#include "recording/VvdVerify.h"

extern char** environ;

using namespace portvue;

namespace {

uint64_t fnv1a(const QByteArray& b) {
    uint64_t h = 1469598103934665603ull;
    for (const char c : b) {
        h ^= uint8_t(c);
        h *= 1099511628211ull;
    }
    return h;
}

struct Child {
    pid_t pid = -1;
    int out = -1;  // read end of the child's stdout
};

// Starts `portvue-vvd record`, which writes generated frames forever and prints "index hash" on its
// stdout after each frame is completely written.
Child startRecorder(const QString& file, int seed, int maxBytes) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addclose(&fa, fds[1]);
    const QByteArray tool = PORTVUE_VVD_TOOL, path = file.toLocal8Bit(), s = QByteArray::number(seed),
                     mb = QByteArray::number(maxBytes);
    const char* argv[] = {tool.constData(), "record",       path.constData(), "--seed", s.constData(),
                          "--max-bytes",    mb.constData(), "--pause-us",     "200",    "--hostile",
                          nullptr};
    Child c;
    if (posix_spawn(&c.pid, argv[0], &fa, nullptr, const_cast<char* const*>(argv), environ) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    c.out = fds[0];
    return c;
}

bool waitForOutput(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) == 1;
}

QByteArray drain(int fd) {
    QByteArray all;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        all.append(buf, n);
    }
    return all;
}

}  // namespace

TEST(VvdCrash, RecorderKilledAtRandomMomentsLosesNoCompletedFrame) {
    QTemporaryDir dir;
    std::mt19937 rng(20240307);
    int trialsWithFrames = 0;
    for (int trial = 0; trial < 24; ++trial) {
        SCOPED_TRACE(trial);
        const QString file = dir.filePath(QStringLiteral("crash%1.vvd").arg(trial));
        const bool early = trial % 6 == 5;  // some kills land while the file is being created
        Child c = startRecorder(file, trial, trial % 2 ? 65536 : 4096);
        ASSERT_GT(c.pid, 0);
        if (!early) {
            ASSERT_TRUE(waitForOutput(c.out, 10000)) << "recorder wrote nothing";
        }
        // The moment of the kill is what is random here; nothing is measured.
        std::this_thread::sleep_for(std::chrono::microseconds(early ? rng() % 3000 : rng() % 40000));
        ::kill(c.pid, SIGKILL);
        int status = 0;
        waitpid(c.pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        const QList<QByteArray> lines = drain(c.out).split('\n');
        ::close(c.out);

        QList<uint64_t> completed;
        for (const QByteArray& line : lines) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() != 2) continue;
            ASSERT_EQ(parts[0].toInt(), completed.size());
            completed.append(parts[1].toULongLong(nullptr, 16));
        }
        if (completed.isEmpty()) {
            // Killed before the first frame was complete: whatever is left must be refused cleanly.
            if (!QFile::exists(file)) continue;
            try {
                TMJPEGFile f(file, TMJPEGFile::ReadAccess);
                EXPECT_LE(f.VideoFrames(), 1);
            } catch (const EFileEmptyException&) {
            } catch (const EFileFormatException& e) {
                EXPECT_STREQ(e.what(), "Wrong FileFormat");
            }
            continue;
        }
        ++trialsWithFrames;
        TMJPEGFile f(file, TMJPEGFile::ReadAccess);
        // Every reported frame is there; at most one more was finished but not yet reported.
        ASSERT_GE(f.VideoFrames(), completed.size());
        ASSERT_LE(f.VideoFrames(), completed.size() + 1);
        QByteArray b;
        for (int i = 0; i < completed.size(); ++i) {
            f.readFrame(b);
            ASSERT_EQ(fnv1a(b), completed[i]) << "frame " << i;
        }
        // Random access agrees, and the repaired file is sound through and through.
        const int n = int(rng() % completed.size());
        f.SetFrameNo(n);
        f.readFrame(b);
        EXPECT_EQ(fnv1a(b), completed[n]);
        const VvdVerifyResult v = verifyRecording(file);
        EXPECT_TRUE(v.sound()) << (v.problems.isEmpty() ? v.error : v.problems.first().text).toStdString();
        QFile::remove(file);
    }
    EXPECT_GE(trialsWithFrames, 18);
}
