#pragma once
// The serial gateways' configuration library as an interface: the dsc_* operations the gateway
// search and the gateway page use, with the vendor library's conventions (1 = success, addresses as
// 32-bit values whose lowest byte is the first part of the dotted address).
//
// There is no vendor library on this platform. NullGatewayLibrary (the default) finds nothing;
// SimGatewayLibrary talks to the simulator's gateway configuration service for tests and the demo.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace portvue {

// The library's 28-byte device descriptor, copied byte for byte.
struct _DS_INFO {
    uint32_t apid = 0;  // only 0x100 is accepted
    uint16_t hwid = 0;
    uint16_t flag = 0;
    uint32_t real_ip_addr = 0;
    uint32_t pseudo_ip_addr = 0;
    uint32_t host_ip_addr = 0;
    std::array<uint8_t, 6> mac{};
    uint16_t reserved = 0;  // pads the descriptor to its 28 bytes
};
static_assert(sizeof(_DS_INFO) == 28);

constexpr uint32_t kGatewayApid = 0x100;

class GatewayLibrary {
  public:
    using Handle = int32_t;
    // Called once per device found; a null descriptor must be answered with 0.
    using SearchCallback = std::function<int(const _DS_INFO*)>;

    virtual ~GatewayLibrary() = default;
    // False when the library could not be loaded: then no operation may be called.
    virtual bool loaded() const = 0;

    virtual int dsc_EnumSearch(int timeout, const SearchCallback& cb) = 0;
    virtual int dsc_Attach(const _DS_INFO& info, Handle& handle) = 0;
    virtual int dsc_Detach(Handle h) = 0;
    virtual int dsc_Login(Handle h, const QByteArray& password) = 0;
    virtual int dsc_Logout(Handle h) = 0;
    virtual int dsc_GetName(Handle h, std::array<char, 40>& name) = 0;
    virtual int dsc_GetIPConfig(Handle h, int which, int& value) = 0;
    // Buffer: interface id (16-bit) at 0, gateway at 8, netmask at 12.
    virtual int dsc_GetIfConfig(Handle h, int which, int& count, std::array<uint8_t, 16>& buffer) = 0;
    // Buffer: firmware at 0, BIOS at 4, password flag at 12 (1 = protected).
    virtual int dsc_GetKernelInfo(Handle h, std::array<uint8_t, 16>& buffer) = 0;
    virtual int dsc_SetIP(Handle h, uint16_t ifid, uint32_t value) = 0;
    virtual int dsc_SetNetmask(Handle h, uint16_t ifid, uint32_t value) = 0;
    virtual int dsc_SetGateway(Handle h, uint16_t ifid, uint32_t value) = 0;
    virtual int dsc_SetIPConfig(Handle h, uint16_t ifid, int dhcp) = 0;
    virtual int dsc_SetName(Handle h, const QByteArray& name) = 0;
    virtual int dsc_SetPassword(Handle h, const QByteArray& password) = 0;
    virtual int dsc_SaveAndRestart(Handle h) = 0;
};

// No library: nothing is ever found, every operation fails.
class NullGatewayLibrary : public GatewayLibrary {
  public:
    bool loaded() const override { return false; }
    int dsc_EnumSearch(int, const SearchCallback&) override { return 0; }
    int dsc_Attach(const _DS_INFO&, Handle&) override { return 0; }
    int dsc_Detach(Handle) override { return 0; }
    int dsc_Login(Handle, const QByteArray&) override { return 0; }
    int dsc_Logout(Handle) override { return 0; }
    int dsc_GetName(Handle, std::array<char, 40>&) override { return 0; }
    int dsc_GetIPConfig(Handle, int, int&) override { return 0; }
    int dsc_GetIfConfig(Handle, int, int&, std::array<uint8_t, 16>&) override { return 0; }
    int dsc_GetKernelInfo(Handle, std::array<uint8_t, 16>&) override { return 0; }
    int dsc_SetIP(Handle, uint16_t, uint32_t) override { return 0; }
    int dsc_SetNetmask(Handle, uint16_t, uint32_t) override { return 0; }
    int dsc_SetGateway(Handle, uint16_t, uint32_t) override { return 0; }
    int dsc_SetIPConfig(Handle, uint16_t, int) override { return 0; }
    int dsc_SetName(Handle, const QByteArray&) override { return 0; }
    int dsc_SetPassword(Handle, const QByteArray&) override { return 0; }
    int dsc_SaveAndRestart(Handle) override { return 0; }
};

// The simulator's gateway configuration service, reached over UDP: one text request, one text answer.
//   ENUM                         -> "GW <id> <apid> <ip>" lines
//   INFO <id>                    -> "OK <name>|<ip>|<mask>|<gw>|<dhcp>|<fw>|<bios>|<pwd>|<ifid>"
//   LOGIN <id> <pass>            -> "OK" | "ERR"
//   SET <id> <pass> <what> <val> -> "OK" | "ERR"  (what: ip mask gw dhcp name pass)
//   RESTART <id> <pass>          -> "OK" | "ERR"
// Fields are percent-encoded so that blanks and "|" in names and passwords travel.
class SimGatewayLibrary : public GatewayLibrary {
  public:
    SimGatewayLibrary(QString host, uint16_t port, int timeoutMs = 1000);
    ~SimGatewayLibrary() override;
    bool loaded() const override { return true; }
    int dsc_EnumSearch(int timeout, const SearchCallback& cb) override;
    int dsc_Attach(const _DS_INFO& info, Handle& handle) override;
    int dsc_Detach(Handle h) override;
    int dsc_Login(Handle h, const QByteArray& password) override;
    int dsc_Logout(Handle h) override;
    int dsc_GetName(Handle h, std::array<char, 40>& name) override;
    int dsc_GetIPConfig(Handle h, int which, int& value) override;
    int dsc_GetIfConfig(Handle h, int which, int& count, std::array<uint8_t, 16>& buffer) override;
    int dsc_GetKernelInfo(Handle h, std::array<uint8_t, 16>& buffer) override;
    int dsc_SetIP(Handle h, uint16_t ifid, uint32_t value) override;
    int dsc_SetNetmask(Handle h, uint16_t ifid, uint32_t value) override;
    int dsc_SetGateway(Handle h, uint16_t ifid, uint32_t value) override;
    int dsc_SetIPConfig(Handle h, uint16_t ifid, int dhcp) override;
    int dsc_SetName(Handle h, const QByteArray& name) override;
    int dsc_SetPassword(Handle h, const QByteArray& password) override;
    int dsc_SaveAndRestart(Handle h) override;

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The library the program uses: the simulator's when PORTVUE_GATEWAY_SIM ("host:port") is set,
// else none.
std::unique_ptr<GatewayLibrary> createGatewayLibrary();

}  // namespace portvue
