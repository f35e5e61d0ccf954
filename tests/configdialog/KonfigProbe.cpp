// portvue-konfig-probe: the whole program as it starts for a new user (the real parts, a fresh
// configuration), driven through its configuration dialog the way a user would. It prints one line
// per step so a test can follow it.
//
//   adopt NAME    wait until the dialog lists a video server, select it, name it NAME, OK; then wait
//                 until a picture of that server pops up in the door window and plays. On the program's
//                 own timings (the listener's start delay, the pause after writing a device)
//   look DIR      the same up to the selection, then a port change with its reboot countdown; a
//                 picture of the screen (ImageMagick "import") at each stage goes to DIR
//   newuser NAME  the whole first setup: adopt the listed video server as NAME (workstation ID 12),
//                 add the cameras "Hof" (127.0.0.6:8080) and "Garten" (127.0.0.7:8080) through the
//                 device list's "Add camera", assign "Hof" to the door station that is heard, switch
//                 surveillance on and drop "Hof" and "Garten" on tiles 0 and 1, OK. Then it prints
//                 RING and waits for the door window, and for both tiles to show pictures. On short
//                 timings: the listener starts at once, the dialog does not pause after writing
//
// Options: --dark (a dark palette, to see the dialog in a dark desktop theme).

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "app/AppParts.h"
#include "app/PortvueProgram.h"
#include "app/TaskbarStart.h"
#include "config/cfgUnit.h"
#include "configdialog/CameraListCommands.h"
#include "configdialog/CommonPage.h"
#include "configdialog/DoorIntercomPage.h"
#include "configdialog/SurveillancePage.h"
#include "configdialog/VideoServerPage.h"
#include "configdialog/konfiguration.h"
#include "configdialog/neueKameraForm.h"
#include "configdialog/warteReboot.h"
#include "doorwindow/HauptProgramm.h"
#include "surveillance/TilePicture.h"
#include "surveillance/ueberwachungUnit.h"
#include "video/MJPEGDecoderThread.h"

namespace {

using namespace portvue;

void say(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Runs `step` every 100 ms until it returns true, or fails after `seconds`. Each tick schedules a
// copy of itself, so nothing holds itself alive once the waiting ends.
struct Tick {
    std::shared_ptr<QElapsedTimer> clock;
    int seconds;
    QString what;
    std::function<bool()> step;
    std::function<void()> then;
    void operator()() const {
        if (step()) {
            then();
            return;
        }
        if (clock->elapsed() > seconds * 1000) {
            say(QStringLiteral("FAILED waiting for %1").arg(what));
            QCoreApplication::exit(3);
            return;
        }
        QTimer::singleShot(100, *this);
    }
};

void every(int seconds, const QString& what, std::function<bool()> step, std::function<void()> then) {
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QTimer::singleShot(0, Tick{clock, seconds, what, std::move(step), std::move(then)});
}

TkonfigForm* dialog() {
    return qobject_cast<TkonfigForm*>(QApplication::activeModalWidget());
}

void shot(const QString& dir, const QString& name) {
    if (dir.isEmpty()) return;
    QApplication::processEvents();
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                 dir + QLatin1Char('/') + name + ".png"});
    say(QStringLiteral("SHOT %1").arg(name));
}

void applyDarkPalette() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    p.setColor(QPalette::Window, QColor(45, 45, 48));
    p.setColor(QPalette::WindowText, QColor(230, 230, 230));
    p.setColor(QPalette::Base, QColor(30, 30, 32));
    p.setColor(QPalette::AlternateBase, QColor(50, 50, 54));
    p.setColor(QPalette::Text, QColor(230, 230, 230));
    p.setColor(QPalette::Button, QColor(60, 60, 64));
    p.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
    QApplication::setPalette(p);
}

// The steps of a scenario, each waited for (up to its time) and then carried out, one after the other.
struct Step {
    QString what;
    int seconds;
    std::function<bool()> ready;
    std::function<void()> act;
};

void runSteps(std::shared_ptr<std::vector<Step>> steps, size_t i = 0) {
    if (i >= steps->size()) return;
    const Step& s = (*steps)[i];
    every(s.seconds, s.what, s.ready, [steps, i] {
        say(QStringLiteral("STEP %1").arg((*steps)[i].what));
        (*steps)[i].act();
        runSteps(steps, i + 1);
    });
}

TDoorIntercomPage* doorPage(TkonfigForm* d) {
    return d ? qobject_cast<TDoorIntercomPage*>(d->page(KonfigTab::DoorIntercoms)) : nullptr;
}

