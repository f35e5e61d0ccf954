// Puts the "Calls" window or the tray menu with "Do not disturb" on the screen in a state worth
// looking at, for screenshots by eye (scripts/calls-shots.sh). The history is filled with a day of
// calls whose pictures are drawn here; the tray menu is the program's own. Prints READY when the
// picture stands and stays until it is ended (or --seconds pass).
//
//   calls_shots [--lang de|en|fr|nl] [--dark] [--seconds S] [--scene calls|menu|tray|page]
//
// Scenes: calls (the window, at a missed call), menu (the tray menu with "Do not disturb" open),
// page (the configuration dialog's "Door calls" page),
// tray (the program in the tray with two missed calls; the script points at the icon for its
// tooltip). Nothing broadcasts; no sound is played.

#include <QApplication>
#include <QBuffer>
#include <QCommandLineParser>
#include <QMenu>
#include <QPainter>
#include <QTimer>

#include "app/CallAlerts.h"
#include "app/TaskbarStart.h"
#include "callhistory/CallHistory.h"
#include "calls/Chime.h"
#include "callswindow/CallsForm.h"
#include "config/cfgUnit.h"
#include "configdialog/konfiguration.h"
#include "l10n/QtTranslations.h"
#include "platform/Clock.h"
#include "support/ShotSupport.h"

using namespace portvue;

namespace {

class Silent : public SoundPlayer {
  public:
    void play(const ChimeSound&) override {}
    void stop() override {}
};

QByteArray visitor(QColor coat, const QString& caption) {
    QImage img(640, 480, QImage::Format_RGB32);
    img.fill(QColor(170, 190, 200));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(0, 330, 640, 150, QColor(120, 110, 100));  // the doormat's floor
    p.setBrush(QColor(230, 190, 160));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(320, 150), 60, 70);  // a face
    p.setBrush(coat);
    p.drawRoundedRect(QRectF(220, 230, 200, 250), 40, 40);
    p.setPen(Qt::black);
    QFont f = p.font();
    f.setPixelSize(28);
    p.setFont(f);
    p.drawText(QRect(10, 10, 620, 40), Qt::AlignLeft, caption);
    p.end();
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG");
    return out;
}

void fill(CallHistory& h) {
    const QDate today = QDate::currentDate();
    struct Call {
        QTime at;
        const char* record;
        const char* camera;
        QColor coat;
        std::function<void(CallOutcome&)> outcome;
        bool missed;
        bool recorded;
    };
    const QList<Call> calls{
        {QTime(8, 12), "EntranceCam", "Entrance", QColor(40, 80, 160),
         [](CallOutcome& o) { o.attended = o.doorOpened = true; }, false, true},
        {QTime(10, 47), "GardenCam", "Garden gate", QColor(160, 40, 40), [](CallOutcome&) {}, true, true},
        {QTime(12, 5), "EntranceCam", "Entrance", QColor(40, 140, 60),
         [](CallOutcome& o) {
             o.answeredElsewhere = true;
             o.answeredBy = "13";
         },
         false, false},
        {QTime(14, 32), "EntranceCam", "Entrance", QColor(200, 150, 30), [](CallOutcome&) {}, true, true},
        {QTime(16, 2), "GardenCam", "Garden gate", QColor(90, 90, 90),
         [](CallOutcome& o) { o.attended = o.light = true; }, false, false},
    };
    for (const Call& c : calls) {
        CallInfo i;
        i.key = "127.0.0.2";
        i.record = c.record;
        i.camera = c.camera;
        i.time = QDateTime(today, c.at);
        const qint64 id = h.addCall(i);
        h.setPicture(id, QString(), CallHistory::makeThumbnail(visitor(c.coat, c.camera)));
        if (c.recorded) h.setRecording(id, "/nowhere/call.vvd");
        CallOutcome o;
        c.outcome(o);
        h.finish(id, i.time.addSecs(25), o, c.missed);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const shots::ShotHome home;
    QApplication app(argc, argv);
    QCommandLineParser parser;
    shots::addCommonOptions(parser);
    parser.addOption({"scene", "What to show.", "name", "calls"});
    parser.process(app);
    shots::applyCommonOptions(parser);
    useQtTranslations(currentLanguage());
    const QString scene = parser.value("scene");

    TVideoConfig config;
    setVideoConfig(&config);
    for (const auto& [name, common] :
         {std::pair{"EntranceCam", "Entrance"}, std::pair{"GardenCam", "Garden gate"}}) {
        auto r = std::make_unique<TSingleConfig>();
        r->typ = AxisCam;
        r->Name = name;
        r->commonName = common;
        r->Ip = "127.0.0.3";
        r->Port = "80";
        config.addConfig(std::move(r));
    }
    CallSettings(config.registryFile())
        .setStationSound("GardenCam", "/usr/share/sounds/freedesktop/stereo/bell.oga");
    {
        CallHistory h(config.registryFile());
        h.open();
        fill(h);
    }
    AppParts parts;
    parts.trayAvailable = [] { return true; };
    parts.callAlerts = [](Tcopyright& w) {
        CallAlerts::Parts p;
        p.player = [] { return std::make_unique<Silent>(); };
        p.bus = QDBusConnection(QString());
        p.screenLocked = [] { return false; };
        return std::make_unique<CallAlerts>(w.config(), p);
    };
    Tcopyright main(config, std::move(parts));
    main.FormCreate();
    CallAlerts& alerts = *main.callAlerts();

    std::unique_ptr<QDialog> dialog;
    if (scene == "page") {
        // The configuration dialog at its "Door calls" page.
        dialog = defaultAppParts().konfigDialog(main);
        if (auto* form = dynamic_cast<TkonfigForm*>(dialog.get())) {
            form->show();
            form->showPage(KonfigTab::Calls);
        }
    } else if (scene == "calls") {
        const QList<CallRecord> calls = alerts.history().calls();
        alerts.openCalls(calls.size() > 1 ? calls[1].id : 0);
    } else if (scene == "tray") {
        // Two calls nobody answered: the badge and the tooltip say so.
        alerts.setDoNotDisturb(DoNotDisturb::off());
    } else if (scene == "menu") {
        alerts.setDoNotDisturb(DoNotDisturb::forOneHour(Clock::now()));
        main.trayMenu()->popup(QPoint(700, 60));
        QTimer::singleShot(300, [&] {
            QAction* dnd = alerts.doNotDisturbMenu()->menuAction();
            main.trayMenu()->setActiveAction(dnd);
            alerts.doNotDisturbMenu()->popup(main.trayMenu()->geometry().topLeft() +
                                             main.trayMenu()->actionGeometry(dnd).topRight());
        });
    }
    QTimer::singleShot(1200, [] { shots::printReady(); });
    QTimer::singleShot(shots::stayMs(parser), &app, &QApplication::quit);
    const int rc = app.exec();
    dialog.reset();
    main.Beenden1Click();
    return rc;
}
