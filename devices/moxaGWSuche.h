#pragma once
// The serial gateway search: moxaThread asks the gateway configuration library for the gateways
// every few seconds, reads their settings, and publishes a sorted snapshot (`gateways`) for the
// gateway page of the configuration dialog, which changes a gateway's settings through
// TGatewayObject.

#include <QPointer>
#include <QString>
#include <QThread>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "devices/GatewayLibrary.h"

namespace portvue {

class TGatewayObject {
  public:
    TGatewayObject() = default;
    // Copies the descriptor, takes the address from it and reads the name. Every copy shares the
    // library, so a gateway the configuration dialog holds stays usable after the search that found
    // it has ended.
    TGatewayObject(std::shared_ptr<GatewayLibrary> lib, const _DS_INFO& info);

    void getName();
    void getIpConfig();
    void getIFConfig();
    void getKrnlInfo();
    bool checkPass();
    // Each change logs in with the stored password and returns whether the gateway took it; only
    // then the object holds the new value.
    bool setIP(const QString& v);
    bool setNetmask(const QString& v);
    bool setGateway(const QString& v);
    bool setDHCP(bool v);
    bool setName(const QString& v);
    bool setPassword(const QString& newPassword, const QString& oldPassword);

    // 32-bit value (first part in the lowest byte) to dotted text, and back.
    static QString ipToStr(uint32_t value);
    static uint32_t strToIp(const QString& dotted);

    // Every field, the descriptor as a new copy.
    void AssignTo(TGatewayObject& target) const;

    // Properties.
    const QString& name() const { return FName; }
    const QString& IPAddress() const { return FIPAddress; }
    const QString& gateway() const { return FGateway; }
    const QString& netmask() const { return FNetmask; }
    bool dhcp() const { return FDHCP; }
    bool needPass() const { return FHasPwd; }
    const QString& Password() const { return FPassword; }
    void setPasswordField(const QString& p) { FPassword = p; }
    uint32_t firmware() const { return FFirmware; }
    uint32_t bios() const { return FBIOS; }
    uint16_t ifid() const { return FIFID; }
    const _DS_INFO* info() const { return gwInfo.get(); }

  private:
    // Attach, log in with the stored password, run `op`; on success save and restart. Log out, detach.
    template <typename Op>
    bool change(Op op, const QByteArray& password);

    std::shared_ptr<GatewayLibrary> m_lib;
    std::unique_ptr<_DS_INFO> gwInfo;
    QString FName;
    QString FIPAddress;
    QString FGateway;
    QString FNetmask;
    bool FDHCP = false;
    uint32_t FFirmware = 0;
    uint32_t FBIOS = 0;
    bool FHasPwd = false;
    uint16_t FIFID = 0;
    QString FPassword;
};

// Plain text order of the addresses ("10.0.0.10" before "10.0.0.9").
bool IPCompare(const TGatewayObject& a, const TGatewayObject& b);

// Owns its gateways.
using TGatewayList = std::vector<std::unique_ptr<TGatewayObject>>;

class moxaThread : public QThread {
    Q_OBJECT
  public:
    static constexpr int kSearchPauseMs = 4000;

    moxaThread(QPointer<QObject> winHandle, std::unique_ptr<GatewayLibrary> library,
               int pauseMs = kSearchPauseMs);
    ~moxaThread() override;

    // One search: the current list, read, then published. Public for tests.
    void searchOnce();
    // The search callback: a descriptor with the accepted product id becomes a gateway.
    int rueckruf(const _DS_INFO* info);

    // Copies of the snapshot, taken under the lock (the dialog reads these).
    std::vector<TGatewayObject> gateways() const;
    // Runs `use` on the published snapshot itself, under kritischerAbschnitt: the configuration dialog
    // renames and re-addresses gateways through these objects (the next search replaces them). `use`
    // may take the listener's lock inside; never the other way round.
    void withGateways(const std::function<void(TGatewayList&)>& use);
    std::mutex kritischerAbschnitt;
    void stop();

  protected:
    void run() override;

  private:
    QPointer<QObject> winHandle;
    std::shared_ptr<GatewayLibrary> m_lib;
    int m_pauseMs;
    TGatewayList dsList;
    TGatewayList openList;
    std::mutex m_sleepMutex;
    std::condition_variable m_sleepCv;
    bool m_stop = false;
};

}  // namespace portvue
