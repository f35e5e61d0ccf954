// The command-line descriptions: each program prints its own with --help, refuses what it does not
// know with the documented status, and its manual page, as groff renders it, lists the same options
// and exit statuses.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "tools/usage/ProgramUsage.h"

using namespace portvue::usage;

namespace {

// Field status stays -1 when the process did not exit normally, so a crash can never pass as exit
// status 0 or 2.
struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

// Starts the program, sends input if there is any, then closes standard input so a reader such as
// groff sees its end. Waits at most 30 seconds and collects both outputs as UTF-8. An abnormal
// exit reports status -1.
Outcome run(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(program, args);
    if (!input.isEmpty()) p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// Pairs a usage description with the path of the built program, which comes from a
// PORTVUE_PROGRAM_ definition given to the build.
struct Program {
    const ProgramUsage& usage;
    const char* file;
};

// Five programs. The first test compares this count with allPrograms(), so a program added there
// but not here fails.
QList<Program> programs() {
    return {{portvueUsage(), PORTVUE_PROGRAM_portvue},
            {playerUsage(), PORTVUE_PROGRAM_player},
            {vvdUsage(), PORTVUE_PROGRAM_vvd},
            {relayUsage(), PORTVUE_PROGRAM_relay},
            {simUsage(), PORTVUE_PROGRAM_sim}};
}

// A manual page as a reader sees it: plain text, the way groff lays it out for a terminal. A plain
// "-" is drawn as a typographic hyphen (as Debian's man.local suggests for checking pages), so an
// option or a name that would not survive copying into a terminal shows up.
Outcome renderManPage(QByteArray page) {
    // Finds the line after the first "\n.TH " and inserts the .char request there. For "x\n.TH A
    // 1\nB", ".TH " starts at 1, the next newline is at 9, and the request goes in at 10, before
    // "B".
    const qsizetype afterTitle = page.indexOf('\n', page.indexOf("\n.TH ") + 1) + 1;  // .TH resets it
    page.insert(afterTitle, ".char - \\[u2010]\n");
    // -ww turns on all warnings, which the tests require to be empty. -Tutf8 with -P-cbou gives
    // plain characters, with no bold, overstriking or underlining to search around.
    return run(QStringLiteral("groff"), {"-man", "-ww", "-Tutf8", "-P-cbou"}, page);
}

bool haveGroff() {
    return !QStandardPaths::findExecutable(QStringLiteral("groff")).isEmpty();
}

}  // namespace

// Exit status is 0 for --help and --version, and 2 for an unknown option.
TEST(ProgramUsage, EveryProgramPrintsItsDescriptionAndRefusesWhatItDoesNotKnow) {
    ASSERT_EQ(allPrograms().size(), programs().size());
    for (const Program& p : programs()) {
        SCOPED_TRACE(p.usage.name.toStdString());
        const Outcome help = run(QString::fromLocal8Bit(p.file), {"--help"});
        EXPECT_EQ(help.status, 0) << help.err.toStdString();
        EXPECT_EQ(help.out, helpText(p.usage));
        // -h must print the same text; its status is not checked.
        EXPECT_EQ(run(QString::fromLocal8Bit(p.file), {"-h"}).out, helpText(p.usage));

        const Outcome version = run(QString::fromLocal8Bit(p.file), {"--version"});
        EXPECT_EQ(version.status, 0);
        // String literal concatenation builds " <version>\n", so the expected line is the name, a
        // space, the version and a newline.
        EXPECT_EQ(version.out, p.usage.name + QStringLiteral(" " PORTVUE_VERSION "\n"));

        // Nothing is started, opened or written for a command line that is not understood.
        const Outcome wrong = run(QString::fromLocal8Bit(p.file), {"--no-such-option"});
        EXPECT_EQ(wrong.status, 2);
        EXPECT_TRUE(wrong.out.isEmpty()) << wrong.out.toStdString();
        // Standard error may begin with a message, but it must end with the usage text.
        EXPECT_TRUE(wrong.err.endsWith(usageText(p.usage))) << wrong.err.toStdString();
    }
}

// Each bad value must give status 2 and the quoted message on standard error. Ports 0 and 65536
// fall just outside 1..65535.
TEST(ProgramUsage, BadValuesAreRefusedBeforeAnythingIsOpened) {
    const struct {
        const char* program;
        QStringList args;
        const char* says;
    } cases[] = {
        {PORTVUE_PROGRAM_relay, {"--port", "0"}, "bad --port"},
        {PORTVUE_PROGRAM_relay, {"--port", "65536"}, "bad --port"},
        {PORTVUE_PROGRAM_relay, {"--search-interval", "soon"}, "bad interval"},
        {PORTVUE_PROGRAM_relay, {"--udp", "IDP"}, "bad --udp IDP"},
        {PORTVUE_PROGRAM_relay, {"--udp", "IDP:0"}, "bad --udp IDP:0"},
        {PORTVUE_PROGRAM_relay, {"stray"}, "unexpected argument stray"},
        {PORTVUE_PROGRAM_sim, {"--door-port", "x"}, "bad port"},
        {PORTVUE_PROGRAM_player, {"--lang", "xx"}, "unknown language xx"},
    };
    for (const auto& c : cases) {
        const Outcome r = run(QString::fromLocal8Bit(c.program), c.args);
        EXPECT_EQ(r.status, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
    }
}

TEST(ProgramUsage, ManualPagesListTheOptionsAndExitStatusesOfTheHelp) {
    if (!haveGroff()) GTEST_SKIP() << "groff is not installed";
    for (const Program& p : programs()) {
        SCOPED_TRACE(p.usage.name.toStdString());
        // The page is read from PORTVUE_MANPAGE_DIR as <name>.1.
        QFile file(QStringLiteral(PORTVUE_MANPAGE_DIR "/") + p.usage.name + QStringLiteral(".1"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const Outcome page = renderManPage(file.readAll());
        EXPECT_EQ(page.status, 0);
        EXPECT_TRUE(page.err.isEmpty()) << page.err.toStdString();  // groff's warnings
        const QString text = page.out;
        // A plain "-" is drawn as U+2010 here, so the ASCII hyphen this line requires must be
        // written some other way in the page. Groff indents the NAME line by seven spaces.
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\n       %1 +- +").arg(p.usage.name))))
            << "NAME line";
        // Options as they are typed: a hyphen that groff turned into a typographic one would fail here.
        const QString options =
            text.section(QStringLiteral("\nOPTIONS\n"), 1).section(QStringLiteral("\nEXIT"), 0, 0);
        // Help lines that start with "-" once trimmed are option lines. The term is the text
        // before the first double space, so "--port N  listen" gives "--port N". The term must
        // appear between OPTIONS and EXIT.
        for (const QString& line : helpText(p.usage).split(QLatin1Char('\n'))) {
            const QString trimmed = line.trimmed();
            if (!trimmed.startsWith(QLatin1Char('-'))) continue;
            const QString term = trimmed.section(QStringLiteral("  "), 0, 0);
            EXPECT_TRUE(options.contains(term)) << term.toStdString();
        }
        // Each exit status term must appear, indented by seven spaces, somewhere after the EXIT
        // STATUS heading.
        for (const Entry& e : p.usage.exitStatus)
            EXPECT_TRUE(text.section(QStringLiteral("\nEXIT STATUS\n"), 1)
                            .contains(QStringLiteral("       ") + e.term))
                << e.term.toStdString();
    }
}

// Leading "." or "'", backslashes, font escapes, hyphens and non-ASCII letters must all come out
// literally. manPage therefore has to escape each one, and a missed escape shows as a groff
// warning or as altered text.
TEST(ProgramUsage, TextThatMeansSomethingToTroffComesOutAsWritten) {
    if (!haveGroff()) GTEST_SKIP() << "groff is not installed";
    ProgramUsage u;
    u.name = QStringLiteral("portvue-test");
    u.summary = QStringLiteral("a test");
    u.synopsis = {QStringLiteral("[--path DIR]")};
    u.description = {QStringLiteral(".SH starts like a request"), QStringLiteral("'also like a request"),
                     QStringLiteral("a back\\slash, a door-station and T\u00fcr S\u00fcd")};
    u.options = {{{QStringLiteral("path")}, QStringLiteral("DIR"), QStringLiteral("\\fBnot bold\\fR")}};
    u.examples = {{QStringLiteral("portvue-test --path /tmp/a-b"), QStringLiteral("An example.")}};
    const Outcome page =
        renderManPage(manPage(u, QStringLiteral("1.0"), QStringLiteral("2024-01-02")).toUtf8());
    EXPECT_TRUE(page.err.isEmpty()) << page.err.toStdString();
    // "--path DIR" must appear with ASCII hyphens, although a plain "-" in the source is drawn as
    // U+2010.
    for (const char* expected :
         {".SH starts like a request", "'also like a request", "a back\\slash", "T\u00fcr S\u00fcd",
          "--path DIR", "\\fBnot bold\\fR", "portvue-test --path /tmp/a-b"})
        EXPECT_TRUE(page.out.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                    << page.out.toStdString();
}
