/*
 * Keeps a SQLite log of door calls beside the settings file, with each CallHistory object owning
 * one named Qt SQL connection to calls.sqlite. open() must run first: it checks the file, sets a
 * damaged one aside and starts afresh, makes or verifies the schema, and closes calls left without
 * an end. The writers then fill one row over a call's life: addCall at the ring, then picture,
 * recording and finish. The readers turn rows back into CallRecord through one shared column list,
 * and a process-wide notice guarded by a mutex carries the path of a set-aside file to
 * takeDamagedNotice.
 */
#include "callhistory/CallHistory.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLoggingCategory>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "platform/PrivateFiles.h"
#include "platform/Registry.h"

Q_LOGGING_CATEGORY(lcHistory, "portvue.history", QtWarningMsg)

namespace portvue {

namespace {

// Fixed-width text with zero-padded fields, so comparing the stored strings orders them in time;
// calls(), removeOlderThan() and days() rely on that.
const QString kTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
constexpr int kSchemaVersion = 1;

// Function-local statics shared by every CallHistory object and thread, so the notice set by
// setAside survives until takeDamagedNotice() takes it.
QMutex& noticeMutex() {
    static QMutex m;
    return m;
}
QString& pendingNotice() {
    static QString s;
    return s;
}

// An invalid time gives a null string instead of formatted text; timeOf reads a NULL column back
// as an invalid QDateTime.
QString timeText(const QDateTime& t) {
    return t.isValid() ? t.toString(kTimeFormat) : QString();
}
QDateTime timeOf(const QVariant& v) {
    return v.isNull() ? QDateTime() : QDateTime::fromString(v.toString(), kTimeFormat);
}
// Binds '' in place of a null string, matching the NOT NULL DEFAULT '' text columns.
QVariant nonNull(const QString& s) {
    return s.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(s);
}

// The order here must match the order in which recordOf() reads with its running index; adding a
// column means changing both.
const char* kColumns =
    "id, rang, ended, station_key, station, number, record, camera, video_only, picture, thumbnail, "
    "recording, attended, door_opened, opened_by, light, picture_saved, answered_elsewhere, answered_by, "
    "missed, seen";

CallRecord recordOf(const QSqlQuery& q) {
    CallRecord r;
    int i = 0;
    r.id = q.value(i++).toLongLong();
    r.rang = timeOf(q.value(i++));
    r.ended = timeOf(q.value(i++));
    r.key = q.value(i++).toString();
    r.station = q.value(i++).toString();
    r.number = q.value(i++).toString();
    r.record = q.value(i++).toString();
    r.camera = q.value(i++).toString();
    r.videoOnly = q.value(i++).toBool();
    r.picture = q.value(i++).toString();
    r.thumbnail = q.value(i++).toByteArray();
    r.recording = q.value(i++).toString();
    r.outcome.attended = q.value(i++).toBool();
    r.outcome.doorOpened = q.value(i++).toBool();
    r.outcome.openedBy = q.value(i++).toString();
    r.outcome.light = q.value(i++).toBool();
    r.outcome.pictureSaved = q.value(i++).toBool();
    r.outcome.answeredElsewhere = q.value(i++).toBool();
    r.outcome.answeredBy = q.value(i++).toString();
    r.missed = q.value(i++).toBool();
    r.seen = q.value(i++).toBool();
    return r;
}

// Runs an already prepared query and logs a failure under `what`; callers turn false into 0, empty
// or false results.
bool exec(QSqlQuery& q, const char* what) {
    if (q.exec()) return true;
    qCWarning(lcHistory) << what << "failed:" << q.lastError().text();
    return false;
}

}  // namespace

// Falls back from the configured camera name to the configured device, then the station's own
// name, then the key, skipping empty ones.
QString CallRecord::stationLabel() const {
    if (!camera.isEmpty()) return camera;
    if (!record.isEmpty()) return record;
    if (!station.isEmpty()) return station;
    return key;
}

// Video-only and attended calls are never missed. For example, a call taken elsewhere is not
// missed while notAround is false but is missed when it is true; a call nobody took anywhere is
// missed either way.
bool isMissedCall(const CallOutcome& outcome, bool videoOnly, bool notAround) {
    if (videoOnly || outcome.attended) return false;
    return notAround || !outcome.answeredElsewhere;
}

// The hex of the object's address makes the connection name distinct per live object, so several
// objects can open the same file.
CallHistory::CallHistory(const QString& registryFile) {
    const QString settings = registryFile.isEmpty() ? Registry::defaultFilePath() : registryFile;
    m_path = QFileInfo(settings).absolutePath() + QStringLiteral("/calls.sqlite");
    m_connection = QStringLiteral("portvue-history-%1").arg(quintptr(this), 0, 16);
}

// The handle is dropped in its own scope first, since Qt's removeDatabase expects no QSqlDatabase
// copy of the connection to be alive.
CallHistory::~CallHistory() {
    {
        QSqlDatabase d = QSqlDatabase::database(m_connection, false);
        if (d.isValid()) d.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QSqlDatabase CallHistory::db() const {
    return QSqlDatabase::database(m_connection, false);
}

bool CallHistory::isOpen() const {
    return db().isOpen();
}

// Swapping with an empty string hands the path out and clears it in one step, so each set-aside is
// reported once.
QString CallHistory::takeDamagedNotice() {
    QMutexLocker l(&noticeMutex());
    QString s;
    s.swap(pendingNotice());
    return s;
}

// On success the connection is open but its contents are unchecked; open() does the checking.
bool CallHistory::openFile() {
    if (!makePrivatePath(m_path)) return false;
    const bool fresh = !QFile::exists(m_path);
    if (fresh) {
        // Created private before SQLite opens it (the log files take the database's mode).
        if (!writeWholeFile(m_path, QByteArrayView(), false)) return false;
    }
    // After setAside() the connection already exists and is reused under the same name.
    QSqlDatabase d = QSqlDatabase::contains(m_connection)
                         ? QSqlDatabase::database(m_connection, false)
                         : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    d.setDatabaseName(m_path);
    // Waits up to 3000 ms for a lock held by another connection on the same file instead of
    // failing at once.
    d.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=3000"));
    if (!d.open()) {
        qCWarning(lcHistory) << "cannot open" << m_path << d.lastError().text();
        return false;
    }
    return true;
}

// Closes the connection and renames the file to a name with the current time to the second, moving
// the -wal and -shm files with it. Fails when that name is already taken, for example by a second
// set-aside within the same second, or when the rename fails. Failed log renames are ignored, and
// only a successful rename sets the notice.
bool CallHistory::setAside(const QString& why) {
    {
        QSqlDatabase d = db();
        if (d.isValid()) d.close();
    }
    const QString aside = m_path + QStringLiteral(".broken-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    qCWarning(lcHistory) << "call history" << m_path << "is damaged (" << why << "); moved to" << aside;
    if (QFile::exists(aside) || !QFile::rename(m_path, aside)) return false;
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString log = m_path + QLatin1String(suffix);
        if (QFile::exists(log)) QFile::rename(log, aside + QLatin1String(suffix));
    }
    QMutexLocker l(&noticeMutex());
    pendingNotice() = aside;
    return true;
}

// Checks page consistency with quick_check, then the schema; either problem moves the file aside
// once and retries with a new, empty one. A second failure returns false without another
// set-aside.
bool CallHistory::open() {
    if (isOpen()) return true;
    if (!openFile()) return false;
    // A file that is no database, or a database whose pages do not hold together, is set aside.
    QString problem;
    {
        QSqlQuery q(db());
        if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next())
            problem = q.lastError().text();
        else if (q.value(0).toString() != QLatin1String("ok"))
            problem = q.value(0).toString();
    }
    // On a file that passed the check, createSchema() fails when it holds tables of another shape
    // or when the setup itself fails.
    if (problem.isEmpty() && !createSchema()) problem = QStringLiteral("unexpected tables");
    if (!problem.isEmpty()) {
        if (!setAside(problem)) return false;
        if (!openFile() || !createSchema()) return false;
    }
    // A call that was going on when the program was killed ended then, unanswered.
    QSqlQuery q(db());
    // Mirrors isMissedCall with notAround taken as false, since who was around is not stored, and
    // sets ended to the ring time. A failure here does not stop open().
    q.exec(
        QStringLiteral("UPDATE calls SET ended = rang, missed = (attended = 0 AND video_only = 0 AND "
                       "answered_elsewhere = 0) WHERE ended IS NULL"));
    return true;
}

// Returns true for the current version, after a fresh setup, and for a newer version, which is
// left untouched and without WAL. Returns false for an unknown or unreadable database, which
// open() then sets aside.
bool CallHistory::createSchema() {
    QSqlQuery q(db());
    // Looked at before anything is written: a database that is not ours is set aside untouched.
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) return false;
    const int version = q.value(0).toInt();
    if (version == kSchemaVersion) {
        // Only proves that the calls table exists with these columns; no row has to be there.
        if (!q.exec(QStringLiteral("SELECT id, rang, seen FROM calls LIMIT 1"))) return false;
    } else if (version == 0) {
        // Version 0 counts as new only when the file has no tables, indexes or views at all.
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")) || !q.next() ||
            q.value(0).toInt() != 0)
            return false;
    } else {
        qCWarning(lcHistory) << "call history of a newer program version; it is only read";
        return true;
    }
    // Write-ahead log: a transaction is whole or absent, whenever the process is killed.
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) return false;
    // Its result is not checked, unlike the journal mode above.
    q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    if (version == kSchemaVersion) return true;
    QSqlDatabase d = db();
    // Table, index and version number go in together, so a kill leaves all or none of them, and
    // the next open again sees version 0 on an empty file.
    d.transaction();
    const bool ok =
        q.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS calls ("
            " id INTEGER PRIMARY KEY AUTOINCREMENT,"
            " rang TEXT NOT NULL, ended TEXT,"
            " station_key TEXT NOT NULL DEFAULT '', station TEXT NOT NULL DEFAULT '',"
            " number TEXT NOT NULL DEFAULT '', record TEXT NOT NULL DEFAULT '', camera TEXT NOT NULL DEFAULT "
            "'',"
            " video_only INTEGER NOT NULL DEFAULT 0,"
            " picture TEXT NOT NULL DEFAULT '', thumbnail BLOB, recording TEXT NOT NULL DEFAULT '',"
            " attended INTEGER NOT NULL DEFAULT 0, door_opened INTEGER NOT NULL DEFAULT 0,"
            " opened_by TEXT NOT NULL DEFAULT '', light INTEGER NOT NULL DEFAULT 0,"
            " picture_saved INTEGER NOT NULL DEFAULT 0, answered_elsewhere INTEGER NOT NULL DEFAULT 0,"
            " answered_by TEXT NOT NULL DEFAULT '', missed INTEGER NOT NULL DEFAULT 0,"
            " seen INTEGER NOT NULL DEFAULT 0)")) &&
        q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS calls_rang ON calls(rang)")) &&
        q.exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
    if (!ok) {
        d.rollback();
        return false;
    }
    return d.commit();
}

