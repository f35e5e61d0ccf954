// Puts the configuration dialog's "Smart home" page on the screen for screenshots by eye
// (scripts/smart-home-shots.sh): switched on, with a login, TLS files, two doors (one with a light)
// and the answer of "Test connection" to a port on loopback where nothing listens. Prints READY when
// the picture stands and stays until it is ended (or --seconds pass).
//
//   smart_home_page_shots [--lang de|en|fr|nl] [--dark] [--seconds S]

#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "config/RebootSperre.h"
#include "config/cfgUnit.h"
#include "configdialog/KonfigHost.h"
#include "configdialog/SmartHomePage.h"
#include "configdialog/konfiguration.h"
#include "smarthome/SmartHomeSettings.h"
#include "support/ShotSupport.h"

using namespace portvue;

namespace {

class ShotHost : public KonfigHost {
  public:
    explicit ShotHost(TVideoConfig& c) : m_config(c) {}
    TVideoConfig& config() override { return m_config; }
    suchThread* listener() override { return nullptr; }
    void setUseServer(bool) override {}
    void installAutostart(QWidget*) override {}
    void endProgram() override {}

  private:
    TVideoConfig& m_config;
};

}  // namespace

int main(int argc, char** argv) {
    const shots::ShotHome home;
    QApplication app(argc, argv);
    QCommandLineParser parser;
    shots::addCommonOptions(parser);
    parser.process(app);
    shots::applyCommonOptions(parser);

    TVideoConfig config;
    setVideoConfig(&config);
    TRebootSperre lock;
    setRebootSperre(&lock);
    for (const auto& [name, common, typ] :
         {std::tuple{"EntranceCam", "Entrance", AxisCam}, std::tuple{"Tür Süd", "", VarnekServer}}) {
        auto r = std::make_unique<TSingleConfig>();
        r->Name = QString::fromUtf8(name);
        r->commonName = QString::fromUtf8(common);
        r->typ = typ;
        r->Ip = QStringLiteral("127.0.0.3");
        r->Port = QString::number(8080 + config.getCount());
        config.addConfig(std::move(r));
    }
    smarthome::TSmartHomeSettings s = smarthome::loadSmartHomeSettings(config.registryFile());
    s.enabled = true;
    s.broker.host = QStringLiteral("127.0.0.1");
    s.broker.port = shots::freeTcpPort("127.0.0.1");
    s.broker.clientId = QStringLiteral("portvue-desk");
    s.broker.user = QStringLiteral("home");
    s.broker.password = QStringLiteral("secret");
    s.broker.tls = true;
    s.broker.caFile = QStringLiteral("/etc/ssl/certs/home-ca.pem");
    s.prefix = QStringLiteral("portvue/desk");
    s.doors = {{QStringLiteral("EntranceCam"), true, true}};
    smarthome::saveSmartHomeSettings(s, config.registryFile());

    ShotHost host(config);
    auto form = std::make_unique<TkonfigForm>(host);
    form->show();
    form->showPage(KonfigTab::SmartHome);
    form->move(10, 10);
    auto* page = qobject_cast<TSmartHomePage*>(form->page(KonfigTab::SmartHome));
    page->tlsBox->setChecked(false);  // the answer below is for a plain connection
    page->testButton->click();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (page->testResultText().isEmpty()) return;
        poll.stop();
        page->tlsBox->setChecked(true);
        shots::printReady();
    });
    poll.start(50);
    QTimer::singleShot(shots::stayMs(parser), &app, &QApplication::quit);
    const int rc = app.exec();
    form.reset();
    setRebootSperre(nullptr);
    setVideoConfig(nullptr);
    return rc;
}
