// The call history: what is kept of a call and found again by station and day, deletions and age,
// missed calls seen or not; a damaged database set aside and a new one started; kills while it writes
// (callhistory_writer, HistoryWriter.cpp) leave a database that opens whole with every finished call
// in it; and the recorder that writes the
// calls the hub tells of, deciding which were missed.

#include <gtest/gtest.h>
#include <vector>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <csignal>
#include <iostream>

#include "callhistory/CallHistory.h"
#include "callhistory/CallHistoryRecorder.h"
#include "platform/Clock.h"
#include "platform/Registry.h"
#include "support/CallEventRecorder.h"
#include "support/TestSupport.h"

namespace portvue {
namespace {

using K = CallEventKind;

CallInfo call(const QString& record, const QDateTime& at, const QString& key = "127.0.0.2") {
    CallInfo i;
    i.key = key;
    i.station = "Door 1";
    i.number = "12";
    i.record = record;
    i.camera = record + " camera";
    i.time = at;
    return i;
}

QByteArray picture(int w = 640, int h = 480) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(30, 120, 200));
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG");
    return out;
}

const QDateTime kMorning(QDate(2024, 3, 7), QTime(9, 15));

// The calls below are built from this one fixed ring time with addSecs and addDays offsets, so
// stored times, days and ages can be compared exactly.
TEST(CallHistory, KeepsACallAndFindsItByStationAndDay) {
    CallHistory h;
    ASSERT_TRUE(h.open());
    EXPECT_TRUE(QFileInfo(h.filePath()).absolutePath() == QFileInfo(test::registryFile()).absolutePath());
    EXPECT_EQ(QFile::permissions(h.filePath()) & (QFile::ReadGroup | QFile::ReadOther), 0) << "private";
    // a and c share the record "Entrance" on two days, and b is "Garden" a minute after a on the
    // same morning. So the station filter finds 2 calls, the day filter finds 2, and both together
    // find 1.
    const qint64 a = h.addCall(call("Entrance", kMorning));
    const qint64 b = h.addCall(call("Garden", kMorning.addSecs(60), "127.0.0.5"));
    const qint64 c = h.addCall(call("Entrance", kMorning.addDays(1)));
    ASSERT_GT(a, 0);
    // The width of the thumbnail is checked against kThumbnailWidth, so makeThumbnail is fed a
    // real 640x480 JPEG rather than any bytes.
    const QByteArray thumb = CallHistory::makeThumbnail(picture());
    ASSERT_FALSE(thumb.isEmpty());
    EXPECT_EQ(QImage::fromData(thumb).width(), CallHistory::kThumbnailWidth);
    h.setPicture(a, "/pics/first.jpg", thumb);
    h.setRecording(a, "/pics/Entrance/call.vvd");
    CallOutcome o;
    o.attended = o.doorOpened = true;
    // a ends attended with the door opened and not missed. b ends with a default outcome and
    // missed set to true. c is never finished.
    h.finish(a, kMorning.addSecs(20), o, false);
    h.finish(b, kMorning.addSecs(90), CallOutcome{}, true);

    const QList<CallRecord> all = h.calls();
    ASSERT_EQ(all.size(), 3);
    // The calls come newest rang first: c (next day), then b (+60 s), then a. So a is all[2].
    EXPECT_EQ(all[0].id, c) << "newest first";
    EXPECT_FALSE(all[0].ended.isValid()) << "still going on";
    const CallRecord& first = all[2];
    EXPECT_EQ(first.rang, kMorning);
    EXPECT_EQ(first.ended, kMorning.addSecs(20));
    EXPECT_EQ(first.station, "Door 1");
    EXPECT_EQ(first.number, "12");
    // stationLabel gives the camera text, not the record name.
    EXPECT_EQ(first.stationLabel(), "Entrance camera");
    EXPECT_EQ(first.picture, "/pics/first.jpg");
    EXPECT_EQ(first.thumbnail, thumb);
    EXPECT_EQ(first.recording, "/pics/Entrance/call.vvd");
    EXPECT_EQ(first.outcome, o);
    EXPECT_FALSE(first.missed);

    EXPECT_EQ(h.calls({"Entrance", {}}).size(), 2);
    EXPECT_EQ(h.calls({{}, kMorning.date()}).size(), 2);
    EXPECT_EQ(h.calls({"Entrance", kMorning.date()}).size(), 1);
    // days() lists each distinct day once, newest first.
    EXPECT_EQ(h.days(), (QList<QDate>{kMorning.date().addDays(1), kMorning.date()}));
    ASSERT_EQ(h.stations().size(), 2);
    EXPECT_EQ(h.stations()[0], (QPair<QString, QString>{"Entrance", "Entrance camera"}));

    // Only b counts: c has no outcome yet, and a was finished as not missed.
    EXPECT_EQ(h.unseenMissed(), 1);
    h.markAllSeen();
    EXPECT_EQ(h.unseenMissed(), 0);
    EXPECT_TRUE(h.call(b)->seen);

    // After remove, call() returns an empty optional for that id, as the next check relies on.
    EXPECT_TRUE(h.remove(b));
    EXPECT_FALSE(h.call(b));
    // The cutoff is 10:15 on the first day. b is already gone, so only a is older and c (the next
    // day) stays: one deleted, one left.
    EXPECT_EQ(h.removeOlderThan(kMorning.addSecs(3600)), 1);
    EXPECT_EQ(h.calls().size(), 1);
}