// Returns the new row id, or 0 when the database is closed or the insert fails; AUTOINCREMENT ids
// start at 1, so 0 means not recorded. Only the ring fields are written, and the rest keep their
// defaults until later updates.
qint64 CallHistory::addCall(const CallInfo& call) {
    if (!isOpen()) return 0;
    QSqlQuery q(db());
    q.prepare(
        QStringLiteral("INSERT INTO calls (rang, station_key, station, number, record, camera, video_only) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(timeText(call.time));
    q.addBindValue(nonNull(call.key));
    q.addBindValue(nonNull(call.station));
    q.addBindValue(nonNull(call.number));
    q.addBindValue(nonNull(call.record));
    q.addBindValue(nonNull(call.camera));
    q.addBindValue(call.videoOnly ? 1 : 0);
    if (!exec(q, "adding a call")) return 0;
    return q.lastInsertId().toLongLong();
}

bool CallHistory::setPicture(qint64 id, const QString& path, const QByteArray& thumbnail) {
    QSqlQuery q(db());
    q.prepare(QStringLiteral("UPDATE calls SET picture = ?, thumbnail = ? WHERE id = ?"));
    q.addBindValue(nonNull(path));
    q.addBindValue(thumbnail);
    q.addBindValue(id);
    return exec(q, "storing the first picture");
}

bool CallHistory::setRecording(qint64 id, const QString& path) {
    QSqlQuery q(db());
    q.prepare(QStringLiteral("UPDATE calls SET recording = ? WHERE id = ?"));
    q.addBindValue(nonNull(path));
    q.addBindValue(id);
    return exec(q, "storing the recording");
}

bool CallHistory::setVideoOnly(qint64 id, bool videoOnly) {
    QSqlQuery q(db());
    q.prepare(QStringLiteral("UPDATE calls SET video_only = ? WHERE id = ?"));
    q.addBindValue(videoOnly ? 1 : 0);
    q.addBindValue(id);
    return exec(q, "storing the kind of call");
}

// The missed flag is decided by the caller and stored as given.
bool CallHistory::finish(qint64 id, const QDateTime& ended, const CallOutcome& o, bool missed) {
    QSqlQuery q(db());
    q.prepare(QStringLiteral(
        "UPDATE calls SET ended = ?, attended = ?, door_opened = ?, opened_by = ?, light = ?, "
        "picture_saved = ?, answered_elsewhere = ?, answered_by = ?, missed = ? WHERE id = ?"));
    q.addBindValue(timeText(ended));
    q.addBindValue(o.attended ? 1 : 0);
    q.addBindValue(o.doorOpened ? 1 : 0);
    q.addBindValue(nonNull(o.openedBy));
    q.addBindValue(o.light ? 1 : 0);
    q.addBindValue(o.pictureSaved ? 1 : 0);
    q.addBindValue(o.answeredElsewhere ? 1 : 0);
    q.addBindValue(nonNull(o.answeredBy));
    q.addBindValue(missed ? 1 : 0);
    q.addBindValue(id);
    return exec(q, "ending a call");
}

bool CallHistory::remove(qint64 id) {
    QSqlQuery q(db());
    q.prepare(QStringLiteral("DELETE FROM calls WHERE id = ?"));
    q.addBindValue(id);
    return exec(q, "deleting a call");
}

// Compares time text, which kTimeFormat keeps in time order, so calls that rang at or after cutOff
// stay.
int CallHistory::removeOlderThan(const QDateTime& cutOff) {
    QSqlQuery q(db());
    q.prepare(QStringLiteral("DELETE FROM calls WHERE rang < ?"));
    q.addBindValue(timeText(cutOff));
    if (!exec(q, "deleting old calls")) return 0;
    return q.numRowsAffected();
}

// Returns 0 when the query fails or the database is closed, the same as when no missed calls are
// waiting.
int CallHistory::unseenMissed() const {
    QSqlQuery q(db());
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM calls WHERE missed = 1 AND seen = 0")) || !q.next())
        return 0;
    return q.value(0).toInt();
}

bool CallHistory::markAllSeen() {
    QSqlQuery q(db());
    q.prepare(QStringLiteral("UPDATE calls SET seen = 1 WHERE missed = 1 AND seen = 0"));
    return exec(q, "marking missed calls seen");
}

QList<CallRecord> CallHistory::calls(const CallFilter& f) const {
    QList<CallRecord> out;
    if (!isOpen()) return out;
    // WHERE 1 lets each optional filter be appended as an AND clause.
    QString sql = QStringLiteral("SELECT %1 FROM calls WHERE 1").arg(QLatin1String(kColumns));
    if (!f.record.isEmpty()) sql += QStringLiteral(" AND record = :record");
    // The day runs from its midnight up to, but not including, the next midnight, compared as
    // text.
    if (f.day.isValid()) sql += QStringLiteral(" AND rang >= :from AND rang < :to");
    sql += QStringLiteral(" ORDER BY rang DESC, id DESC LIMIT :limit");
    QSqlQuery q(db());
    q.prepare(sql);
    if (!f.record.isEmpty()) q.bindValue(QStringLiteral(":record"), f.record);
    if (f.day.isValid()) {
        q.bindValue(QStringLiteral(":from"), timeText(QDateTime(f.day, QTime(0, 0))));
        q.bindValue(QStringLiteral(":to"), timeText(QDateTime(f.day.addDays(1), QTime(0, 0))));
    }
    // A limit of 0 or below becomes 1.
    q.bindValue(QStringLiteral(":limit"), std::max(1, f.limit));
    if (!exec(q, "reading calls")) return out;
    while (q.next()) out << recordOf(q);
    return out;
}

std::optional<CallRecord> CallHistory::call(qint64 id) const {
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT %1 FROM calls WHERE id = ?").arg(QLatin1String(kColumns)));
    q.addBindValue(id);
    if (!exec(q, "reading a call") || !q.next()) return std::nullopt;
    return recordOf(q);
}

// MAX(camera) gives one name per device. A non-empty name sorts above '', so the label is empty
// only when no row of that device has a camera, and then the device name is shown.
QList<QPair<QString, QString>> CallHistory::stations() const {
    QList<QPair<QString, QString>> out;
    QSqlQuery q(db());
    if (!q.exec(QStringLiteral("SELECT record, MAX(camera) FROM calls WHERE record <> '' GROUP BY record "
                               "ORDER BY record")))
        return out;
    while (q.next()) {
        const QString record = q.value(0).toString();
        const QString camera = q.value(1).toString();
        out.append({record, camera.isEmpty() ? record : camera});
    }
    return out;
}

QList<QDate> CallHistory::days() const {
    QList<QDate> out;
    QSqlQuery q(db());
    // The first ten characters of the time text are its yyyy-MM-dd part; text that does not parse
    // as a date is dropped.
    if (!q.exec(QStringLiteral("SELECT DISTINCT substr(rang, 1, 10) AS day FROM calls ORDER BY day DESC")))
        return out;
    while (q.next()) {
        const QDate d = QDate::fromString(q.value(0).toString(), Qt::ISODate);
        if (d.isValid()) out << d;
    }
    return out;
}

// scaledToWidth keeps the aspect ratio, so a 640×480 picture becomes 160×120, re-encoded as JPEG
// at quality 80. Empty input, undecodable data or a failed save give an empty array.
QByteArray CallHistory::makeThumbnail(const QByteArray& jpeg) {
    QImage img;
    if (jpeg.isEmpty() || !img.loadFromData(jpeg) || img.isNull()) return QByteArray();
    const QImage small = img.scaledToWidth(kThumbnailWidth, Qt::SmoothTransformation);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    if (!small.save(&b, "JPEG", 80)) return QByteArray();
    return out;
}

}  // namespace portvue
