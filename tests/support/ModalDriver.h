#pragma once
// Acts on modal dialogs the way a user would: waits (inside the dialog's own event loop) until a
// modal window of the expected type is showing, then runs the given action on it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <memory>

namespace portvue::test {

template <typename T>
void onModal(std::function<void(T*)> act, int timeoutMs = 5000) {
    // Only the pending timer holds the poller, so nothing is left behind once it has acted or
    // given up.
    struct Poller : std::enable_shared_from_this<Poller> {
        std::function<void(T*)> act;
        QElapsedTimer started;
        int timeoutMs = 0;
        void run() {
            if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget()); w && w->isVisible()) {
                act(w);
                return;
            }
            if (started.elapsed() > timeoutMs) {
                ADD_FAILURE() << "no modal " << T::staticMetaObject.className() << " appeared";
                if (QWidget* other = QApplication::activeModalWidget()) other->close();
                return;
            }
            QTimer::singleShot(5, [self = this->shared_from_this()] { self->run(); });
        }
    };
    auto poller = std::make_shared<Poller>();
    poller->act = std::move(act);
    poller->timeoutMs = timeoutMs;
    poller->started.start();
    QTimer::singleShot(0, [poller] { poller->run(); });
}

// While it lives, any modal window that opens is a failure: it is reported and closed, so a test that
// expects no question cannot hang in one.
class NoModalExpected {
  public:
    NoModalExpected() {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "unexpected modal window: " << w->metaObject()->className() << " \""
                              << w->windowTitle().toStdString() << "\"";
                w->close();
            }
        });
        m_timer.start();
    }

  private:
    QTimer m_timer;
};

// Processes events until `done` holds or the time is up; returns whether it held.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace portvue::test
