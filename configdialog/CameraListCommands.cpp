/*
 * Runs the context menu over the device list. It enables the menu items that fit the selected
 * device and carries out adding, renaming, re-pathing and removing cameras against the
 * configuration and the listener's device map. ListView2ContextPopup stores the selected key in
 * cameraToDel, which the click slots act on later, so it has to run before the menu is shown.
 * Access to the listener's servers map happens under its kritischerAbschnitt mutex. Configuration
 * and manual records are replaced by changed copies, while surveillance records are changed in
 * place and then written out.
 */
#include "configdialog/CameraListCommands.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <mutex>

#include "appmsg/AppEvent.h"
#include "config/cfgUnit.h"
#include "configdialog/DeviceList.h"
#include "configdialog/konfiguration.h"
#include "configdialog/neueKameraForm.h"
#include "devices/serverObjekt.h"
#include "dialogs/serverPathForm.h"
#include "dialogs/servernameForm.h"
#include "discovery/suchThread.h"
#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"
#include "surveillance/ueberwachungUnit.h"
#include "ui/Prompts.h"

namespace portvue {

namespace {

// Returns null both when no entry has the key and when the entry is not a serverObjekt. The caller
// must hold the listener's lock.
serverObjekt* listedDevice(suchThread& such, const QString& key) {
    return dynamic_cast<serverObjekt*>(such.servers.value(key));
}

QString shownName(const TSurveillanceConfig& s) {
    // The display name wins over the record's own name whenever it is set.
    return s.commonName.isEmpty() ? s.name : s.commonName;
}

// A manual camera's record replaced by a changed copy (the list is read by the listener's threads,
// so the stored record is not changed in place).
template <typename F>
void changeManual(TVideoConfig& cfg, const QString& key, F&& change) {
    const TManualConfig* stored = cfg.manualList().value(key);
    // A key with no manual record leaves everything as it is, so callers may apply this to any
    // camera.
    if (!stored) return;
    auto copy = std::make_unique<TManualConfig>();
    copy->Assign(stored);
    change(*copy);
    // The old record is removed before the copy is added, since addManual does not store a second
    // entry with the same key.
    cfg.deleteManualConfig(key);
    cfg.addManual(std::move(copy));
}

}  // namespace

// The menu is owned by the list. Its actions start without text because ListView2ContextPopup sets
// their texts on every opening, so they follow the current language.
TCameraListMenu::TCameraListMenu(TkonfigForm& form, TDeviceListView& list)
    : QObject(&list), m_form(form), m_list(list) {
    m_menu = new QMenu(&list);
    m_menu->setObjectName(QStringLiteral("PopupMenu3"));
    kameraHinzufuegen = m_menu->addAction(QString());
    kameraUmbenennen1 = m_menu->addAction(QString());
    pfadAendern = m_menu->addAction(QString());
    m_menu->addSeparator();
    kameraEntfernen = m_menu->addAction(QString());
    kameraHinzufuegen->setObjectName(QStringLiteral("kameraHinzufuegen"));
    kameraUmbenennen1->setObjectName(QStringLiteral("kameraUmbenennen1"));
    pfadAendern->setObjectName(QStringLiteral("pfadAendern"));
    kameraEntfernen->setObjectName(QStringLiteral("kameraEntfernen"));
    connect(kameraHinzufuegen, &QAction::triggered, this, &TCameraListMenu::kameraHinzufuegenClick);
    connect(kameraUmbenennen1, &QAction::triggered, this, &TCameraListMenu::kameraUmbenennen1Click);
    connect(pfadAendern, &QAction::triggered, this, &TCameraListMenu::pfadAendernClick);
    connect(kameraEntfernen, &QAction::triggered, this, &TCameraListMenu::kameraEntfernenClick);
}

void TCameraListMenu::ListView2ContextPopup() {
    kameraHinzufuegen->setText(m_form.text(txt::AddCamera));
    kameraUmbenennen1->setText(m_form.text(txt::RenameCamera));
    pfadAendern->setText(m_form.text(txt::EnterStreamPathTitle));
    kameraEntfernen->setText(m_form.text(txt::DeleteEntry));
    // By default only "Add camera" is usable. The other items are enabled below only for a single
    // selected device that the listener knows.
    kameraHinzufuegen->setEnabled(true);
    kameraUmbenennen1->setEnabled(false);
    pfadAendern->setEnabled(false);
    kameraEntfernen->setEnabled(false);
    // With no selection or several selected items, cameraToDel keeps the key from the previous
    // opening.
    if (m_list.selectedItems().size() != 1) return;
    cameraToDel = m_list.selectedKey();
    suchThread* such = m_form.host().listener();
    if (!such) return;
    bool listed = false;
    bool manual = false;
    {
        // The lock is held only while reading the device; the configuration lookups below run
        // without it.
        std::lock_guard lock(such->kritischerAbschnitt);
        if (const serverObjekt* o = listedDevice(*such, cameraToDel)) {
            listed = true;
            manual = o->FManuell;
        }
    }
    if (!listed) return;
    // Only cameras entered by hand can be deleted, and the delete text then names the key.
    if (manual) {
        kameraUmbenennen1->setEnabled(true);
        pfadAendern->setEnabled(true);
        kameraEntfernen->setEnabled(true);
        kameraEntfernen->setText(m_form.text(txt::DeleteEntry) + QStringLiteral(": ") + cameraToDel);
    }
    const TVideoConfig& cfg = m_form.config();
    // A listed device that is not manual but has a configuration or surveillance record can still
    // be renamed and re-pathed.
    if (cfg.getConfigByIP(cameraToDel) || cfg.getSurvConfigByIp(cameraToDel)) {
        kameraUmbenennen1->setEnabled(true);
        pfadAendern->setEnabled(true);
    }
}

void TCameraListMenu::kameraHinzufuegenClick() {
    TVideoConfig& cfg = m_form.config();
    // The dialog calls this to refuse a key that is already in use.
    auto known = [this, &cfg](const QString& key) {
        // A camera entered before that the listener has not listed yet counts too.
        if (cfg.getConfigByIP(key) || cfg.manualList().value(key)) return true;
        suchThread* such = m_form.host().listener();
        if (!such) return false;
        std::lock_guard lock(such->kritischerAbschnitt);
        return such->servers.value(key) != nullptr;
    };
    TneueKamera window(known, &m_form);
    // Both a rejected dialog and a dialog whose cancel flag is set stop the add.
    if (window.exec() != QDialog::Accepted || window.cancel) return;
    // An entry with the same address and port is not stored twice; the listener picks the new camera
    // up on its next pass.
    cfg.addManual(window.record());
}

// Checks the configuration records (display name or own name), the surveillance records (shown
// name) and the listener's devices (common or own name), skipping every entry whose key is `key`.
// For example, renaming camera A to "Gate" while camera B's record has Name "Gate" returns true.
bool TCameraListMenu::nameTaken(const QString& key, const QString& name) const {
    const TVideoConfig& cfg = m_form.config();
    for (int i = 0; i < cfg.getCount(); ++i)
        if (const TSingleConfig* c = cfg.getConfigByNumber(i))
            if (c->ipKey() != key && (c->displayName() == name || c->Name == name)) return true;
    for (const auto& [slot, s] : cfg.copySurvList())
        if (s.ipKey() != key && shownName(s) == name) return true;
    if (suchThread* such = m_form.host().listener()) {
        std::lock_guard lock(such->kritischerAbschnitt);
        for (int i = 0; i < such->servers.count(); ++i) {
            const auto* o = dynamic_cast<const serverObjekt*>(such->servers.at(i));
            if (o && such->servers.keyAt(i) != key && (o->FcommonName == name || o->FName == name))
                return true;
        }
    }
    return false;
}

void TCameraListMenu::tellSurveillanceWindow() {
    QWidget* w = m_form.host().surveillanceWindow();
    if (!w) return;
    // The tiles are built anew, so their captions and streams follow the changed record.
    if (auto* s = qobject_cast<TueberwachungForm*>(w)) s->firstLayout = true;
    postAppMessage(QPointer<QObject>(w), AppMessage::WMSURVEILLANCECFGCHANGE);
}

void TCameraListMenu::kameraUmbenennen1Click() {
    const QString key = cameraToDel;
    TVideoConfig& cfg = m_form.config();
    QString current;
    // The current name comes from the first source that knows the key: the configuration record,
    // then the surveillance record, then a copy of the listed device.
    if (const TSingleConfig* c = cfg.getConfigByIP(key))
        current = c->displayName();
    else if (const TSurveillanceConfig* s = cfg.getSurvConfigByIp(key))
        current = shownName(*s);
    else if (std::unique_ptr<serverObjekt> o = copyListedDevice(m_form.host().listener(), key))
        current = o->FcommonName.isEmpty() ? o->FName : o->FcommonName;

    TserverNameFormular window(&m_form);
    window.isCamera = true;
    // The name travels through the dialog's adminPassEdit and password members.
    window.station = current;
    window.adminPassEdit()->setText(current);
    if (window.exec() != QDialog::Accepted) return;
    // Control characters are removed and blanks are trimmed. An unchanged or empty name skips the
    // check, and an empty name clears the display names.
    const QString t = withoutControlCharacters(window.password).trimmed();
    if (t != current && !t.isEmpty() && nameTaken(key, t)) {
        prompts().critical(&m_form, QString(), m_form.text(txt::CameraNameTaken));
        return;
    }

    // The record's own name needs no display name beside it: naming a camera back to it clears the
    // display name.
    if (TSingleConfig* c = cfg.getConfigByIP(key)) {
        auto copy = std::make_unique<TSingleConfig>();
        copy->Assign(c);
        // For example, with Name "cam1", naming the camera "cam1" stores an empty display name.
        // The record is replaced only when its display name really changes.
        copy->commonName = t == c->Name ? QString() : t;
        if (copy->commonName != c->commonName) cfg.updateConfig(c, std::move(copy));
    }
    if (suchThread* such = m_form.host().listener()) {
        std::lock_guard lock(such->kritischerAbschnitt);
        // The listener's device takes the text as it is, even when it equals the device's own
        // name.
        if (serverObjekt* o = listedDevice(*such, key)) o->FcommonName = t;
    }
    if (TSurveillanceConfig* s = cfg.getSurvConfigByIp(key)) {
        s->commonName = t == s->name ? QString() : t;
        cfg.schreibeUeberwachungKameras();
        tellSurveillanceWindow();
    }
    changeManual(cfg, key, [&t](TManualConfig& m) { m.commonName = t == m.name ? QString() : t; });
    // The device lists are rebuilt so the new name shows; forceReselect is set before the rebuild.
    forceReselect = true;
    m_form.rebuildDeviceLists();
}

void TCameraListMenu::pfadAendernClick() {
    const QString key = cameraToDel;
    TVideoConfig& cfg = m_form.config();
    QString current;
    // The current path is found in the same order as the name is in a rename.
    if (const TSingleConfig* c = cfg.getConfigByIP(key))
        current = c->videoPath;
    else if (const TSurveillanceConfig* s = cfg.getSurvConfigByIp(key))
        current = s->path;
    else if (std::unique_ptr<serverObjekt> o = copyListedDevice(m_form.host().listener(), key))
        current = o->FVideoPath;

    TserverPathFormular window(&m_form);
    window.isCamera = true;
    window.station = key;
    window.adminPassEdit()->setText(current);
    if (window.exec() != QDialog::Accepted) return;
    // A line break would end the stream request's first line early.
    const QString t = withoutControlCharacters(window.password);

    // The configuration record is replaced whenever one exists, even when the path is unchanged.
    if (TSingleConfig* c = cfg.getConfigByIP(key)) {
        auto copy = std::make_unique<TSingleConfig>();
        copy->Assign(c);
        copy->videoPath = t;
        cfg.updateConfig(c, std::move(copy));
    }
    if (suchThread* such = m_form.host().listener()) {
        std::lock_guard lock(such->kritischerAbschnitt);
        if (serverObjekt* o = listedDevice(*such, key)) o->FVideoPath = t;
    }
    if (TSurveillanceConfig* s = cfg.getSurvConfigByIp(key)) {
        s->path = t;
        cfg.schreibeUeberwachungKameras();
        tellSurveillanceWindow();
    }
    changeManual(cfg, key, [&t](TManualConfig& m) { m.path = t; });
    // forceReselect is set, but the lists are not rebuilt here.
    forceReselect = true;
}

void TCameraListMenu::kameraEntfernenClick() {
    // Only the manual record is removed. The form is then told through WMTELUPDATEEVENT, and the
    // selection is cleared.
    m_form.config().deleteManualConfig(cameraToDel);
    postAppMessage(QPointer<QObject>(&m_form), AppMessage::WMTELUPDATEEVENT);
    m_list.clearSelection();
}

}  // namespace portvue
