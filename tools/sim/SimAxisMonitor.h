#pragma once
// A simulated Axis input-port monitor (and the maker's door camera, which speaks the same interface
// on input 0): answers "GET /axis-cgi/io/port.cgi?monitor=N" with a multipart stream that stays open,
// and sends one part per input change on command. Credentials are checked with Basic when set.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace portvue::sim {

class SimAxisMonitor {
  public:
    using Log = std::function<void(const QString&)>;
    // `doorCamera`: input 0, plain lines ("0I:H"); otherwise input 1 in text/plain parts.
    SimAxisMonitor(QString name, QString address, uint16_t port, bool doorCamera, Log log);
    ~SimAxisMonitor();
    bool start();
    void stop();
    void setCredentials(const QString& user, const QString& password);
    // Sends the level to every connected monitor client.
    void input(bool high);
    uint16_t port() const { return m_port; }
    int clients() const;
    int requests() const { return m_requests.load(); }

  private:
    void acceptLoop();
    QString m_name, m_address;
    uint16_t m_port;
    bool m_door;
    Log m_log;
    QByteArray m_expectedAuth;
    mutable std::mutex m_mutex;
    std::vector<int> m_clients;
    int m_listen = -1;
    int m_wake = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
};

}  // namespace portvue::sim
