// The door intercom page's menus: the assignment grid's (delete an entry, add or remove a secondary
// camera, asking a camera for its resolution as a job) and the door station grid's, and
// the device web pages the page opens.
#include <QAction>
#include <QDesktopServices>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>
#include <QTableWidget>
#include <QUrl>
#include <atomic>
#include <mutex>
#include <thread>

#include "config/cfgUnit.h"
#include "configdialog/DeviceList.h"
#include "configdialog/DoorIntercomPage.h"
#include "configdialog/konfiguration.h"
#include "devices/serverObjekt.h"
#include "dialogs/videoZugangAbfrage.h"
#include "discovery/suchThread.h"
#include "l10n/MessageIds.h"
#include "platform/Job.h"
#include "ui/Prompts.h"

namespace portvue {

namespace {

// A menu takes "&" as an accelerator mark and a tab as the start of a shortcut text.
QString menuText(const QString& text) {
    return shownText(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The only targets of the page's web links are device and station addresses, "a.b.c.d" or
// "a.b.c.d:port"; anything else (a key that went wrong, a name) is never handed to the browser.
std::optional<QUrl> deviceWebPage(const QString& hostAndPort) {
    static const QRegularExpression form(
        QStringLiteral("^([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})(?::([0-9]{1,5}))?$"));
    const QRegularExpressionMatch m = form.match(hostAndPort);
    if (!m.hasMatch()) return std::nullopt;
    for (int i = 1; i <= 4; ++i)
        if (m.captured(i).toUInt() > 255) return std::nullopt;
    if (!m.captured(5).isEmpty() && m.captured(5).toUInt() > 65535) return std::nullopt;
    QUrl url(QStringLiteral("http://") + hostAndPort + QLatin1Char('/'), QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

}  // namespace

// ---- the assignment menu ---------------------------------------------------------------------------------

TSingleConfig* TDoorIntercomPage::rowRecord(int row) const {
    if (row < 0 || row >= zuordnungGrid->rowCount()) return nullptr;
    return findAssignment(form().config(), cell(zuordnungGrid, row, 0), cell(zuordnungGrid, row, 4));
}

void TDoorIntercomPage::zuordnungGridContextPopup(int row) {
    if (row < 0 || row >= zuordnungGrid->rowCount()) return;
    rowToDel = row;
    // The entry itself, not its row: the grid is refilled whenever a station or device reports, also
    // while the menu is open.
    m_menuCamera = cell(zuordnungGrid, row, 0);
    m_menuStation = cell(zuordnungGrid, row, 4);
    const QString stationName = cell(zuordnungGrid, row, 3);
    const QString name = stationName.trimmed().isEmpty() ? cell(zuordnungGrid, row, 1) : stationName;
    Eintragentfernen1->setText(menuText(form().text(txt::DeleteEntry) + QStringLiteral(": ") + name));
    Eintragentfernen1->setEnabled(zuordnungGrid->rowCount() > 0);

    SekundaerMenu->clear();
    const TSingleConfig* r = findAssignment(form().config(), m_menuCamera, m_menuStation);
    for (int i = 0; i < ListView2->count(); ++i) {
        const QListWidgetItem* item = ListView2->item(i);
        const QString key = TDeviceListView::itemKey(item);
        const QString caption = TDeviceListView::itemCaption(item);
        const qsizetype lineEnd = caption.indexOf(QStringLiteral("\r\n"));
        const QString rest =
            lineEnd < 0 ? QString()
                        : caption.mid(lineEnd + 2).replace(QStringLiteral("\r\n"), QStringLiteral("  "));
        QAction* a = SekundaerMenu->addAction(menuText(key + QStringLiteral("  ") + rest));
        a->setData(key);
        a->setCheckable(true);
        const qsizetype colon = key.lastIndexOf(QLatin1Char(':'));
        a->setChecked(r && colon > 0 && r->secondaryIp == key.left(colon) &&
                      r->secondaryPort == key.mid(colon + 1));
    }
    m_secondaryDelete = SekundaerMenu->addAction(menuText(form().text(txt::Delete)));
}

void TDoorIntercomPage::Eintragentfernen1Click() {
    if (form().busy()) return;
    if (TSingleConfig* r = findAssignment(form().config(), m_menuCamera, m_menuStation)) {
        form().config().deleteConfig(r);
        forceReselect = true;
    }
    postTelUpdate();
    ListView2->clearSelection();
}

void TDoorIntercomPage::SekundaerHinzuClick(QAction* item) {
    if (!item || form().busy()) return;
    TVideoConfig& cfg = form().config();
    const QString cameraKey = m_menuCamera;
    const QString station = m_menuStation;
    TSingleConfig* r = findAssignment(cfg, cameraKey, station);
    if (!r) return;
    auto changed = std::make_unique<TSingleConfig>();
    changed->Assign(r);
    if (item == m_secondaryDelete) {
        clearSecondary(*changed);
    } else {
        const QString key = item->data().toString();
        const TSingleConfig* secondary = cfg.getConfigByIP(key);
        if (!secondary) {
            setSecondaryFromDevice(cameraKey, station, key);
            return;
        }
        takeSecondaryFrom(*changed, *secondary);
    }
    cfg.updateConfig(r, std::move(changed));
    forceReselect = true;
    postTelUpdate();
}

namespace {
// A device's resolution parameter, asked on a worker thread; the window stays alive meanwhile and a
// close of the dialog ends the question at once.
std::optional<QString> askResolution(TkonfigForm& form, KonfigRun& run, const serverObjekt& device) {
    struct Shared {
        serverObjekt device;
        QString result;
    };
    auto shared = std::make_shared<Shared>();
    shared->device.Copy(device);
    Job job(QStringLiteral("resolution"));
    QObject::connect(&run, &KonfigRun::cancelRequested, &job, &Job::cancel);
    if (run.cancelled()) job.cancel();
    job.start([shared](JobContext& ctx) {
        // Cancelled (or the program quits): the question ends now rather than at its time-out.
        ctx.onCancel([] { abortDeviceFetches(true); });
        shared->result = shared->device.getResString();
    });
    waitForJob(job);
    if (job.cancelled()) {
        abortDeviceFetches(false);
        return std::nullopt;
    }
    if (run.cancelled() || form.closing()) return std::nullopt;
    return shared->result;
}
}  // namespace

void TDoorIntercomPage::setSecondaryFromDevice(const QString& cameraKey, const QString& station,
                                               const QString& deviceKey) {
    TkonfigForm& f = form();
    std::unique_ptr<serverObjekt> device = copyForAssignment(f.host().listener(), deviceKey);
    if (!device) return;
    if (device->FAuthorization) {
        // Asked without any lock held; the answer also goes into the listed device.
        TZugangAbfrage ask(&f);
        ask.videoName = device->FName;
        if (ask.exec() == QDialog::Accepted) {
            device->FUserName = ask.userNameEdit()->text();
            device->FPasswort = ask.passwordEdit()->text();
            if (suchThread* listener = f.host().listener()) {
                std::lock_guard lock(listener->kritischerAbschnitt);
                if (auto* listed = dynamic_cast<serverObjekt*>(listener->servers.value(deviceKey))) {
                    listed->FUserName = device->FUserName;
                    listed->FPasswort = device->FPasswort;
                }
            }
        }
    }
    std::unique_ptr<KonfigRun> run = f.beginDeviceRun();
    if (!run) return;
    const std::optional<QString> resolution = askResolution(f, *run, *device);
    run.reset();
    if (!resolution) return;
    // The record is looked up again: the configuration may have changed while the device was asked.
    TSingleConfig* r = findAssignment(f.config(), cameraKey, station);
    if (!r) return;
    auto changed = std::make_unique<TSingleConfig>();
    changed->Assign(r);
    takeSecondaryFrom(*changed, *device);
    // The login that belongs to this device: the one entered, else its own, never the previous
    // secondary camera's.
    changed->secondaryUserName = device->FUserName;
    changed->secondaryPassword = device->FPasswort;
    changed->secondaryResString = *resolution;
    f.config().updateConfig(r, std::move(changed));
    forceReselect = true;
    postTelUpdate();
}

// ---- the door station menu and the web pages
// ----------------------------------------------------------------

void TDoorIntercomPage::telefonGridContextPopup(int row) {
    const bool onStation = row >= 0 && row < telefonGrid->rowCount();
    if (onStation) rowToDel = row;
    // The station itself, not its row (see the assignment menu).
    m_stationMenuAddress = onStation ? cell(telefonGrid, row, 0) : QString();
    const QString address = m_stationMenuAddress;
    stationAddressItem->setText(menuText(address));
    if (telefonGrid->rowCount() < 1 || !onStation) {
        Gertkonfigurieren1->setEnabled(false);
        Sonderfunktionenkonfigurieren1->setEnabled(false);
        return;
    }
    Gertkonfigurieren1->setEnabled(true);
    bool listed = false, v1 = false;
    if (suchThread* listener = form().host().listener())
        for (const telefonObjekt& t : listener->telefonCopies())
            if (t.adresse() == address) {
                listed = true;
                v1 = t.typ() == VarnekV1;
            }
    Sonderfunktionenkonfigurieren1->setEnabled(bool(sonderKonfig) && (v1 || !listed));
}

void TDoorIntercomPage::Gertkonfigurieren1Click() {
    openWebPage(m_stationMenuAddress);
}

void TDoorIntercomPage::Sonderfunktionenkonfigurieren1Click() {
    const QString address = m_stationMenuAddress;
    if (address.isEmpty() || !sonderKonfig || form().busy()) return;
    const TSingleConfig* r = form().config().getConfigByPhone(address);
    sonderKonfig(form(), address, r ? r->tuerCode : QString());
}

void TDoorIntercomPage::ListView2DblClick() {
    openWebPage(ListView2->selectedKey());
}

void TDoorIntercomPage::telefonGridDblClick() {
    openWebPage(cell(telefonGrid, selectedRow(telefonGrid), 0));
}

void TDoorIntercomPage::openWebPage(const QString& hostAndPort) {
    const std::optional<QUrl> url = deviceWebPage(hostAndPort);
    if (!url) return;
    if (!QDesktopServices::openUrl(*url))
        prompts().warn(&form(), QString(), form().text(txt::DoorPageWebPageNotOpened).arg(url->toString()));
}

}  // namespace portvue
