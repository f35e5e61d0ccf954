#pragma once
// One HTTP settings command to a video server (the dialog's `setServer`), run so that the window
// stays alive: the request runs as a job (platform/Job.h) while the caller waits for it, and the
// command can be cancelled at any moment (closing the dialog, quitting the program), which ends the
// request at once.
//
// Every command has a deadline for the whole exchange, so a device that does not answer, answers
// garbage, closes the connection or sends a body that never ends is reported after a bounded time.
// The answer decides: 2xx and 302 (the device's answer to a successful command) are success, 401 is
// "access denied", anything else is an error with its own text.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

#include "net/Http.h"

namespace portvue {

struct DeviceCommandRequest {
    QString host;
    uint16_t port = 80;
    QByteArray target;  // "/SetIP.cgi?CameraName=..."
    bool useAuthentication = false;
    QString user;
    QString password;
};

struct DeviceCommandTimings {
    int connectTimeoutMs = 5000;
    int readTimeoutMs = 10000;
    int deadlineMs = 20000;  // the whole exchange
    qint64 maxAnswerBytes = 256 * 1024;
};

enum class CommandOutcome {
    Success,
    AccessDenied,  // 401
    HttpError,     // any other status; the status line tells which
    Unreachable,   // no connection
    Timeout,       // no complete answer within the time allowed
    BadAnswer,     // not HTTP, cut off, or too long
    Cancelled,     // the dialog ended the command
};

struct CommandResult {
    CommandOutcome outcome = CommandOutcome::Unreachable;
    QByteArray statusLine;  // as received, when there was one
    QString detail;         // the transport's reason, for the log
    bool ok() const { return outcome == CommandOutcome::Success; }
};

// How an exchange ended, as a command result (pure).
CommandResult classifyCommandAnswer(net::IoStatus transport, const net::HttpResponseHead& head,
                                    bool deadlinePassed);

// The request head of a command (pure): GET with Host, Basic credentials when asked, and
// "Connection: close" so the device's answer ends with the connection.
QByteArray commandRequestHead(const DeviceCommandRequest& r);

// The catalogue text shown for a failed command (empty for success and cancel).
QString commandErrorText(const CommandResult& r, const QString& host);

class DeviceCommandRunner : public QObject {
    Q_OBJECT
  public:
    explicit DeviceCommandRunner(DeviceCommandTimings timings = {}, QObject* parent = nullptr);
    ~DeviceCommandRunner() override;

    // Runs one command and returns its result; window events keep being processed meanwhile.
    // While one runs, a second call returns Cancelled at once (the dialog never overlaps commands).
    CommandResult run(const DeviceCommandRequest& request);
    // Ends the command in progress (it returns Cancelled) and every later one until reset().
    void cancel();
    void reset();
    bool isRunning() const { return m_running; }
    bool isCancelled() const { return m_cancelled; }

  signals:
    void cancelRequested();

  private:
    DeviceCommandTimings m_timings;
    bool m_running = false;
    bool m_cancelled = false;
};

}  // namespace portvue
