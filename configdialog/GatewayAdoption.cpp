/*
 * Adopts a serial gateway for its video server in a fixed order: check the page's values, log in,
 * then rename, set the password, and set the network. Each library call runs through offGui, and
 * the writer is asked for a cancel between steps. After the password step, the server's record is
 * updated with what the gateway now accepts. run() reports success as a bool, and the final name
 * and login are kept in m_result for the caller.
 */
#include "configdialog/GatewayAdoption.h"

#include <QLoggingCategory>
#include <memory>

#include "config/cfgUnit.h"
#include "configdialog/VideoServerCommands.h"
#include "configdialog/VideoServerWriter.h"
#include "configdialog/konfiguration.h"
#include "l10n/MessageIds.h"
#include "platform/Job.h"
#include "platform/Logging.h"
#include "ui/Prompts.h"

namespace portvue {

// `selected` is copied into m_gateway, so this adoption never works on an object the gateway
// search may replace.
TGatewayAdoption::TGatewayAdoption(TVideoServerWriter& writer, TVideoConfig& config,
                                   const TGatewayObject& selected, GatewayPageValues values,
                                   QString serverName, std::optional<QString> storedPassword)
    : m_writer(writer),
      m_config(config),
      m_values(std::move(values)),
      m_serverName(std::move(serverName)),
      m_storedPassword(std::move(storedPassword)) {
    selected.AssignTo(m_gateway);
}

bool TGatewayAdoption::offGui(const std::function<bool()>& call) {
    // The gateway library cannot be interrupted: its call runs to its own time-out, and the adoption
    // asks for a cancel between its steps.
    bool result = false;
    Job job(QStringLiteral("gateway"));
    // The lambda captures `result` by reference, so it is read only after waitForJob has returned.
    job.start([&](JobContext&) { result = call(); });
    waitForJob(job);
    return result;
}

// Logs the refusal, shows the message with the gateway's address, and always returns false, so
// that callers can write `return refused();`.
bool TGatewayAdoption::refused() {
    qCInfo(lcGatewayAdoption) << "gateway" << m_gateway.IPAddress() << "refused a change";
    TkonfigForm& f = m_writer.form();
    prompts().critical(&f, QString(), f.text(txt::GatewayRefused).arg(m_gateway.IPAddress()));
    return false;
}

// The record is found by server name. If no record has that name (for example an empty name),
// nothing is stored. Otherwise a full copy with the new login replaces the record through
// updateConfig.
void TGatewayAdoption::keepAcceptedLogin() {
    // The record follows what the gateway accepts now, also when a later step fails: a stored
    // password the gateway no longer has would be asked for at every adoption.
    TSingleConfig* record = m_config.getConfigByName(m_serverName);
    if (!record) return;
    auto changed = std::make_unique<TSingleConfig>();
    changed->Assign(record);
    changed->moxaNeedCred = m_values.usePassword;
    changed->moxaPass = m_values.usePassword ? m_gateway.Password() : QString();
    changed->moxa = true;
    m_config.updateConfig(record, std::move(changed));
}

// Each step that reaches its advance adds 10 to the writer's bar, up to 40 in all. On any refusal
// or cancel the method returns false and leaves m_result unset.
bool TGatewayAdoption::run() {
    TkonfigForm& f = m_writer.form();
    if (m_values.password != m_values.passwordConfirm) {
        prompts().critical(&f, QString(), f.text(txt::EnterSamePasswordTwice));
        return false;
    }
    // A gateway given an address that is no address could no longer be reached.
    if (!m_values.dhcp &&
        (!isValidIP(m_values.ip) || !isValidIP(m_values.gateway) || !isValidIP(m_values.subnet))) {
        prompts().critical(&f, QString(), f.text(txt::InvalidIpAddresses));
        return false;
    }
    TGatewayObject& gw = m_gateway;

    // The gateway's login first: every change needs it.
    if (m_storedPassword) gw.setPasswordField(*m_storedPassword);
    // The stored password is tried first. The loop asks again after each rejected login, and ends
    // with false when the prompt gives nothing or the writer was cancelled.
    while (!offGui([&] { return gw.checkPass(); })) {
        const std::optional<QString> entered =
            m_writer.askPassword(QStringLiteral("Gateway ") + gw.name(), false);
        if (!entered || m_writer.cancelled()) return false;
        gw.setPasswordField(*entered);
    }
    if (m_writer.cancelled()) return false;

    // The rename is sent only when the page's name differs from the gateway's.
    if (m_values.name != gw.name() && !offGui([&] { return gw.setName(m_values.name); })) return refused();
    m_writer.advance(10);
    if (m_writer.cancelled()) return false;

    if (gw.needPass() && m_values.password.isEmpty()) m_values.password = gw.Password();
    const QString password = m_values.password;
    m_writer.advance(10);
    if (m_writer.cancelled()) return false;

    // There are two cases. A new password is sent, authenticated with the current one, when the
    // page wants a password and it differs. The password is removed when the page wants none but
    // the gateway still needs one.
    if (gw.Password() != password || (!m_values.usePassword && gw.needPass())) {
        bool done = true;
        if (m_values.usePassword)
            done = offGui([&] { return gw.setPassword(password, gw.Password()); });
        else if (gw.needPass())
            // The removal is authenticated with the password the gateway has just accepted.
            done = offGui([&] { return gw.setPassword(QString(), gw.Password()); });
        if (!done) return refused();
    }
    // This runs whether or not the password changed, so the record always holds the login that
    // just succeeded.
    keepAcceptedLogin();
    m_writer.advance(10);
    if (m_writer.cancelled()) return false;

    // With DHCP on, only setDHCP(true) is sent. Otherwise the && chain stops at the first refused
    // call, and DHCP is switched off only after the address, gateway and netmask were all taken.
    if (m_values.dhcp != gw.dhcp() || m_values.ip != gw.IPAddress() || m_values.gateway != gw.gateway() ||
        m_values.subnet != gw.netmask()) {
        const bool done = offGui([&] {
            if (m_values.dhcp) return gw.setDHCP(true);
            return gw.setIP(m_values.ip) && gw.setGateway(m_values.gateway) &&
                   gw.setNetmask(m_values.subnet) && gw.setDHCP(false);
        });
        if (!done) return refused();
    }
    m_writer.advance(10);

    // The result is taken from the gateway copy as the library left it, not from the page's
    // values.
    m_result.name = gw.name();
    m_result.needsPassword = m_values.usePassword;
    m_result.password = m_values.usePassword ? gw.Password() : QString();
    return true;
}

// Works on its own copy, so a failed rename leaves `selected` untouched.
std::optional<TGatewayObject> renameGateway(const TGatewayObject& selected, const QString& name) {
    TGatewayObject gw;
    selected.AssignTo(gw);
    if (!TGatewayAdoption::offGui([&] { return gw.setName(name); })) return std::nullopt;
    return gw;
}

}  // namespace portvue
