/*
 * Renders a ProgramUsage description three ways: plain --help and usage text wrapped to 79
 * columns, a section-1 manual page in man(7) markup, and options for a QCommandLineParser. fill
 * and listLines lay out the two-column lists of the help text; the roff helpers escape text and
 * choose fonts, with roffEscape always applied before hyphens are turned into minus signs.
 * answerHelpOrVersion runs on the raw arguments before any application object exists, while
 * commandLineError and wholeNumber serve the parsing that follows.
 */
#include "ProgramUsage.h"

#include <QCommandLineParser>
#include <cstdio>
#include <cstring>

namespace portvue::usage {

namespace {

constexpr int kWidth = 79;       // help lines end before the 80th column
constexpr int kTermColumn = 28;  // where the explanation of an option or command begins

// Words of `text` filled into lines of at most `width` characters; the first line starts after
// `firstUsed` characters, every other one after `indent` spaces.
QString fill(const QString& text, int firstUsed, int indent, int width = kWidth) {
    // Greedy wrap: a word goes onto the current line if that line stays within width, otherwise
    // onto a new line indented by indent. With firstUsed 28 and width 32, "aa bbb" puts "aa" on
    // the first line (used 30), then 30+1+3=34 > 32 sends "bbb" to the next line.
    QString out;
    int used = firstUsed;
    bool lineHasWord = false;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Only a line that already holds a word is broken, so an over-long word stays where it is
        // rather than leaving an empty line behind; the same holds when firstUsed is already past
        // width.
        if (lineHasWord && used + 1 + word.size() > width) {
            out += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            used = indent;
            lineHasWord = false;
        }
        if (lineHasWord) {
            out += QLatin1Char(' ');
            ++used;
        }
        out += word;
        used += int(word.size());
        lineHasWord = true;
    }
    return out;
}

// {"h","help"} gives "-h, --help"; {"port"} with value "PORT" gives "    --port PORT".
QString optionTerm(const Option& o) {
    QStringList names;
    for (const QString& n : o.names)
        names << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
    QString term = names.join(QStringLiteral(", "));
    if (!o.value.isEmpty()) term += QLatin1Char(' ') + o.value;
    // Long-only options line up with the long names of those that also have a letter.
    if (o.names.first().size() > 1) term.prepend(QStringLiteral("    "));
    return term;
}

QString listLines(const QList<Entry>& entries, int column = kTermColumn) {
    QString out;
    for (const Entry& e : entries) {
        QString line = QStringLiteral("  ") + e.term;
        if (line.size() + 2 > column) {
            line += QLatin1Char('\n') + QString(column, QLatin1Char(' '));
        } else {
            line += QString(column - line.size(), QLatin1Char(' '));
        }
        // firstUsed equals column, so the text's continuation lines are indented to the same
        // column as its first line.
        out += line + fill(e.text, column, column) + QLatin1Char('\n');
    }
    return out;
}

// ---- man(7) markup ----

// Characters that mean something to troff, and everything beyond ASCII, as escapes.
QString roffEscape(const QString& text) {
    // A backslash becomes \e, and anything above 0x7e becomes a four-digit upper-case hex escape
    // per UTF-16 unit: U+00E9 gives \[u00E9].
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\e");
        else if (c.unicode() > 0x7e)
            out += QStringLiteral("\\[u") +
                   QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')) +
                   QLatin1Char(']');
        else
            out += c;
    }
    return out;
}

// A hyphen that is part of something to type (an option, a program or file name) must stay a
// minus sign; one inside an English word is a hyphen.
QString roffWordHyphens(const QString& word) {
    // A word holding any of these, a leading hyphen or a double hyphen counts as typed:
    // "portvue-sim" becomes "portvue\-sim" and "--demo" becomes "\-\-demo", but "built-in" stays
    // as it is.
    static const QString typed[] = {QStringLiteral("portvue"), QStringLiteral("/"), QStringLiteral("."),
                                    QStringLiteral("_"), QStringLiteral("=")};
    bool isTyped = word.startsWith(QLatin1Char('-')) || word.contains(QStringLiteral("--"));
    for (const QString& t : typed) isTyped = isTyped || word.contains(t);
    QString w = word;
    if (isTyped) w.replace(QLatin1Char('-'), QStringLiteral("\\-"));
    return w;
}

// A line of running text: escaped, typed hyphens as minus signs, never starting a request.
QString roffProse(const QString& text) {
    QStringList words = roffEscape(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString& w : words) w = roffWordHyphens(w);
    QString line = words.join(QLatin1Char(' '));
    // troff reads a line starting with "." or "'" as a request; the zero-width \& in front keeps
    // it as text.
    if (line.startsWith(QLatin1Char('.')) || line.startsWith(QLatin1Char('\'')))
        line.prepend(QStringLiteral("\\&"));
    return line;
}

// Text to type, literally: every hyphen a minus sign.
QString roffLiteral(const QString& text) {
    QString s = roffEscape(text);
    s.replace(QLatin1Char('-'), QStringLiteral("\\-"));
    return s;
}

