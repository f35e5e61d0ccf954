// What a desktop reads about Portvue: the menu entries and the autostart entry the program writes pass
// desktop-file-validate, the AppStream metadata passes appstreamcli (without the network), and the
// icons drawn at build time have their sizes.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/Autostart.h"
#include "support/TestSupport.h"

namespace {

struct Outcome {
    int status = -1;
    QString output;  // standard output and error together: the validators' findings
};

Outcome run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

QString desktopFile(const char* name) {
    return QStringLiteral(PORTVUE_DESKTOP_DIR "/") + QLatin1String(name);
}

}  // namespace

TEST(DesktopFiles, MenuAndAutostartEntriesAreValid) {
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed (scripts/install-deps.sh)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList entries = {desktopFile("portvue.desktop"), desktopFile("portvue-player.desktop")};
    // The autostart entry as the program writes it, for a plain path and for one that needs quoting.
    for (const QString& executable :
         {QStringLiteral("/usr/bin/portvue"), QStringLiteral("/opt/Port vue/$bin/portvue")}) {
        const QString file = dir.filePath(QStringLiteral("autostart-%1.desktop").arg(entries.size()));
        ASSERT_TRUE(portvue::test::writeFileBytes(file, portvue::autostartDesktopEntry(executable)));
        entries << file;
    }
    for (const QString& entry : entries) {
        const Outcome r = run(validator, {entry});
        EXPECT_EQ(r.status, 0) << entry.toStdString();
        EXPECT_TRUE(r.output.isEmpty()) << r.output.toStdString();  // not even a hint
    }
}

TEST(DesktopFiles, AppStreamMetadataIsValidWithoutTheNetwork) {
    const QString appstreamcli = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    if (appstreamcli.isEmpty()) GTEST_SKIP() << "appstreamcli is not installed (scripts/install-deps.sh)";
    // --no-net: the screenshots' addresses are not fetched.
    const Outcome r = run(appstreamcli, {"validate", "--no-net", "--pedantic", "--explain",
                                         desktopFile("com.varnek.portvue.metainfo.xml")});
    EXPECT_EQ(r.status, 0) << r.output.toStdString();
    for (const QString& line : r.output.split(QLatin1Char('\n')))
        EXPECT_FALSE(QRegularExpression(QStringLiteral("^[EWIP]: ")).match(line).hasMatch())
            << r.output.toStdString();
}

TEST(DesktopFiles, IconsAreDrawnAtEverySize) {
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString file = QStringLiteral(PORTVUE_ICON_DIR "/%1x%1/apps/portvue.png").arg(size);
        const QImage icon(file);
        ASSERT_FALSE(icon.isNull()) << file.toStdString();
        EXPECT_EQ(icon.size(), QSize(size, size));
        // Drawn, not blank: the middle is the opaque face of the door station, the corner transparent.
        EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 2)), 255) << size;
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << size;
    }
}
