// Puts the configuration dialog's "Surveillance" page or the "Add camera" window on the screen for
// screenshots by eye (scripts/surveillance-page-shots.sh). Prints READY when the picture stands and stays
// until it is ended (or --seconds pass). Nothing here touches the network.
//
//   surveillance_page_shots [--lang de|en|fr|nl] [--dark] [--show page|add|slotmenu] [--seconds S]

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>
#include <memory>

#include "config/RebootSperre.h"
#include "config/cfgUnit.h"
#include "configdialog/KonfigHost.h"
#include "configdialog/SurveillancePage.h"
#include "configdialog/konfiguration.h"
#include "configdialog/neueKameraForm.h"
#include "l10n/sprachen.h"
#include "support/ShotSupport.h"

using namespace portvue;

namespace {

// A host for the dialog that hands out the configuration built in main and does nothing for the
// listener, server use, autostart or program end, so the page can be shown without any of them.
class ShotHost : public KonfigHost {
  public:
    explicit ShotHost(TVideoConfig& c) : m_config(c) {}
    TVideoConfig& config() override { return m_config; }
    suchThread* listener() override { return nullptr; }
    void setUseServer(bool) override {}
    void installAutostart(QWidget*) override {}
    void endProgram() override {}

  private:
    // Held by reference: the configuration lives in main's frame, is declared before the host and
    // so outlives it.
    TVideoConfig& m_config;
};

}  // namespace

int main(int argc, char** argv) {
    const shots::ShotHome home;
    QApplication app(argc, argv);
    QCommandLineParser parser;
    shots::addCommonOptions(parser);
    parser.addOption({"show", "page, add or slotmenu.", "what", "page"});
    parser.process(app);
    shots::applyCommonOptions(parser);

    TVideoConfig config;
    // The configuration and the reboot lock are registered globally before any widget is built,
    // and are unregistered only after the shown widget has been destroyed.
    setVideoConfig(&config);
    TRebootSperre lock;
    setRebootSperre(&lock);
    config.schreibeSurveillance(true);
    config.schreibeLayout(r3x3G);
    config.schreibeFrameRate(2);
    config.schreibeRecLen(60);
    config.schreibeRetentionTime(14);
    const char* names[] = {"Drive", nullptr, "Garden", "Porch"};
    for (int i = 0; i < 4; ++i) {
        if (!names[i]) continue;
        auto c = std::make_unique<TSurveillanceConfig>();
        c->name = QString::fromLatin1(names[i]);
        c->ipAddr = QStringLiteral("127.0.0.%1").arg(60 + i);
        c->port = 80;
        // Only the camera in slot 2, "Garden", is set to record.
        c->recording = i == 2 ? 1 : 0;
        config.survList().add(QString::number(i), std::move(c));
    }
    // The camera list is written once, after all three cameras are in it.
    config.schreibeUeberwachungKameras();

    ShotHost host(config);
    std::unique_ptr<QWidget> shown;
    const QString what = parser.value("show");
    TkonfigForm* form = nullptr;
    if (what == "add") {
        auto* w = new TneueKamera([](const QString&) { return false; });
        w->kameraNameEdit->setText(QStringLiteral("Gate"));
        w->KameraIPEdit->setText(QStringLiteral("192.168.10.44"));
        w->show();
        // Choosing the user-defined type makes the path field visible, so the path is filled only
        // after the type is set.
        w->kameraTypBox->setCurrentIndex(TneueKamera::kUserDefinedIndex);
        w->pathEdit->setText(QStringLiteral("/mjpg/video.mjpg"));
        w->move(40, 40);
        shown.reset(w);
    } else {
        form = new TkonfigForm(host);
        form->show();
        form->showPage(KonfigTab::Surveillance);
        form->move(10, 10);
        shown.reset(form);
    }
    // After 800 ms, so the dialog has laid out its miniature, the slot menu is opened if asked
    // for, and READY is printed only then.
    QTimer::singleShot(800, [&] {
        if (what == "slotmenu" && form) {
            auto* page = qobject_cast<TSurveillancePage*>(form->page(KonfigTab::Surveillance));
            // value(2) gives null when the page has fewer than three slots, and slots without a
            // configured camera have no menu, hence both checks before the popup.
            TmyPanel* slot = page->panelList().value(2);
            if (slot && slot->PanelPopupMenu) slot->PanelPopupMenu->popup(slot->mapToGlobal(QPoint(20, 20)));
        }
        shots::printReady();
    });
    // The program quits by itself after the stay time taken from the command line.
    QTimer::singleShot(shots::stayMs(parser), &app, &QApplication::quit);
    const int rc = app.exec();
    // The widget is destroyed while the configuration and the lock still exist, before the globals
    // pointing at them are cleared.
    shown.reset();
    setRebootSperre(nullptr);
    setVideoConfig(nullptr);
    return rc;
}
