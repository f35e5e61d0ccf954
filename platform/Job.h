#pragma once
// One way to run long work off the GUI thread: a job.
//
//   Job job(QStringLiteral("device command"));
//   connect(&dialogRun, &Run::cancelRequested, &job, &Job::cancel);
//   job.start([request, answer](JobContext& ctx) {
//       ctx.onCancel([answer] { answer->connection.abort(); });   // ends the blocking call at once
//       answer->status = exchange(request, answer->connection);
//   });
//   waitForJob(job);          // the windows stay drawn and take input meanwhile
//   if (job.cancelled()) ...  // else read the answer; job.error() when the work threw
//
// The contract:
// - start(work) runs `work` once, on a thread of its own named after the job.
// - The work reports progress with ctx.progress(step): `step` runs on the job owner's thread (the
//   thread the Job object lives in), in order, unless the job was cancelled or has ended meanwhile.
// - The result is what the work leaves in state it shares with the owner (a shared_ptr it captured);
//   an exception thrown by the work is its error (error()). finished() is emitted on the owner's
//   thread, once, after the work has returned: from then on the owner may read the result.
// - cancel() never blocks: it marks (also before start(): the work then starts cancelled) the job cancelled
// (ctx.cancelled()) and runs the work's
//   interrupt (ctx.onCancel) to end a blocking call, then returns. The work must end soon after.
// - The Job's destructor cancels a job still running and waits for its thread, which the interrupt
//   makes short. A job therefore never outlives its owner, and the work may use the owner's data.
//
// Services that run for the program's whole life (the listener, the gateway search, the mDNS
// receiver, the stream clients) are not jobs: they are threads with a stop of their own.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace portvue {

namespace detail {
struct JobShared;
}

// What the work sees of its job. Usable from the work's thread only, except where said.
class JobContext {
  public:
    explicit JobContext(std::shared_ptr<detail::JobShared> shared);

    // The owner has cancelled the job: the work should stop at its next step.
    bool cancelled() const;
    // How to end the work's current blocking call at once (abort a connection). It runs on the
    // cancelling thread when cancel() comes, or at once when the job is cancelled already, so it must
    // be quick and thread-safe. A later onCancel replaces it; onCancel({}) removes it.
    void onCancel(std::function<void()> interrupt);
    // Runs `step` on the owner's thread, unless the job has been cancelled by then.
    void progress(std::function<void()> step);

  private:
    std::shared_ptr<detail::JobShared> m_shared;
};

class Job : public QObject {
    Q_OBJECT
  public:
    using Work = std::function<void(JobContext&)>;

    // `name` names the thread for debuggers ("device command").
    explicit Job(QString name, QObject* parent = nullptr);
    ~Job() override;

    // Runs `work` on a new thread. A job runs once; a second start() is ignored.
    void start(Work work);
    bool running() const;
    bool cancelled() const;
    // The text of what the work threw, empty when it returned.
    QString error() const;

  public slots:
    void cancel();

  signals:
    void finished();

  private:
    friend void waitForJob(Job& job);
    void reap();

    QString m_name;
    std::shared_ptr<detail::JobShared> m_shared;
    bool m_started = false;
    bool m_finished = false;
};

// Waits until `job` has finished, in a local event loop, so the windows stay drawn and take input
// (and may cancel the job). When the program quits meanwhile, the job is cancelled and waited for.
void waitForJob(Job& job);

}  // namespace portvue