// "Add camera" from the device list's menu, answered as a user would.
void addCamera(const QString& name, const QString& address) {
    TkonfigForm* d = dialog();
    TDoorIntercomPage* page = doorPage(d);
    if (!page) return;
    every(
        10, QStringLiteral("the Add camera window"),
        [] { return qobject_cast<TneueKamera*>(QApplication::activeModalWidget()) != nullptr; },
        [name, address] {
            auto* w = qobject_cast<TneueKamera*>(QApplication::activeModalWidget());
            w->kameraNameEdit->setText(name);
            w->KameraIPEdit->setText(address);
            w->KameraPortEdit->setText(QStringLiteral("8080"));
            w->kameraTypBox->setCurrentIndex(TneueKamera::kUserDefinedIndex);
            w->pathEdit->setText(QStringLiteral("/video.mjpg"));
            w->okButton()->click();
        });
    QTimer::singleShot(0, page, [page] { page->ListView2->cameraCommands()->kameraHinzufuegenClick(); });
}

// A device of the list dragged onto tile `number` of the surveillance window.
void dropOnTile(TDeviceListView* list, const QString& key, TueberwachungForm* window, int number) {
    QListWidgetItem* item = list->itemForKey(key);
    TTilePicture* tile = window->tilePicture(number);
    if (!item || !tile) return;
    std::unique_ptr<QMimeData> mime(list->model()->mimeData({list->model()->index(list->row(item), 0)}));
    const QPointF at(tile->width() / 2.0, tile->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tile, &enter);
    QDropEvent drop(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tile, &drop);
}

// The tile shows a camera picture: more than one colour in it.
bool tileShowsPicture(TueberwachungForm* window, int number) {
    TTilePicture* tile = window ? window->tilePicture(number) : nullptr;
    if (!tile || !window->camera(number)) return false;
    const QImage img = tile->grab().toImage();
    if (img.isNull()) return false;
    const QRgb first = img.pixel(img.width() / 2, img.height() / 2);
    for (int y = 20; y < img.height(); y += 7)
        for (int x = 0; x < img.width(); x += 7)
            if (img.pixel(x, y) != first) return true;
    return false;
}

