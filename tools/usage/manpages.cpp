// portvue-manpages OUTDIR VERSION DATE: writes the manual page of every program (NAME.1) into OUTDIR,
// from the same usage descriptions the programs print with --help. Run by the build.

#include <QDir>
#include <QFile>
#include <cstdio>

#include "ProgramUsage.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: portvue-manpages OUTDIR VERSION DATE\n", stderr);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "portvue-manpages: cannot create %s\n", argv[1]);
        return 1;
    }
    for (const portvue::usage::ProgramUsage* u : portvue::usage::allPrograms()) {
        QFile f(dir + QLatin1Char('/') + u->name + QStringLiteral(".1"));
        const QByteArray page =
            portvue::usage::manPage(*u, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]))
                .toUtf8();
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(page) != page.size()) {
            std::fprintf(stderr, "portvue-manpages: cannot write %s\n", qPrintable(f.fileName()));
            return 1;
        }
    }
    return 0;
}
