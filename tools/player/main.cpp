// portvue-player: the recording player on its own, without the tray program, e.g. on a second
// workstation that only looks at recordings, or at the end of `make demo`.
//
//   portvue-player [--lang de|en|fr|nl] [PICTURE_FOLDER]
//
// Without a folder it opens the picture folder of the configuration; without --lang it speaks the
// configured language. The command line is described in tools/usage (--help and the manual page).

#include <QApplication>
#include <QDir>
#include <cstdio>
#include <exception>

#include "config/cfgUnit.h"
#include "l10n/Language.h"
#include "l10n/QtTranslations.h"
#include "player/videoPlayerForm.h"
#include "tools/usage/ProgramUsage.h"
#include "ui/AppTitle.h"

using namespace portvue;

int main(int argc, char** argv) {
    const usage::ProgramUsage& cli = usage::playerUsage();
    if (const std::optional<int> answered = usage::answerHelpOrVersion(cli, argc, argv)) return *answered;
    QApplication app(argc, argv);
    QGuiApplication::setApplicationDisplayName(QString());
    QCoreApplication::setApplicationName(QStringLiteral("portvue"));
    QGuiApplication::setWindowIcon(applicationWindowIcon());

    QString folder;
    int language = -1;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--lang") && i + 1 < args.size()) {
            const QStringList codes = {"de", "en", "fr", "nl"};
            language = int(codes.indexOf(args[++i]));
            if (language < 0)
                return usage::commandLineError(cli, QStringLiteral("unknown language %1").arg(args[i]));
        } else if (args[i].startsWith(QLatin1String("-"))) {
            return usage::commandLineError(cli, QStringLiteral("unknown option %1").arg(args[i]));
        } else {
            folder = QDir(args[i]).absolutePath() + QLatin1Char('/');
        }
    }
    if (folder.isEmpty() || language < 0) {
        try {
            TVideoConfig config;
            if (folder.isEmpty()) folder = config.firstPictpath();
            TSprachenTyp configured = lang_en;
            if (language < 0 && config.liesSprache(configured)) language = configured;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "portvue-player: %s\n", e.what());
            return 2;
        }
    }
    setCurrentLanguage(languageFromInt(language < 0 ? int(lang_en) : language));
    // The file choosers and message boxes in the player's language too, as in the tray program.
    useQtTranslations(currentLanguage());
    player::TplayerForm form(folder);
    // Without any picture folder the window offers to choose one; the choice becomes the
    // configuration's, as in the tray program.
    QObject::connect(&form, &player::TplayerForm::pictureRootChosen, [](const QString& chosen) {
        try {
            TVideoConfig config;
            config.schreibeFirstPictPath(chosen);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "portvue-player: %s\n", e.what());
        }
    });
    form.show();
    QObject::connect(&form, &QDialog::finished, &app, &QCoreApplication::quit);
    return app.exec();
}
