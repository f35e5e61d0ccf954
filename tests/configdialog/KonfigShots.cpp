// konfig_shots: the configuration dialog's pages and the special functions dialog on screen, for
// looking at them by eye (scripts/konfig-shots.sh runs it under Xvfb with a window manager). Two
// gateways come from the simulated gateway configuration service on loopback, two video servers, two
// cameras and two door stations stand in the listener's tables, one camera is assigned to a station,
// and the gateway paired with a configured server shows that server's input/output options.
//
//   konfig_shots common|server|gateway|pairing|door|surveillance|sonder LANG OUT.png [--dark]

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "SimDiscovery.h"
#include "appmsg/AppPayloads.h"
#include "config/cfgUnit.h"
#include "configdialog/GatewayPage.h"
#include "configdialog/KonfigHost.h"
#include "configdialog/konfiguration.h"
#include "configdialog/telKonfig.h"
#include "devices/moxaGWSuche.h"
#include "devices/serverObjekt.h"
#include "discovery/suchThread.h"
#include "l10n/Language.h"
#include "support/ShotSupport.h"

namespace {

using namespace portvue;

class ShotHost : public KonfigHost {
  public:
    TVideoConfig* cfg = nullptr;
    suchThread* such = nullptr;
    moxaThread* gateways = nullptr;
    TVideoConfig& config() override { return *cfg; }
    suchThread* listener() override { return such; }
    void setUseServer(bool) override {}
    void installAutostart(QWidget*) override {}
    void endProgram() override {}
    moxaThread* gatewaySearch() override { return gateways; }
};

void listServer(suchThread& listener, const QString& address, const QString& name, QColor colour) {
    auto o = std::make_unique<serverObjekt>();
    o->FTyp = VarnekServer;
    o->FIpAdresse = address;
    o->FPort = QStringLiteral("80");
    o->FName = name;
    o->FWhileConfig = true;
    o->FHasPict = true;
    o->FBild = QImage(110, 110, QImage::Format_RGB32);
    o->FBild.fill(colour);
    const QString key = o->serverKey();
    std::lock_guard lock(listener.kritischerAbschnitt);
    listener.servers.add(key, std::move(o));
}

void listCamera(suchThread& listener, const QString& address, const QString& name, QColor colour) {
    auto o = std::make_unique<serverObjekt>();
    o->FTyp = AxisCam;
    o->FIpAdresse = address;
    o->FPort = QStringLiteral("80");
    o->FName = name;
    o->FWhileConfig = true;
    o->FHasPict = true;
    o->FBild = QImage(110, 110, QImage::Format_RGB32);
    o->FBild.fill(colour);
    const QString key = o->serverKey();
    std::lock_guard lock(listener.kritischerAbschnitt);
    listener.servers.add(key, std::move(o));
}

void listStation(suchThread& listener, const QString& address, const QString& name) {
    auto t = std::make_unique<telefonObjekt>();
    t->setAdresse(address);
    t->setName(name);
    t->setTyp(VarnekV2);
    std::lock_guard lock(listener.kritischerAbschnittTelefon);
    listener.telefone.add(address, std::move(t));
}

void shootAndQuit(const QString& out, int afterMs) {
    QTimer::singleShot(afterMs, [out] {
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), out});
        std::printf("SHOT %s\n", qPrintable(out));
        QCoreApplication::quit();
    });
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4) {
        std::fputs("usage: konfig_shots gateway|sonder de|en|fr|nl OUT.png [--dark]\n", stderr);
        return 2;
    }
    if (args.contains(QStringLiteral("--dark"))) shots::useDarkLook();
    shots::useLanguage(args[2]);
    const QString out = args[3];

    if (args[1] == QLatin1String("sonder")) {
        TsonderKonfig dialog(nullptr, QStringLiteral("192.168.1.20"), QString());
        dialog.show();
        SonderSettings s;
        s.callLogic = 2;
        s.sendCode = true;
        s.verbEnd = true;
        s.relais1 = true;
        s.relayDtmf = true;
        s.selectors = {QStringLiteral("1"), QStringLiteral("F"), QStringLiteral("-"), QStringLiteral("9")};
        s.waehl = true;
        dialog.showSettings(s);
        shootAndQuit(out, 1200);
        return app.exec();
    }

    QTemporaryDir home;
    TVideoConfig config(home.path() + QStringLiteral("/registry.reg"));
    setVideoConfig(&config);
    auto record = std::make_unique<TSingleConfig>();
    record->Name = QStringLiteral("Eingang");
    record->Ip = QStringLiteral("127.0.0.5");
    record->moxa = true;
    record->eingang = true;
    record->eingangSchriftEin = QStringLiteral("Tor offen");
    record->eingangSchriftAus = QStringLiteral("Tor zu");
    record->ausgang = true;
    record->ausgangSchrift = QStringLiteral("Licht");
    config.addConfig(std::move(record));
    auto door = std::make_unique<TSingleConfig>();
    door->typ = AxisCam;
    door->Name = QStringLiteral("Haustür");
    door->Ip = QStringLiteral("127.0.0.21");
    door->Port = QStringLiteral("80");
    door->telefonIP = QStringLiteral("127.0.0.2");
    door->telefonName = QStringLiteral("Vordertür");
    door->tuerCode = QStringLiteral("1234");
    door->tuerDauer = 5;
    door->video = true;
    config.addConfig(std::move(door));

    suchThread listener{QPointer<QObject>()};
    listCamera(listener, QStringLiteral("127.0.0.21"), QStringLiteral("Haustür"), QColor(120, 90, 40));
    listCamera(listener, QStringLiteral("127.0.0.22"), QStringLiteral("Garage"), QColor(90, 40, 120));
    listStation(listener, QStringLiteral("127.0.0.2"), QStringLiteral("Vordertür"));
    listStation(listener, QStringLiteral("127.0.0.3"), QStringLiteral("Hintertür"));
    listServer(listener, QStringLiteral("127.0.0.5"), QStringLiteral("Eingang"), QColor(40, 110, 60));
    listServer(listener, QStringLiteral("127.0.0.6"), QStringLiteral("Garten"), QColor(60, 80, 140));

    sim::SimGatewayConfig service(QStringLiteral("127.0.0.1"), 0, [](const QString&) {});
    if (!service.start()) return 3;
    sim::SimGatewayConfig::Gateway a;
    a.id = 1;
    a.name = QStringLiteral("Eingang");
    a.ip = QStringLiteral("127.0.0.9");
    service.add(a);
    sim::SimGatewayConfig::Gateway b;
    b.id = 2;
    b.name = QStringLiteral("Hof");
    b.ip = QStringLiteral("127.0.0.10");
    b.dhcp = true;
    b.password = QStringLiteral("geheim");
    service.add(b);
    moxaThread search(QPointer<QObject>(),
                      std::make_unique<SimGatewayLibrary>(QStringLiteral("127.0.0.1"), service.port(), 500));
    search.searchOnce();

    ShotHost host;
    host.cfg = &config;
    host.such = &listener;
    host.gateways = &search;
    TkonfigForm form(host);
    form.show();
    const QString what = args[1];
    if (what != QLatin1String("gateway") && what != QLatin1String("pairing")) {
        const KonfigTab tab = what == QLatin1String("common")   ? KonfigTab::Common
                              : what == QLatin1String("server") ? KonfigTab::VideoServer
                              : what == QLatin1String("door")   ? KonfigTab::DoorIntercoms
                                                                : KonfigTab::Surveillance;
        form.showPage(tab);
        if (tab == KonfigTab::DoorIntercoms) QMetaObject::invokeMethod(form.page(tab), "WMTELUPDATEEVENT");
        shootAndQuit(out, 1500);
        const int rc = app.exec();
        setVideoConfig(nullptr);
        return rc;
    }
    form.showPage(KonfigTab::Gateways);
    auto* page = qobject_cast<TGatewayPage*>(form.page(KonfigTab::Gateways));
    for (int r = 0; r < page->MoxaGrid->rowCount(); ++r)
        if (page->MoxaGrid->item(r, 1)->text() == QLatin1String("Eingang")) page->MoxaGrid->selectRow(r);
    // "pairing": the picture is taken while "Assign videoserver" runs.
    if (args[1] == QLatin1String("pairing")) QTimer::singleShot(300, page->testButton, &QPushButton::click);
    shootAndQuit(out, 1500);
    const int rc = app.exec();
    setVideoConfig(nullptr);
    return rc;
}
