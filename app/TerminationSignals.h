#pragma once
// SIGTERM, SIGINT and SIGHUP (the session ending, a service manager, Ctrl+C in a terminal) are turned
// into a Qt signal on the GUI thread, so the program ends through its ordered shutdown instead of
// dying with unsaved window positions and unfinished recordings. The handler itself only writes one
// byte into a pipe, which is all a signal handler may safely do.

#include <QObject>
#include <csignal>

class QSocketNotifier;

namespace portvue {

class TerminationSignals : public QObject {
    Q_OBJECT
  public:
    // Only one instance may exist at a time; it installs the handlers and restores the previous ones
    // when destroyed.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    bool isActive() const { return m_notifier != nullptr; }

  signals:
    void terminationRequested(int signalNumber);

  private:
    void readSignal();

    QSocketNotifier* m_notifier = nullptr;
    struct sigaction m_previous[3] = {};
};

}  // namespace portvue
