#include "configdialog/VideoServerWriter.h"

#include <QLoggingCategory>
#include <QPointer>

#include "config/RebootSperre.h"
#include "config/cfgUnit.h"
#include "configdialog/konfiguration.h"
#include "configdialog/warteReboot.h"
#include "devices/serverObjekt.h"
#include "dialogs/adminPass.h"
#include "l10n/MessageIds.h"
#include "platform/Logging.h"
#include "ui/Prompts.h"

namespace portvue {

namespace {
const QString kAdministrator = QStringLiteral("administrator");
}

TVideoServerWriter::TVideoServerWriter(TkonfigForm& form, KonfigRun& run, const serverObjekt& device,
                                       ServerPageValues values, GatewayWriteSteps* gateway)
    : m_form(form),
      m_run(run),
      m_device(device),
      m_values(std::move(values)),
      m_gateway(gateway),
      m_runner(form.timings().command) {
    QObject::connect(&m_run, &KonfigRun::cancelRequested, &m_runner, &DeviceCommandRunner::cancel);
}

TVideoServerWriter::~TVideoServerWriter() {
    // Whatever happened, the block taken for a reboot is not left behind.
    if (m_blocked)
        if (TRebootSperre* lock = rebootSperre()) lock->unblockVideo();
}

bool TVideoServerWriter::cancelled() const {
    return m_run.cancelled();
}

void TVideoServerWriter::advance(int step) {
    if (m_wait) m_wait->advance(step);
}

std::optional<QString> TVideoServerWriter::askPassword(const QString& station, bool video) {
    if (cancelled()) return std::nullopt;
    TadminPassForm prompt(&m_form);
    prompt.station = station;
    prompt.video = video;
    if (prompt.exec() != QDialog::Accepted || cancelled()) return std::nullopt;
    return prompt.password;
}

bool TVideoServerWriter::setServer(const VideoServerCommand& command, bool useAuthentication) {
    const CommandResult result = sendCommand(command, useAuthentication);
    if (result.ok()) return true;
    if (result.outcome == CommandOutcome::Cancelled || cancelled()) return false;
    m_form.FErrorFlag = true;
    prompts().critical(&m_form, QString(), commandErrorText(result, m_device.FIpAdresse));
    return false;
}

CommandResult TVideoServerWriter::sendCommand(const VideoServerCommand& command, bool useAuthentication) {
    CommandResult result;
    if (cancelled()) {
        result.outcome = CommandOutcome::Cancelled;
        return result;
    }
    DeviceCommandRequest r;
    r.host = m_device.FIpAdresse;
    r.port = uint16_t(parsePort(m_device.FPort).value_or(0));
    r.target = commandTarget(command);
    r.useAuthentication = useAuthentication;
    r.user = kAdministrator;
    r.password = m_adminPass;
    if (r.port == 0 || !isValidIP(r.host))
        result.outcome = CommandOutcome::Unreachable;
    else
        result = m_runner.run(r);
    if (!result.ok() && result.outcome != CommandOutcome::Cancelled)
        qCInfo(lcWriter) << "command" << command.cgi << "failed:" << int(result.outcome) << result.statusLine
                         << result.detail;
    return result;
}

void TVideoServerWriter::stop() {
    m_stopped = true;
    m_wait.reset();
    m_form.FErrorFlag = true;
    if (m_blocked) {
        if (TRebootSperre* lock = rebootSperre()) lock->unblockVideo();
        m_blocked = false;
    }
}

bool TVideoServerWriter::askReboot() {
    if (cancelled()) return false;
    const QMessageBox::StandardButton answer =
        prompts().message(&m_form, Prompts::Kind::Question, QString(), m_form.text(txt::VideoServerRebooting),
                          QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    return answer == QMessageBox::Ok && !cancelled();
}

bool TVideoServerWriter::blockVideo() {
    if (!m_blocked) {
        m_blocked = true;
        // Waits (with the window alive) until running picture fetches have left the lock.
        if (TRebootSperre* lock = rebootSperre()) lock->blockVideo();
    }
    return !cancelled();
}

void TVideoServerWriter::schreibeKonfiguration() {
    TVideoConfig& config = m_form.config();
    // Whether the device asks for the login now; the login step below may switch it.
    bool auth = m_device.FAuthorization;

    // 1. The wait window shows the progress.
    m_wait = std::make_unique<TrebootForm>(&m_form, false, m_form.timings().rebootTickMs);
    m_wait->show();

    // 2. The record of the server as it is named now, and the administrator password.
    TSingleConfig* cfg = config.getConfigByName(m_device.FName);
    m_adminPass = m_device.FAdminPass;

    // 3. The device's administrator password, when it is needed and not known.
    if ((auth && !cfg) || (m_values.useLogin && m_adminPass.isEmpty())) {
        const std::optional<QString> entered = askPassword(m_device.FName, true);
        if (!entered) return stop();
        m_adminPass = *entered;
    }

    // 4. The base settings, each of which must succeed.
    for (const VideoServerCommand& c : {setChannelCommand(), compressRatioCommand(), resolutionCommand()}) {
        if (!setServer(c, auth)) return stop();
        advance(10);
    }

    // 5. The port.
    if (m_values.port != m_device.FPort) {
        const std::optional<int> port = parsePort(m_values.port);
        if (!port) {
            prompts().critical(&m_form, QString(), m_form.text(txt::PortNumberRange));
            return stop();
        }
        if (askReboot()) {
            if (!blockVideo()) return stop();
            m_changed = true;
            m_lastResult = setServer(portCommand(*port), auth);
            m_rebootNeeded = true;
        } else {
            m_values.port = m_device.FPort;
        }
        if (cancelled()) return stop();
    }
    advance(10);

    // 6. The serial gateway paired with the server.
    if (m_gateway && m_gateway->active()) {
        // The record may have gone while questions were open (deleted elsewhere): look it up again.
        cfg = config.getConfigByName(m_device.FName);
        if (!m_gateway->write(*this, cfg) || cancelled()) return stop();
    } else {
        advance(40);
    }

    // 7. The network.
    const bool netSame = m_values.dhcp == m_device.FDhcp && m_values.ip == m_device.FIpAdresse &&
                         m_values.subnet == m_device.FSubnet && m_values.gateway == m_device.FGateway;
    if (!netSame && askReboot()) {
        m_changed = true;
        if (!blockVideo()) return stop();
        m_rebootNeeded = true;
        NetworkValues net;
        if (m_values.dhcp) {
            net = NetworkValues{m_device.FIpAdresse, m_device.FSubnet, m_device.FGateway};
        } else {
            if (!isValidIP(m_values.ip) || !isValidIP(m_values.subnet) || !isValidIP(m_values.gateway)) {
                prompts().critical(&m_form, QString(), m_form.text(txt::InvalidIpAddresses));
                return stop();
            }
            net = NetworkValues{m_values.ip, m_values.subnet, m_values.gateway};
        }
        m_lastResult = setServer(
            networkCommand(m_values.dhcp, net, m_device.FIpAdresse, parsePort(m_device.FPort).value_or(80)),
            auth);
    }
    if (cancelled()) return stop();
    advance(10);

    // 8. The name.
    if (m_values.name != m_device.FName) {
        m_changed = true;
        m_lastResult = setServer(nameCommand(m_values.name), auth);
        cfg = config.getConfigByName(m_device.FName);
        if (m_lastResult && cfg && cfg->moxa && m_gateway)
            m_gateway->serverRenamed(m_device.FName, m_values.name);
    }
    if (cancelled()) return stop();
    advance(10);

    // 9. The login. Credentials count as changed when "Use Password" changed, or when both fields are
    // filled in and differ from what the device has.
    const bool loginChanged =
        m_values.useLogin != auth ||
        (m_values.useLogin && !m_values.user.isEmpty() && !m_values.password.isEmpty() &&
         (m_values.user != m_device.FUserName || m_values.password != m_device.FPasswort));
    if (loginChanged) {
        m_changed = true;
        if (m_values.useLogin) {
            m_lastResult = setServer(loginCheckCommand(true), auth);
            // The login is active from here on, for this command and every later one.
            if (m_lastResult) {
                auth = true;
                m_lastResult = setServer(userCommand(m_values.user, m_values.password), true);
            }
            if (m_lastResult && m_values.user == kAdministrator) m_adminPass = m_values.password;
        } else {
            m_lastResult = setServer(loginCheckCommand(false), auth);
            if (m_lastResult) auth = false;
        }
    }
    if (cancelled()) return stop();

    // 10. Empty login fields take the device's values.
    if (m_values.user == kAdministrator) {
        if (m_values.password.isEmpty()) m_values.password = m_device.FAdminPass;
    } else {
        if (m_values.user.isEmpty()) m_values.user = m_device.FUserName;
        if (m_values.password.isEmpty()) m_values.password = m_device.FPasswort;
    }

    // 11. The reboot that puts a new port and network in force, with the login in force now. It goes
    // before the record is stored: a device that refuses it keeps its old port and address, and so
    // does the record.
    bool rebooting = false;
    if (m_rebootNeeded && !cancelled()) {
        const CommandResult result = sendCommand(rebootCommand(), auth);
        if (cancelled()) return stop();
        const bool refusedReboot =
            result.outcome == CommandOutcome::AccessDenied || result.outcome == CommandOutcome::HttpError;
        if (refusedReboot) {
            m_form.FErrorFlag = true;
            prompts().critical(
                &m_form, QString(),
                m_form.text(txt::RebootNotDone).arg(commandErrorText(result, m_device.FIpAdresse)));
            m_values.port = m_device.FPort;
            m_values.dhcp = m_device.FDhcp;
            m_values.ip = m_device.FIpAdresse;
            m_values.subnet = m_device.FSubnet;
            m_values.gateway = m_device.FGateway;
        }
        // A device that did not answer may be restarting all the same: the countdown is waited.
        rebooting = !refusedReboot;
    }

    // 12. The record, when the device took the changes (or there was nothing to change, or the
    // gateway page has settings of its own to keep).
    if (m_lastResult || !m_changed || m_form.modified) {
        cfg = config.getConfigByName(m_device.FName);
        storeRecord(cfg);
    }

    // 13. The next selection reloads the server from the listener.
    m_wait.reset();
    forceReselect = true;

    // 14. The countdown that releases the video block.
    if (rebooting) {
        if (!cancelled()) {
            TrebootForm countdown(&m_form, true, m_form.timings().rebootTickMs);
            const QMetaObject::Connection c =
                QObject::connect(&m_run, &KonfigRun::cancelRequested, &countdown, &TrebootForm::finishNow);
            countdown.exec();
            QObject::disconnect(c);
            // The countdown released the block when it ended.
            m_blocked = false;
        }
    }

    // 15. Give the device a moment before the dialog goes on.
    if (!cancelled()) m_form.waitResponsive(m_form.timings().afterWriteWaitMs);
}

void TVideoServerWriter::storeRecord(TSingleConfig* cfg) {
    TVideoConfig& config = m_form.config();
    auto record = std::make_unique<TSingleConfig>();
    // Settings that other pages made (door station, door opener, display name, ...) stay with the
    // server; the fields below are the ones this page and the device decide.
    if (cfg) {
        record->Assign(cfg);
    } else {
        record->typ = VarnekServer;
        record->videoPath.clear();
    }
    record->IsDhcp = m_values.dhcp;
    record->Ip = m_values.ip;
    record->Net = m_values.subnet;
    record->gateway = m_values.gateway;
    record->Name = m_values.name;
    record->Port = m_values.port;
    record->NeedCredentials = m_values.useLogin;
    if (m_gateway) m_gateway->fillRecord(*record, cfg, m_values.name);
    if (m_values.useLogin) {
        if (m_values.user == kAdministrator) {
            record->AdminPass = m_values.password;
            record->UserName = m_device.FUserName;
            record->Passwort = m_device.FPasswort;
        } else {
            record->AdminPass = cfg && !m_device.FAdminPass.isEmpty() ? m_device.FAdminPass : m_adminPass;
            record->UserName = m_values.user;
            record->Passwort = m_values.password;
        }
    } else {
        record->AdminPass = cfg ? m_device.FAdminPass : m_adminPass;
        record->UserName.clear();
        record->Passwort.clear();
    }
    if (cfg)
        config.updateConfig(cfg, std::move(record));
    else
        config.addConfig(std::move(record));
    m_stored = true;
}

}  // namespace portvue