// FILE, OUT.avi, KIND:PORT, N: names standing for what the user fills in.
bool isPlaceholder(QString piece) {
    // "FILE...", "OUT.avi" (stem "OUT"), "KIND:PORT" and "N" count as placeholders; "--demo" fails
    // on the hyphen, and "8080" fails because it has no capital letter.
    if (piece.endsWith(QLatin1String("..."))) piece.chop(3);
    const QString stem = piece.section(QLatin1Char('.'), 0, 0);
    bool upper = false;
    for (const QChar c : stem) {
        if (c.isUpper())
            upper = true;
        else if (!c.isDigit() && c != QLatin1Char('_') && c != QLatin1Char(':'))
            return false;
    }
    return upper;
}

// A command line in the manual's fonts: literal words bold, placeholders italic, brackets roman.
QString roffCommandLine(const QString& text) {
    // The characters " []|{}" split pieces and stay in roman type: "[--scenario FILE]" gives "[",
    // a bold "\-\-scenario", a blank, an italic "FILE" and "]".
    QString out;
    QString piece;
    auto flush = [&] {
        if (piece.isEmpty()) return;
        out += (isPlaceholder(piece) ? QStringLiteral("\\fI") : QStringLiteral("\\fB")) + roffLiteral(piece) +
               QStringLiteral("\\fR");
        piece.clear();
    };
    for (const QChar c : text) {
        if (QStringLiteral(" []|{}").contains(c)) {
            flush();
            out += c;
        } else {
            piece += c;
        }
    }
    flush();
    return out;
}

QString roffOption(const Option& o) {
    QStringList names;
    for (const QString& n : o.names)
        names << QStringLiteral("\\fB") +
                     roffLiteral((n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n) +
                     QStringLiteral("\\fR");
    QString term = names.join(QStringLiteral(", "));
    if (!o.value.isEmpty()) term += QStringLiteral(" \\fI") + roffLiteral(o.value) + QStringLiteral("\\fR");
    return term;
}

// An empty font lays the term out as a command line (commands, section entries); otherwise the
// whole term is set literally in that font.
QString roffEntries(const QList<Entry>& entries, const QString& font) {
    QString out;
    for (const Entry& e : entries) {
        out += QStringLiteral(".TP\n");
        if (font.isEmpty())
            out += roffCommandLine(e.term);
        else
            out += font + roffLiteral(e.term) + QStringLiteral("\\fR");
        out += QLatin1Char('\n') + roffProse(e.text) + QLatin1Char('\n');
    }
    return out;
}

QString roffParagraphs(const QStringList& paragraphs) {
    QString out;
    for (const QString& p : paragraphs) out += QStringLiteral(".PP\n") + roffProse(p) + QLatin1Char('\n');
    return out;
}

// These two are left out of the parser, since answerHelpOrVersion has already dealt with them.
bool isHelpOrVersion(const Option& o) {
    return o.names.contains(QStringLiteral("help")) || o.names.contains(QStringLiteral("version"));
}

}  // namespace

// Later synopsis lines are indented seven blanks, the width of "usage: ", so every program name
// lines up.
QString usageText(const ProgramUsage& u) {
    QString out;
    for (qsizetype i = 0; i < u.synopsis.size(); ++i)
        out += (i == 0 ? QStringLiteral("usage: ") : QStringLiteral("       ")) + u.name + QLatin1Char(' ') +
               u.synopsis[i] + QLatin1Char('\n');
    return out + QStringLiteral("Try '%1 --help' for more information.\n").arg(u.name);
}

QString helpText(const ProgramUsage& u) {
    QString out;
    for (qsizetype i = 0; i < u.synopsis.size(); ++i)
        out += (i == 0 ? QStringLiteral("usage: ") : QStringLiteral("       ")) + u.name + QLatin1Char(' ') +
               u.synopsis[i] + QLatin1Char('\n');
    for (const QString& p : u.description) out += QLatin1Char('\n') + fill(p, 0, 0) + QLatin1Char('\n');
    if (!u.commands.isEmpty()) out += QStringLiteral("\nCommands:\n") + listLines(u.commands);
    if (!u.options.isEmpty()) {
        QList<Entry> options;
        for (const Option& o : u.options) options.append({optionTerm(o), o.text});
        out += QStringLiteral("\nOptions:\n") + listLines(options);
    }
    // Column 6 instead of 28, since exit-status terms are short numbers.
    if (!u.exitStatus.isEmpty()) out += QStringLiteral("\nExit status:\n") + listLines(u.exitStatus, 6);
    out += QStringLiteral("\nEnvironment, files and examples: man %1\n").arg(u.name);
    return out;
}

QString versionText(const ProgramUsage& u) {
    // PORTVUE_VERSION has to be a string literal, because it is joined to " " at compile time.
    return u.name + QStringLiteral(" " PORTVUE_VERSION "\n");
}

