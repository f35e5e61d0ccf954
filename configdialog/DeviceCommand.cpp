/*
 * Runs one HTTP GET command against a device and turns how it ended into a CommandResult and, for
 * failures, a catalogue message. DeviceCommandRunner::run starts runExchange as a job on a shared
 * Exchange, arms a single-shot deadline timer and waits until the job ends. Both the deadline and
 * cancel() cancel the job, and the job's cancel hook aborts the connection. The exchange's status
 * and head then go through classifyCommandAnswer and are adjusted for a connection that never came
 * up and for a cancel. After cancel(), reset() must be called before run executes another command.
 */
#include "configdialog/DeviceCommand.h"

#include <QLoggingCategory>
#include <QTimer>

#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"
#include "net/HttpAuth.h"
#include "net/HttpConnection.h"
#include "platform/Job.h"
#include "platform/Logging.h"
#include "ui/PlainText.h"

namespace portvue {

namespace {

// What the command's job found out; read by the GUI thread only after the job has finished.
struct Exchange {
    // The connection lives in the shared Exchange so that the job's cancel hook can abort it while
    // runExchange is blocked on it.
    net::HttpConnection conn;
    bool connected = false;
    net::IoStatus status = net::IoStatus::Ok;
    net::HttpResponseHead head;
    bool headComplete = false;
    QString error;
};

// Stops at the first step whose status is not Ok and keeps the transport's error text. A failed
// connect returns without close(); once connected, the connection is closed whichever later step
// failed.
void runExchange(Exchange& x, const DeviceCommandRequest& r, const DeviceCommandTimings& t) {
    using S = net::IoStatus;
    x.status = x.conn.connectTo(r.host, r.port, t.connectTimeoutMs);
    if (x.status != S::Ok) {
        x.error = x.conn.errorString();
        return;
    }
    // Tells run that a later failure came from a live connection, so a BadAnswer is not turned
    // into Unreachable.
    x.connected = true;
    net::HttpReadLimits limits;
    limits.timeoutMs = t.readTimeoutMs;
    limits.maxLine = 8192;
    limits.maxBody = t.maxAnswerBytes;
    x.status = x.conn.write(commandRequestHead(r), t.readTimeoutMs);
    if (x.status == S::Ok) x.status = net::readResponseHead(x.conn, x.head, limits);
    if (x.status == S::Ok) {
        x.headComplete = true;
        // The body is read to its end and dropped; a device that never ends it is not a success.
        QByteArray body;
        x.status = net::readBody(x.conn, x.head, body, limits);
    }
    if (x.status != S::Ok) x.error = x.conn.errorString();
    x.conn.close();
}

}  // namespace

CommandResult classifyCommandAnswer(net::IoStatus transport, const net::HttpResponseHead& head,
                                    bool deadlinePassed) {
    using S = net::IoStatus;
    CommandResult r;
    r.statusLine = head.statusLineText;
    // A code of 0 means no status line was parsed; for example, transport Ok with code 0 falls
    // through to the switch and becomes BadAnswer.
    const bool haveHead = head.status.code != 0;
    // Transport must be Ok for the whole exchange, body included: a head followed by a body that
    // timed out is classified as Timeout, not by its code.
    if (transport == S::Ok && haveHead) {
        const int code = head.status.code;
        // For example, 204 and 302 give Success, while 301 and 404 give HttpError.
        if ((code >= 200 && code < 300) || code == 302)
            r.outcome = CommandOutcome::Success;
        else if (code == 401)
            r.outcome = CommandOutcome::AccessDenied;
        else
            r.outcome = CommandOutcome::HttpError;
        return r;
    }
    switch (transport) {
        case S::Timeout:
            r.outcome = CommandOutcome::Timeout;
            break;
        case S::Aborted:
            // Aborted comes from the job's cancel hook; the deadline flag separates the deadline's
            // abort from the dialog's cancel.
            r.outcome = deadlinePassed ? CommandOutcome::Timeout : CommandOutcome::Cancelled;
            break;
        case S::NotConnected:
            r.outcome = CommandOutcome::Unreachable;
            break;
        default:  // Closed, TooLong, Error (not HTTP), or Ok without a head
            r.outcome = CommandOutcome::BadAnswer;
            break;
    }
    return r;
}

QByteArray commandRequestHead(const DeviceCommandRequest& r) {
    QList<QByteArray> lines;
    lines << "Host: " + r.host.toLatin1() + ':' + QByteArray::number(r.port);
    if (r.useAuthentication) lines << "Authorization: " + net::basicAuthorization(r.user, r.password);
    lines << "Accept: */*"
          << "Connection: close";
    return net::buildRequest("GET " + r.target + " HTTP/1.1", lines);
}

QString commandErrorText(const CommandResult& r, const QString& host) {
    switch (r.outcome) {
        case CommandOutcome::Success:
        case CommandOutcome::Cancelled:
            return {};
        case CommandOutcome::AccessDenied:
            return msg(txt::AccessDenied);
        case CommandOutcome::HttpError:
            // The device's own words: shown as text, its control characters made visible.
            return msg(txt::VideoServerRefusedCommand)
                .arg(host, shownText(QString::fromLatin1(r.statusLine)));
        case CommandOutcome::Unreachable:
            return msg(txt::VideoServerUnreachable).arg(host);
        case CommandOutcome::Timeout:
            return msg(txt::VideoServerNoAnswer).arg(host);
        case CommandOutcome::BadAnswer:
            return msg(txt::VideoServerBadAnswer).arg(host);
    }
    return {};
}

DeviceCommandRunner::DeviceCommandRunner(DeviceCommandTimings timings, QObject* parent)
    : QObject(parent), m_timings(timings) {}

DeviceCommandRunner::~DeviceCommandRunner() = default;

void DeviceCommandRunner::cancel() {
    m_cancelled = true;
    emit cancelRequested();
}

void DeviceCommandRunner::reset() {
    m_cancelled = false;
}

CommandResult DeviceCommandRunner::run(const DeviceCommandRequest& request) {
    if (m_running || m_cancelled) return CommandResult{CommandOutcome::Cancelled, {}, {}};
    m_running = true;
    // Only the part before '?' is logged, keeping query values out of the log; with no '?',
    // indexOf gives -1 and left(-1) returns the whole target.
    const QByteArray cgi = request.target.left(request.target.indexOf('?'));
    qCDebug(lcDeviceCommand) << "command" << cgi << "to" << request.host << request.port;

    auto x = std::make_shared<Exchange>();
    bool deadlinePassed = false;
    Job job(QStringLiteral("device command"));
    QTimer deadline;
    deadline.setSingleShot(true);
    // The lambda captures the flag and the job by reference; both, like the timer, are locals that
    // live until run returns.
    connect(&deadline, &QTimer::timeout, &job, [&] {
        deadlinePassed = true;
        job.cancel();
    });
    // A cancel() made while waitForJob processes events reaches the job through this signal.
    connect(this, &DeviceCommandRunner::cancelRequested, &job, &Job::cancel);
    job.start([x, request, timings = m_timings](JobContext& ctx) {
        ctx.onCancel([x] { x->conn.abort(); });
        runExchange(*x, request, timings);
    });
    // This deadline bounds the whole exchange, on top of the separate connect and read timeouts
    // inside runExchange.
    deadline.start(m_timings.deadlineMs);
    waitForJob(job);
    m_running = false;

    CommandResult r = classifyCommandAnswer(x->status, x->head, deadlinePassed);
    // A failure before any connection that the classifier calls BadAnswer, such as an Error from
    // connectTo, is reported as Unreachable.
    if (!x->connected && r.outcome == CommandOutcome::BadAnswer) r.outcome = CommandOutcome::Unreachable;
    // A cancel overrides any failure but leaves a success that had already arrived.
    if (m_cancelled && !r.ok()) r.outcome = CommandOutcome::Cancelled;
    r.detail = x->error;
    qCDebug(lcDeviceCommand) << "command" << cgi << "ended" << int(r.outcome) << r.statusLine;
    return r;
}

}  // namespace portvue