void newUser(Tcopyright* main, const QString& name) {
    const QString hof = QStringLiteral("127.0.0.6:8080"), garten = QStringLiteral("127.0.0.7:8080");
    auto surveillance = [main] { return qobject_cast<TueberwachungForm*>(main->surveillanceWindow()); };
    auto steps = std::make_shared<std::vector<Step>>();
    steps->push_back({"the configuration dialog", 20, [] { return dialog() != nullptr; },
                      [] {
                          say(QStringLiteral("DIALOG open"));
                          dialog()->commonPage()->idEdit->setText(QStringLiteral("12"));
                      }});
    steps->push_back({"a video server in the list", 40,
                      [] { return dialog() && dialog()->serverPage()->ListView1->count() > 0; },
                      [name] {
                          TkonfigForm* d = dialog();
                          d->showPage(KonfigTab::VideoServer);
                          d->serverPage()->ListView1->item(0)->setSelected(true);
                          d->serverPage()->serverNameEdit->setText(name);
                          QTimer::singleShot(0, d, [d] { d->uebernehmenBtnClick(); });
                      }});
    steps->push_back(
        {"the adopted video server", 40,
         [main, name] { return dialog() && !dialog()->busy() && main->config().getConfigByName(name); },
         [] {
             dialog()->showPage(KonfigTab::DoorIntercoms);
             addCamera(QStringLiteral("Hof"), QStringLiteral("127.0.0.6"));
         }});
    steps->push_back({"the camera Hof entered", 20,
                      [main, hof] { return dialog() && main->config().manualList().value(hof); },
                      [] { addCamera(QStringLiteral("Garten"), QStringLiteral("127.0.0.7")); }});
    steps->push_back({"the cameras and the door station listed", 60,
                      [hof, garten] {
                          TDoorIntercomPage* p = doorPage(dialog());
                          return p && p->ListView2->itemForKey(hof) && p->ListView2->itemForKey(garten) &&
                                 p->telefonGrid->rowCount() > 0;
                      },
                      [hof] {
                          TkonfigForm* d = dialog();
                          TDoorIntercomPage* p = doorPage(d);
                          p->ListView2->clearSelection();
                          p->ListView2->itemForKey(hof)->setSelected(true);
                          p->telefonGrid->selectRow(0);
                          p->telefonGridSelectCell(0);
                          p->dauerEdit->setText(QStringLiteral("5"));
                          d->uebernehmenBtnClick();
                      }});
    steps->push_back(
        {"the assignment", 10,
         [main] { return main->config().getConfigByPhone(QStringLiteral("127.0.0.2")) != nullptr; },
         [] {
             TkonfigForm* d = dialog();
             d->showPage(KonfigTab::Surveillance);
             qobject_cast<TSurveillancePage*>(d->page(KonfigTab::Surveillance))->ueberwachungAktiv->click();
         }});
    steps->push_back({"the surveillance window", 20,
                      [surveillance] {
                          TueberwachungForm* w = surveillance();
                          return w && w->isVisible() && w->tileCount() >= 2 && !w->rebuilding();
                      },
                      [surveillance, hof, garten] {
                          TDoorIntercomPage* p = doorPage(dialog());
                          dropOnTile(p->ListView2, hof, surveillance(), 0);
                          dropOnTile(p->ListView2, garten, surveillance(), 1);
                      }});
    steps->push_back({"both cameras in their tiles", 10,
                      [main] { return main->config().copySurvList().size() == 2; },
                      [] {
                          TkonfigForm* d = dialog();
                          QTimer::singleShot(0, d, [d] { d->okButtonClick(); });
                      }});
    steps->push_back(
        {"the dialog closed", 10, [] { return dialog() == nullptr; }, [] { say(QStringLiteral("RING")); }});
    steps->push_back({"the door window", 40,
                      [main] { return main->videoFenster() && main->videoFenster()->isVisible(); },
                      [main] {
                          const auto* v = qobject_cast<TVideobild*>(main->videoFenster());
                          const TServerAttributes a = v ? v->mainAttributes() : TServerAttributes{};
                          say(QStringLiteral("POPUP %1 %2:%3").arg(main->actIP, a.IP).arg(a.Port));
                      }});
    steps->push_back(
        {"pictures in both tiles", 40,
         [surveillance] {
             return tileShowsPicture(surveillance(), 0) && tileShowsPicture(surveillance(), 1);
         },
         [main, surveillance] {
             for (int n = 0; n < 2; ++n)
                 say(QStringLiteral("TILE %1 %2").arg(n).arg(surveillance()->camera(n)->cameraName()));
             QTimer::singleShot(0, main, [main] { main->Beenden1Click(); });
         }});
    runSteps(steps);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString mode = args.value(1);
    const QString value = args.value(2);
    if (mode != QLatin1String("adopt") && mode != QLatin1String("look") && mode != QLatin1String("newuser")) {
        std::fputs("usage: portvue-konfig-probe adopt NAME | look DIR [--dark] | newuser NAME\n", stderr);
        return 2;
    }
    if (args.contains(QStringLiteral("--dark"))) applyDarkPalette();
    const QString shots = mode == QLatin1String("look") ? value : QString();

    AppTimings timings;
    if (mode == QLatin1String("newuser")) {
        timings.listenerStartDelayMs = 0;
        timings.konfig.afterWriteWaitMs = 0;
    }
    PortvueProgram program(StartupOptions{}, defaultAppParts(timings));
    if (program.start() != PortvueProgram::Start::Running) {
        say(QStringLiteral("FAILED to start"));
        return 4;
    }
    Tcopyright* main = program.mainWindow();
    QString key;
    if (mode == QLatin1String("newuser")) {
        newUser(main, value);
        const int rc = program.run();
        say(QStringLiteral("ENDED %1").arg(rc));
        return rc;
    }

    every(
        20, QStringLiteral("the configuration dialog"), [] { return dialog() != nullptr; },
        [&] {
            say(QStringLiteral("DIALOG open"));
            shot(shots, QStringLiteral("1-common"));
            every(
                40, QStringLiteral("a video server in the list"),
                [&] {
                    TkonfigForm* d = dialog();
                    return d && d->serverPage()->ListView1->count() > 0;
                },
                [&] {
                    TkonfigForm* d = dialog();
                    QListWidgetItem* item = d->serverPage()->ListView1->item(0);
                    key = TDeviceListView::itemKey(item);
                    say(QStringLiteral("LISTED %1")
                            .arg(TDeviceListView::itemCaption(item).replace("\r\n", " | ")));
                    d->showPage(KonfigTab::VideoServer);
                    item->setSelected(true);
                    if (!shots.isEmpty()) {
                        shot(shots, QStringLiteral("2-videoserver"));
                        // A port change: the reboot question, then the countdown.
                        d->serverPage()->serverPortEdit->setText(QStringLiteral("8090"));
                        every(
                            20, QStringLiteral("the countdown"),
                            [&] {
                                auto* f = qobject_cast<TrebootForm*>(QApplication::activeModalWidget());
                                if (auto* box =
                                        qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                                    shot(value, QStringLiteral("3-question"));
                                    box->button(QMessageBox::Ok)->click();
                                }
                                return f && f->timerActivate() && f->waitTime() < 28;
                            },
                            [&] {
                                shot(value, QStringLiteral("4-countdown"));
                                main->Beenden1Click();
                            });
                        QTimer::singleShot(0, d, [d] { d->uebernehmenBtnClick(); });
                        return;
                    }
                    d->serverPage()->serverNameEdit->setText(value);
                    QTimer::singleShot(0, d, [d] { d->okButtonClick(); });
                    every(
                        60, QStringLiteral("the door window"),
                        [&] { return main->videoFenster() && main->videoFenster()->isVisible(); },
                        [&] {
                            say(QStringLiteral("POPUP %1").arg(main->actIP));
                            // The program ends while the picture plays.
                            every(
                                20, QStringLiteral("the picture playing"),
                                [main] {
                                    const auto* v = qobject_cast<TVideobild*>(main->videoFenster());
                                    return v && v->anzeigeThread() && v->anzeigeThread()->framesShown() >= 5;
                                },
                                [main] { main->Beenden1Click(); });
                        });
                });
        });
    const int rc = program.run();
    say(QStringLiteral("ENDED %1").arg(rc));
    return rc;
}
