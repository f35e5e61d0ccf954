// portvue-konfig-probe: the whole program as it starts for a new user (the real parts, a fresh
// configuration), driven through its configuration dialog the way a user would. It prints one line
// per step so a test can follow it.
//
//   adopt NAME    wait until the dialog lists a video server, select it, name it NAME, OK; then wait
//                 until a picture of that server pops up in the door window
//   look DIR      the same up to the selection, then a port change with its reboot countdown; a
//                 picture of the screen (ImageMagick "import") at each stage goes to DIR
//
// Options: --dark (a dark palette, to see the dialog in a dark desktop theme).

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "app/AppParts.h"
#include "app/PortvueProgram.h"
#include "app/TaskbarStart.h"
#include "configdialog/CommonPage.h"
#include "configdialog/VideoServerPage.h"
#include "configdialog/konfiguration.h"
#include "configdialog/warteReboot.h"

namespace {

using namespace portvue;

void say(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Runs `step` every 100 ms until it returns true, or fails after `seconds`.
void every(int seconds, const QString& what, std::function<bool()> step, std::function<void()> then) {
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [=] {
        if (step()) {
            then();
            return;
        }
        if (clock->elapsed() > seconds * 1000) {
            say(QStringLiteral("FAILED waiting for %1").arg(what));
            QCoreApplication::exit(3);
            return;
        }
        QTimer::singleShot(100, *tick);
    };
    QTimer::singleShot(0, *tick);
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

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString mode = args.value(1);
    const QString value = args.value(2);
    if (mode != QLatin1String("adopt") && mode != QLatin1String("look")) {
        std::fputs("usage: portvue-konfig-probe adopt NAME | look DIR [--dark]\n", stderr);
        return 2;
    }
    if (args.contains(QStringLiteral("--dark"))) applyDarkPalette();
    const QString shots = mode == QLatin1String("look") ? value : QString();

    PortvueProgram program(StartupOptions{}, defaultAppParts());
    if (program.start() != PortvueProgram::Start::Running) {
        say(QStringLiteral("FAILED to start"));
        return 4;
    }
    Tcopyright* main = program.mainWindow();
    QString key;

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
                            QTimer::singleShot(1500, main, [main] { main->Beenden1Click(); });
                        });
                });
        });
    const int rc = program.run();
    say(QStringLiteral("ENDED %1").arg(rc));
    return rc;
}
