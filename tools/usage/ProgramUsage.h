#pragma once
// What each program says about its command line, written once. `--help` prints it, the command-line
// parsers of portvue-relay and portvue-sim are built from its option table, and the manual pages are
// made from it at build time (portvue-manpages), so the help, the parser and the manual page cannot
// drift apart. The texts are English, like the manual pages.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QCommandLineParser;

namespace portvue::usage {

// One entry of a two-column list: a command, an exit status, a variable, a file.
struct Entry {
    QString term = {};  // "info FILE...", "2", "PORTVUE_NET_INTERFACES", "~/.config/portvue/registry.reg"
    QString text = {};
};

struct Option {
    QStringList names = {};     // {"h", "help"}: one letter gives -h, longer names --help
    QString value = {};         // the value's name ("PORT"); empty for a switch
    QString text = {};          // what it does, with its default in words where it has one
    QString defaultValue = {};  // handed to the parser; empty for none
};

struct Example {
    QString command = {};
    QString text = {};  // what it does, one or two sentences
};

// A section of the manual page of its own (the relay's network traffic, the simulator's commands).
struct Section {
    QString title = {};  // upper case, as manual pages spell section titles
    QStringList paragraphs = {};
    QList<Entry> entries = {};  // a list after the paragraphs, may be empty
};

struct ProgramUsage {
    QString name = {};
    QString summary = {};          // the NAME line: lower case, no full stop
    QStringList synopsis = {};     // each a way to call it, without the program name
    QStringList description = {};  // paragraphs
    QList<Entry> commands = {};
    QList<Option> options = {};
    QList<Entry> exitStatus = {};
    QList<Entry> environment = {};
    QList<Entry> files = {};
    QList<Example> examples = {};
    QList<Section> sections = {};  // after EXAMPLES in the manual page, not in --help
    QStringList seeAlso = {};      // "portvue-vvd(1)"
};

// The five programs: portvue, portvue-player, portvue-vvd, portvue-relay, portvue-sim.
const ProgramUsage& portvueUsage();
const ProgramUsage& playerUsage();
const ProgramUsage& vvdUsage();
const ProgramUsage& relayUsage();
const ProgramUsage& simUsage();
QList<const ProgramUsage*> allPrograms();

// The `--help` text: usage lines, description, commands, options, exit status, where the rest is.
QString helpText(const ProgramUsage& u);
// The usage lines alone ("usage: NAME ..."), and a pointer to --help, for a command line not
// understood.
QString usageText(const ProgramUsage& u);
// "NAME VERSION".
QString versionText(const ProgramUsage& u);
// The manual page (section 1) in man(7) markup.
QString manPage(const ProgramUsage& u, const QString& version, const QString& date);

// For a program's main() before anything else runs (no display, no configuration needed): when
// the arguments ask for --help (or -h) or --version, prints that to standard output and gives the
// exit status 0; otherwise nothing. Arguments after "--" are not looked at.
std::optional<int> answerHelpOrVersion(const ProgramUsage& u, int argc, char** argv);

// Prints usageText() to standard error with an optional reason line before it; gives exit status 2.
int commandLineError(const ProgramUsage& u, const QString& reason = {});

// Adds the usage's options (all but help and version) to a parser.
void addOptions(QCommandLineParser& parser, const ProgramUsage& u);

// An option's value as a whole number in [low, high] (a port, an interval), or nothing.
std::optional<unsigned> wholeNumber(const QString& text, unsigned low, unsigned high);

}  // namespace portvue::usage
