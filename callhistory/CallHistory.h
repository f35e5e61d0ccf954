#pragma once
// The call history: every door call with its time, station, camera, first picture, recording and
// outcome, in a small SQLite database beside the settings file ($XDG_CONFIG_HOME/portvue/calls.sqlite).
//
// Kill-safe by construction: SQLite in write-ahead-log mode, every change one transaction. A kill at
// any moment leaves the database as it was after the last finished change; at worst the call in
// progress lacks its end (the next start closes it as unanswered). A database that cannot be read is
// never written over: it is renamed aside ("calls.sqlite.broken-<time>", with its log files), a new
// one is started, and takeDamagedNotice() tells the program once, which tells the user as it does for
// damaged settings.
//
// One object per thread (a SQLite connection is used on the thread that opened it); several
// connections on the same file are fine (the Calls window reads while the recorder writes).

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

#include "appmsg/CallEvents.h"

namespace portvue {

struct CallRecord {
    qint64 id = 0;
    QDateTime rang;
    QDateTime ended;  // invalid while the call goes on
    QString key;      // the address of what rang
    QString station;  // the door station's own name
    QString number;
    QString record;  // the configured device
    QString camera;  // its display name
    bool videoOnly = false;
    QString picture;       // the stored first picture (may be empty)
    QByteArray thumbnail;  // a small JPEG of the first picture (may be empty)
    QString recording;     // the recording file of the call (may be empty)
    CallOutcome outcome;
    bool missed = false;
    bool seen = false;  // a missed call the user has seen in the history
    // The name to show for the station: the configured one, else the station's, else its address.
    QString stationLabel() const;
};

struct CallFilter {
    QString record;  // empty: every station
    QDate day;       // invalid: every day
    int limit = 1000;
};

class CallHistory {
  public:
    static constexpr int kThumbnailWidth = 160;

    // The database beside the settings file `registryFile` (empty: the default settings file).
    explicit CallHistory(const QString& registryFile = QString());
    ~CallHistory();
    CallHistory(const CallHistory&) = delete;
    CallHistory& operator=(const CallHistory&) = delete;

    // Opens (or creates) the database; a damaged one is set aside first. False when no database
    // could be opened at all (the folder is not writable): the history then records nothing.
    bool open();
    bool isOpen() const;
    QString filePath() const { return m_path; }

    // The path a damaged history was moved to, once per occurrence; empty otherwise.
    static QString takeDamagedNotice();

    // ---- writing ----
    qint64 addCall(const CallInfo& call);
    bool setPicture(qint64 id, const QString& path, const QByteArray& thumbnail);
    bool setRecording(qint64 id, const QString& path);
    bool setVideoOnly(qint64 id, bool videoOnly);
    bool finish(qint64 id, const QDateTime& ended, const CallOutcome& outcome, bool missed);
    bool remove(qint64 id);
    // Deletes the calls that rang before `cutOff`; returns how many.
    int removeOlderThan(const QDateTime& cutOff);
    // Missed calls the user has not seen yet, and marking them seen.
    int unseenMissed() const;
    bool markAllSeen();

    // ---- reading ----
    QList<CallRecord> calls(const CallFilter& filter = {}) const;  // newest first
    std::optional<CallRecord> call(qint64 id) const;
    // The configured devices that rang, by name, with the label to show, in name order.
    QList<QPair<QString, QString>> stations() const;
    // The days that have calls, newest first.
    QList<QDate> days() const;

    // Small JPEG of a picture, kThumbnailWidth wide; empty when `jpeg` is no picture.
    static QByteArray makeThumbnail(const QByteArray& jpeg);

  private:
    bool openFile();
    bool createSchema();
    bool setAside(const QString& why);
    QSqlDatabase db() const;

    QString m_path;
    QString m_connection;
};

// Whether a call that ended with `outcome` was missed: nobody here acted on it, and it was not taken
// at another workstation while the user was around. "Do not disturb" and a locked screen count as
// not around.
bool isMissedCall(const CallOutcome& outcome, bool videoOnly, bool notAround);

}  // namespace portvue