QString manPage(const ProgramUsage& u, const QString& version, const QString& date) {
    QString out;
    out += QStringLiteral(".\\\" Made by portvue-manpages from the program's own usage description\n");
    out += QStringLiteral(".\\\" (tools/usage); change it there, never here.\n");
    out += QStringLiteral(".TH %1 1 \"%2\" \"Portvue %3\" \"Portvue\"\n")
               .arg(roffLiteral(u.name.toUpper()), roffEscape(date), roffEscape(version));
    out += QStringLiteral(".SH NAME\n") + roffLiteral(u.name) + QStringLiteral(" \\- ") +
           roffProse(u.summary) + QLatin1Char('\n');
    out += QStringLiteral(".SH SYNOPSIS\n");
    // .br keeps each synopsis form on a line of its own instead of letting troff run them
    // together.
    for (qsizetype i = 0; i < u.synopsis.size(); ++i) {
        if (i > 0) out += QStringLiteral(".br\n");
        out += QStringLiteral("\\fB") + roffLiteral(u.name) + QStringLiteral("\\fR ") +
               roffCommandLine(u.synopsis[i]) + QLatin1Char('\n');
    }
    out += QStringLiteral(".SH DESCRIPTION\n") + roffParagraphs(u.description);
    if (!u.commands.isEmpty()) out += QStringLiteral(".SH COMMANDS\n") + roffEntries(u.commands, {});
    if (!u.options.isEmpty()) {
        out += QStringLiteral(".SH OPTIONS\n");
        for (const Option& o : u.options)
            out += QStringLiteral(".TP\n") + roffOption(o) + QLatin1Char('\n') + roffProse(o.text) +
                   QLatin1Char('\n');
    }
    if (!u.exitStatus.isEmpty())
        out += QStringLiteral(".SH \"EXIT STATUS\"\n") + roffEntries(u.exitStatus, QStringLiteral("\\fB"));
    if (!u.environment.isEmpty())
        out += QStringLiteral(".SH ENVIRONMENT\n") + roffEntries(u.environment, QStringLiteral("\\fB"));
    if (!u.files.isEmpty())
        out += QStringLiteral(".SH FILES\n") + roffEntries(u.files, QStringLiteral("\\fI"));
    if (!u.examples.isEmpty()) {
        out += QStringLiteral(".SH EXAMPLES\n");
        for (const Example& e : u.examples)
            out += QStringLiteral(".PP\n") + roffProse(e.text) + QStringLiteral("\n.PP\n.RS 4\n.nf\n\\fB") +
                   roffLiteral(e.command) + QStringLiteral("\\fR\n.fi\n.RE\n");
    }
    for (const Section& s : u.sections) {
        out += QStringLiteral(".SH \"%1\"\n").arg(roffEscape(s.title)) + roffParagraphs(s.paragraphs);
        out += roffEntries(s.entries, {});
    }
    if (!u.seeAlso.isEmpty()) {
        out += QStringLiteral(".SH \"SEE ALSO\"\n");
        QStringList refs;
        for (const QString& ref : u.seeAlso) {
            // "portvue-vvd(1)" gives ".BR portvue\-vvd (1)": the name in bold, the section in
            // roman, with no space between them in the output.
            const qsizetype paren = ref.indexOf(QLatin1Char('('));
            refs << QStringLiteral(".BR %1 %2").arg(roffLiteral(ref.left(paren)), ref.mid(paren));
        }
        // Each reference but the last gets a trailing comma.
        for (qsizetype i = 0; i + 1 < refs.size(); ++i) refs[i] += QLatin1Char(',');
        out += refs.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    return out;
}

std::optional<int> answerHelpOrVersion(const ProgramUsage& u, int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // Arguments after "--" are never taken as --help or --version.
        if (std::strcmp(argv[i], "--") == 0) break;
        // Only exact arguments count; "--help=x" or "-hv" are left to the parser.
        const bool help = std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
        if (help || std::strcmp(argv[i], "--version") == 0) {
            std::fputs((help ? helpText(u) : versionText(u)).toLocal8Bit().constData(), stdout);
            std::fflush(stdout);
            return 0;
        }
    }
    return std::nullopt;
}

int commandLineError(const ProgramUsage& u, const QString& reason) {
    // With an empty reason only the usage lines are printed; the status is 2 in either case.
    if (!reason.isEmpty()) std::fprintf(stderr, "%s: %s\n", qPrintable(u.name), qPrintable(reason));
    std::fputs(usageText(u).toLocal8Bit().constData(), stderr);
    return 2;
}

void addOptions(QCommandLineParser& parser, const ProgramUsage& u) {
    for (const Option& o : u.options)
        if (!isHelpOrVersion(o)) parser.addOption({o.names, o.text, o.value, o.defaultValue});
}

std::optional<unsigned> wholeNumber(const QString& text, unsigned low, unsigned high) {
    bool ok = false;
    // Empty or non-numeric text fails here; a number outside the range fails the bounds check,
    // e.g. "0" with low 1.
    const unsigned n = text.toUInt(&ok);
    if (!ok || n < low || n > high) return std::nullopt;
    return n;
}

}  // namespace portvue::usage