TEST(CallHistory, ACallCutShortByAKillEndsUnansweredAtTheNextStart) {
    {
        CallHistory h;
        ASSERT_TRUE(h.open());
        h.addCall(call("Entrance", kMorning));
    }
    CallHistory again;
    ASSERT_TRUE(again.open());
    const CallRecord r = again.calls().first();
    EXPECT_EQ(r.ended, kMorning);
    EXPECT_TRUE(r.missed);
}

TEST(CallHistory, ADamagedDatabaseIsSetAsideAndANewOneStarted) {
    // Each case turns the bytes of a good file into a damaged one. An empty result selects the
    // branch below that writes a valid SQLite file of another schema instead.
    struct Case {
        const char* name;
        std::function<QByteArray(const QByteArray& good)> damage;
    };
    const QList<Case> cases{
        {"not a database", [](const QByteArray&) { return QByteArray(4096, 'x'); }},
        {"cut off", [](const QByteArray& good) { return good.left(good.size() / 2 + 100); }},
        {"pages overwritten",
         [](const QByteArray& good) {
             QByteArray bad = good;
             // The first 4096 bytes are kept. From offset 4096 on, every seventh byte is replaced.
             for (int i = 4096; i < bad.size(); i += 7) bad[i] = char(0xA5);
             return bad;
         }},
        {"someone else's database", [](const QByteArray&) { return QByteArray(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray good;
        QString path;
        {
            CallHistory h;
            ASSERT_TRUE(h.open());
            path = h.filePath();
            // Forty calls make the file grow past 8192 bytes (asserted below), so both the cut at
            // half plus 100 and the overwritten bytes land inside stored data.
            for (int i = 0; i < 40; ++i) h.addCall(call("Entrance", kMorning.addSecs(i)));
        }
        // The log is folded into the database when the last connection closes.
        good = test::readFileBytes(path);
        ASSERT_GT(good.size(), 8192);
        QByteArray bad = c.damage(good);
        if (bad.isEmpty()) {
            // A readable database without our table.
            QFile::remove(path);
            {
                // A separate connection name keeps it apart from CallHistory's own connection. The
                // inner block ends d and q before removeDatabase, which Qt expects of a connection
                // it removes.
                QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "other");
                d.setDatabaseName(path);
                ASSERT_TRUE(d.open());
                QSqlQuery q(d);
                // This file is a readable database with a table of its own and a user_version. It
                // must still be set aside, because the call table is not in it.
                q.exec("CREATE TABLE notes (text TEXT)");
                q.exec("PRAGMA user_version = 1");
            }
            QSqlDatabase::removeDatabase("other");
        } else {
            ASSERT_TRUE(test::writeFileBytes(path, bad));
        }
        // The damaged bytes as they lie on disk, to compare with the file set aside.
        const QByteArray before = test::readFileBytes(path);
        CallHistory h;
        ASSERT_TRUE(h.open());
        // The notice is the path of the file moved away. It is handed out once and is empty on the
        // next call (checked at the end).
        const QString aside = CallHistory::takeDamagedNotice();
        ASSERT_FALSE(aside.isEmpty());
        EXPECT_TRUE(aside.startsWith(path + ".broken-"));
        EXPECT_EQ(test::readFileBytes(aside), before) << "kept as it was";
        EXPECT_TRUE(h.calls().isEmpty());
        EXPECT_GT(h.addCall(call("Entrance", kMorning)), 0) << "the new one works";
        EXPECT_TRUE(CallHistory::takeDamagedNotice().isEmpty()) << "told once";
        // The aside copy and the database with its -wal and -shm files are removed, so the next
        // case starts from a fresh file.
        QFile::remove(aside);
        QFile::remove(path);
        QFile::remove(path + "-wal");
        QFile::remove(path + "-shm");
    }
}

TEST(CallHistoryKill, KillsWhileWritingTearNothing) {
    // The writer gets this registry path, and CallHistory(settings) opens the history beside the
    // same file, so both use one database.
    const QString settings = test::configHome() + "/portvue/registry.reg";
    QList<qint64> finished;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        QProcess writer;
        writer.start(CALLHISTORY_WRITER, {settings});
        ASSERT_TRUE(writer.waitForStarted(5000));
        // Killed after a different number of calls each round, in the middle of whatever it does.
        const int calls = 3 + round * 5;
        QByteArray out;
        // Reading stops once enough "done " lines arrived, or when the writer is no longer
        // running.
        while (out.count("done ") < calls && writer.state() == QProcess::Running) {
            writer.waitForReadyRead(100);
            out += writer.readAllStandardOutput();
        }
        ::kill(pid_t(writer.processId()), SIGKILL);
        writer.waitForFinished(5000);
        // Output written before the kill but not yet read is collected after the process ends.
        out += writer.readAllStandardOutput();
        for (const QByteArray& line : out.split('\n'))
            if (line.startsWith("done ")) finished << line.mid(5).toLongLong();

        CallHistory h(settings);
        ASSERT_TRUE(h.open());
        EXPECT_TRUE(CallHistory::takeDamagedNotice().isEmpty());
        {
            QSqlDatabase check = QSqlDatabase::addDatabase("QSQLITE", "check");
            check.setDatabaseName(h.filePath());
            ASSERT_TRUE(check.open());
            QSqlQuery integrity(check);
            ASSERT_TRUE(integrity.exec("PRAGMA integrity_check") && integrity.next());
            EXPECT_EQ(integrity.value(0).toString(), "ok");
        }
        // removeDatabase comes after the block so that check and integrity no longer exist.
        QSqlDatabase::removeDatabase("check");
        // Every call it said it finished is there, whole; at most the one in progress of each round is
        // there besides.
        int whole = 0;
        for (qint64 id : finished) {
            const std::optional<CallRecord> r = h.call(id);
            ASSERT_TRUE(r) << id;
            EXPECT_TRUE(r->ended.isValid());
            EXPECT_FALSE(r->thumbnail.isEmpty());
            // The writer rings call i at morning + i seconds and names its recording after i, so
            // secsTo recovers i. A call rung at 9:15:07 must carry /pics/7.vvd.
            EXPECT_EQ(r->recording, QStringLiteral("/pics/%1.vvd").arg(kMorning.secsTo(r->rang)));
            ++whole;
        }
        // Each round can leave at most one call the writer had started but not reported. After
        // round r, at most r+1 such rows exist besides the finished ones; for example, round 2
        // allows whole + 3.
        EXPECT_LE(h.calls({{}, {}, 100000}).size(), whole + round + 1);
    }
}

// ---- the recorder ----

TEST(CallHistoryRecorder, WritesTheCallsTheHubTellsOfAndSaysWhichWereMissed) {
    CallHistory h;
    ASSERT_TRUE(h.open());
    CallEvents hub;
    bool away = false;
    // The recorder asks this callback whether the user is away. Each case sets the captured flag
    // before ringing.
    CallHistoryRecorder rec(hub, h, [&] { return away; });
    QList<qint64> missed;
    // Each callMissed row is collected and compared with what the case expects.
    QObject::connect(&rec, &CallHistoryRecorder::callMissed, [&](qint64 row, const CallEvent& e) {
        missed << row;
        EXPECT_FALSE(e.jpeg.isEmpty()) << "the first picture goes with it";
    });
    struct Case {
        const char* name;
        QList<CallEvent> during;
        bool away;
        bool videoOnly;
        bool missed;
    };
    // Builds an event for call "A" attributed to someone else ("13" or "smart home"). The cases
    // show that such events count differently from an action taken here.
    auto by = [](K kind, const QString& who) {
        CallEvent e = CallEvent::forCall(kind, "A");
        e.by = who;
        return e;
    };
    // An answer at another workstation means not missed unless the user is away. A door opened by
    // "smart home" is still missed. A video-only picture is never missed, and any action here
    // counts even under away.
    const QList<Case> cases{
        {"nobody acted", {}, false, false, true},
        {"door opened here", {CallEvent::forCall(K::DoorOpened, "A")}, false, false, false},
        {"the window was closed", {CallEvent::forCall(K::Attended, "A")}, false, false, false},
        {"taken at another workstation", {by(K::AnsweredElsewhere, "13")}, false, false, false},
        {"taken elsewhere while away", {by(K::AnsweredElsewhere, "13")}, true, false, true},
        {"opened remotely", {by(K::DoorOpened, "smart home")}, false, false, true},
        {"acted although do not disturb", {CallEvent::forCall(K::LightSwitched, "A")}, true, false, false},
        {"a video-only picture", {}, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        missed.clear();
        away = c.away;
        CallInfo i = call("Entrance", kMorning);
        i.key = "A";
        i.videoOnly = c.videoOnly;
        // ring returns the hub's id for the call, and rowOf later maps that id to the history row.
        const quint64 id = hub.ring(i);
        CallEvent first = CallEvent::forCall(K::FirstPicture, "A");
        first.jpeg = picture();
        first.path = "/pics/first.jpg";
        hub.publish(first);
        for (const CallEvent& e : c.during) hub.publish(e);
        hub.end("A");
        // flush delivers the queued ring, events and end to the recorder before the row is looked
        // up.
        hub.flush();
        const qint64 row = rec.rowOf(id);
        ASSERT_GT(row, 0);
        ASSERT_TRUE(
            test::CallEventRecorder(hub).waitUntil([&] { return !h.call(row)->thumbnail.isEmpty(); }));
        const CallRecord r = *h.call(row);
        EXPECT_EQ(r.missed, c.missed);
        // Compared as std::vector: Qt 6.4's QList == hands memcmp a null pointer for two empty lists,
        // which the undefined-behaviour sanitizer reports.
        EXPECT_EQ(std::vector<qint64>(missed.begin(), missed.end()),
                  c.missed ? std::vector<qint64>{row} : std::vector<qint64>{});
        EXPECT_EQ(r.videoOnly, c.videoOnly);
        EXPECT_EQ(r.picture, "/pics/first.jpg");
        EXPECT_TRUE(r.ended.isValid());
    }
}

}  // namespace
}  // namespace portvue
