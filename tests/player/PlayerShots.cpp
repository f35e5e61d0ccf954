// Puts the player window on the screen in a state worth looking at, for screenshots by eye
// (scripts/player-shots.sh): a picture folder with two cameras, a day holding recordings of moving
// pictures, a door picture and the hostile entries a picture folder may hold (a FIFO, a link to
// /dev/zero, a link to "/"), the day selected and a recording open a little way in. Prints READY when
// the picture is complete and stays until it is ended (or --seconds pass).
//
//   player_shots [--lang de|en|fr|nl] [--dark] [--size WxH] [--seconds S]
//                [--state browse|saved|cancelled|nofolder]
//
//   browse     the recording open at frame 21
//   saved      ... and the notice after exporting that frame as a picture
//   cancelled  ... and the notice after a video export cancelled at once
//   nofolder   no picture folder set: the window says so and offers to choose one

#include <sys/stat.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QSlider>
#include <QTimer>
#include <QTreeWidget>

#include "PlayerTestSupport.h"
#include "player/VideoViewer.h"
#include "player/videoPlayerForm.h"
#include "support/ShotSupport.h"
#include "ui/Prompts.h"

using namespace portvue;

namespace {

// Answers the save chooser with its suggestion in a folder of the shot's home; everything else as
// the real prompts would.
class ShotPrompts : public QtPrompts {
  public:
    explicit ShotPrompts(QString folder) : m_folder(std::move(folder)) {}
    QString chooseSaveFile(QWidget*, const QString&, const QString& suggestedPath, const QString&) override {
        return m_folder + "/" + QFileInfo(suggestedPath).fileName();
    }

  private:
    QString m_folder;
};

}  // namespace

int main(int argc, char** argv) {
    const shots::ShotHome home;
    QApplication app(argc, argv);
    QCommandLineParser parser;
    shots::addCommonOptions(parser);
    parser.addOption({"size", "Window size.", "WxH", "1000x680"});
    parser.addOption({"state", "browse, saved, cancelled or nofolder.", "state", "browse"});
    parser.process(app);
    shots::applyCommonOptions(parser);
    const QString state = parser.value("state");

    const QString root = home.path() + "/Pictures/";
    const QString day = root + "Entrance/2026/01 - January/05 - Monday/";
    QDir().mkpath(day);
    QDir().mkpath(root + "Yard/2026/01 - January/04 - Sunday");
    QDir().mkpath(root + "Backdoor");
    const QDateTime start(QDate(2026, 1, 5), QTime(10, 0, 0));
    test::writeTestRecording(day + "2026-01-05_10-00-00_Entrance.vvd",
                             {.frames = 120, .size = {640, 480}, .stepMs = 100, .start = start});
    test::writeTestRecording(day + "2026-01-05_10-05-00_Entrance.vvd",
                             {.frames = 40, .size = {640, 360}, .stepMs = 250, .start = start.addSecs(300)});
    test::writeTestRecording(
        day + "2026-01-05_18-42-17_Entrance.vvd",
        {.frames = 30, .size = {320, 240}, .stepMs = 1000, .start = start.addSecs(31337)});
    QFile picture(day + "2026-01-05_10-01-30_Entrance.jpg");
    if (picture.open(QIODevice::WriteOnly)) picture.write(test::numberedJpeg(7, {640, 480}));
    picture.close();
    ::mkfifo(QFile::encodeName(day + "2026-01-05_10-02-00_Entrance.vvd").constData(), 0600);
    QFile::link("/dev/zero", day + "2026-01-05_10-03-00_Entrance.jpg");
    QFile::link("/", root + "Entrance/2026/everything");

    const QString exports = home.path() + "/Exports";
    QDir().mkpath(exports);
    ShotPrompts prompts(exports);
    ScopedPrompts scoped(prompts);

    player::TplayerForm form(state == "nofolder" ? QString() : root);
    const QStringList size = parser.value("size").split('x');
    form.resize(size.value(0).toInt(), size.value(1).toInt());
    form.move(20, 20);
    form.show();

    const auto whenTreeIsThere = [&] {
        form.DirTree->expandAll();
        const auto found = form.DirTree->findItems("05 - Monday", Qt::MatchExactly | Qt::MatchRecursive);
        if (!found.isEmpty()) form.DirTree->setCurrentItem(found.first());
    };
    QObject::connect(&form, &player::TplayerForm::treeReady, &form, whenTreeIsThere);
    QObject::connect(&form, &player::TplayerForm::thumbnailsDone, &form, [&] {
        if (form.FileList->count() == 0) return;
        form.FileList->item(0)->setSelected(true);
        player::TVideoViewerFrame& viewer = *form.VideoViewerFrame1;
        viewer.TrackBar1->setValue(20);
        if (state == "saved") viewer.ExportFrameButtonClick();
        if (state == "cancelled") {
            // The export dialog's codec question is answered with its first codec.
            QTimer::singleShot(300, &form, [] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->isModal()) d->accept();
            });
            QTimer::singleShot(0, &form, [&viewer] {
                viewer.ExportVideoButtonClick();
                viewer.CancelBtnClick();
            });
        }
    });
    QTimer::singleShot(3000, &form, [] { shots::printReady(); });
    QTimer::singleShot(shots::stayMs(parser), &app, &QApplication::quit);
    return app.exec();
}
