/*
 * Keeps a tree of keys and values for the current user in a .reg text file, read once when its
 * store is first needed and written out whole after each change. parseRegFile turns the file's
 * bytes into keys with values and deletions; RegistryStore applies them to a tree of Node objects
 * under one HKEY_CURRENT_USER hive and serializes the tree back as UTF-16LE. Stores are cached per
 * absolute path, so every Registry on one file shares one tree and one mutex. A Registry keeps an
 * open key path that its value reads and writes go through, and a Batch defers saving until the
 * outermost batch ends. A damaged file is renamed aside, or, when that fails, the store turns
 * read-only, and a notice waits for takeBrokenFileNotice.
 */
#include "platform/Registry.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>

#include "platform/Logging.h"
#include "platform/ProcessState.h"

namespace portvue {

namespace {

// The only hive made on load; a file's keys under HKCU are folded into it.
const QString kHive = QStringLiteral("HKEY_CURRENT_USER");

// Key and value names match without regard to case everywhere in the tree, so "Foo" and "FOO" are
// one key or one value.
bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Registry order of subkeys: case-insensitive text order, written case as the tie-break.
bool keyLess(const QString& a, const QString& b) {
    // E.g. "abc" sorts before "ABD" by the case-insensitive compare; "ABC" and "abc" compare equal
    // there and the case-sensitive < decides, putting "ABC" first.
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

// One key: it owns its subkeys through unique_ptr, so removing a child frees its whole subtree;
// values keep the order they were first set.
struct Node {
    QString name;
    QList<RegValue> values;
    std::vector<std::unique_ptr<Node>> children;  // kept in keyLess order

    // Linear search by case-insensitive name; the sorted order serves the written file, not
    // lookups.
    Node* child(const QString& n) const {
        for (const auto& c : children)
            if (sameName(c->name, n)) return c.get();
        return nullptr;
    }
    // Returns an existing child of that name with its stored case, or inserts a new one at its
    // keyLess position, which keeps children sorted without re-sorting.
    Node* addChild(const QString& n) {
        if (Node* c = child(n)) return c;
        auto node = std::make_unique<Node>();
        node->name = n;
        auto pos = std::lower_bound(
            children.begin(), children.end(), n,
            [](const std::unique_ptr<Node>& c, const QString& k) { return keyLess(c->name, k); });
        // Taken before the move; it stays valid because the Node lives on the heap even when the
        // vector reallocates.
        Node* raw = node.get();
        children.insert(pos, std::move(node));
        return raw;
    }
    // Erasing the unique_ptr destroys the child and every key beneath it.
    bool removeChild(const QString& n) {
        for (auto it = children.begin(); it != children.end(); ++it)
            if (sameName((*it)->name, n)) {
                children.erase(it);
                return true;
            }
        return false;
    }
    RegValue* findValue(const QString& n) {
        for (RegValue& v : values)
            if (sameName(v.name, n)) return &v;
        return nullptr;
    }
    // Replacing keeps the name as first written: writing "Volume" over "volume" changes type and
    // data but not the stored case.
    void setValue(const RegValue& v) {
        if (RegValue* existing = findValue(v.name)) {
            const QString keptName = existing->name;
            *existing = v;
            existing->name = keptName;
        } else {
            // New values go at the end, the order serialize writes them in.
            values.append(v);
        }
    }
    bool removeValue(const QString& n) {
        for (qsizetype i = 0; i < values.size(); ++i)
            if (sameName(values[i].name, n)) {
                values.removeAt(i);
                return true;
            }
        return false;
    }
};

QStringList splitPath(const QString& path) {
    QStringList parts;
    for (const QString& p : path.split(QLatin1Char('\\'), Qt::SkipEmptyParts))
        if (!p.trimmed().isEmpty()) parts.append(p);
    return parts;
}

// ---------- .reg text format ----------

QString decodeRegBytes(const QByteArray& bytes) {
    // A byte-order mark picks the decoding (FF FE little-endian UTF-16, FE FF big-endian, EF BB BF
    // UTF-8) and is itself dropped.
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder d(QStringConverter::Utf16LE);
        return d(bytes.mid(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder d(QStringConverter::Utf16BE);
        return d(bytes.mid(2));
    }
    QByteArray b = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    // Without a UTF-16 mark the bytes are tried as UTF-8; any invalid sequence makes the whole
    // file be read as Latin-1 instead.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString s = utf8(b);
    if (utf8.hasError()) return QString::fromLatin1(b);  // REGEDIT4 files are in the ANSI code page
    return s;
}

// Parses a quoted text starting at s[pos] == '"'. On success pos points after the closing quote.
bool parseQuoted(const QString& s, qsizetype& pos, QString& out) {
    // A backslash takes the next character literally, so a backslash-quote gives one quote; no
    // other escapes exist. Ending before the closing quote, or right after a backslash, fails.
    if (pos >= s.size() || s[pos] != QLatin1Char('"')) return false;
    ++pos;
    out.clear();
    while (pos < s.size()) {
        const QChar c = s[pos++];
        if (c == QLatin1Char('"')) return true;
        if (c == QLatin1Char('\\')) {
            if (pos >= s.size()) return false;
            out.append(s[pos++]);
        } else {
            out.append(c);
        }
    }
    return false;
}

// "hex(1):" is a text and "hex(4):" a 32-bit number in regedit's notation; both are read as such
// (Portvue itself writes texts with line breaks as hex(1) so that every value stays on one line).
// Every other hex form is kept as it was written.
void interpretHex(RegValue& v) {
    // kind is the text before the first colon in lower case, e.g. "hex(4)" for
    // "hex(4):2a,00,00,00"; parseRegFile has already found the colon and checked every byte.
    const qsizetype colon = v.text.indexOf(QLatin1Char(':'));
    const QString kind = v.text.left(colon).toLower();
    if (kind != QLatin1String("hex(1)") && kind != QLatin1String("hex(4)")) return;
    QByteArray bytes;
    for (const QString& b : v.text.mid(colon + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        bytes.append(char(b.trimmed().toUInt(nullptr, 16)));
    // Little-endian: the bytes 2a,00,00,00 give the dword 42; any count other than four leaves the
    // value Raw.
    if (kind == QLatin1String("hex(4)")) {
        if (bytes.size() != 4) return;
        v.type = RegValueType::Dword;
        v.dword = quint32(quint8(bytes[0])) | quint32(quint8(bytes[1])) << 8 |
                  quint32(quint8(bytes[2])) << 16 | quint32(quint8(bytes[3])) << 24;
        v.text.clear();
        return;
    }
    // hex(1) holds UTF-16LE pairs: an odd byte count stays Raw, and 41,00,00,00 gives "A" once the
    // trailing zero is chopped below.
    if (bytes.size() % 2) return;
    QString s;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        s.append(QChar(quint8(bytes[i]) | quint8(bytes[i + 1]) << 8));
    while (s.endsWith(QChar(0))) s.chop(1);
    v.type = RegValueType::String;
    v.text = s;
}

// Any character below 0x20, such as a line break, tab or NUL, makes serialize write the text
// through hexText instead of quoting it.
bool hasControlChars(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() < 0x20) return true;
    return false;
}

// Encodes the text plus a closing NUL as little-endian byte pairs: "A" and a line break give
// hex(1):41,00,0a,00,00,00, which interpretHex reads back unchanged.
QString hexText(const QString& s) {
    QStringList bytes;
    for (const QChar c : s + QChar(0)) {
        bytes << QStringLiteral("%1").arg(c.unicode() & 0xFF, 2, 16, QLatin1Char('0'))
              << QStringLiteral("%1").arg(c.unicode() >> 8, 2, 16, QLatin1Char('0'));
    }
    return QStringLiteral("hex(1):") + bytes.join(QLatin1Char(','));
}

// What regedit writes and what its header promises: UTF-16LE with a byte-order mark. (A file without
// one is read by Windows in the ANSI code page, which garbles every non-ASCII character.)
QByteArray regFileBytes(const QString& text) {
    QByteArray out;
    out.reserve(2 + text.size() * 2);
    // Each UTF-16 code unit follows low byte first after the FF FE mark, so the reserve of 2 plus
    // 2 per character is exact.
    out.append("\xFF\xFE", 2);
    for (const QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

// Temporary save files are named after the settings file, this infix and the saving process
// number, the pattern removeStaleTemporaries looks for.
const QString kTemporaryInfix = QStringLiteral(".tmp-");

// Lets a quoted value be followed by spaces only, so "a" x is refused rather than read as "a".
bool onlySpaceFrom(const QString& s, qsizetype pos) {
    for (; pos < s.size(); ++pos)
        if (!s[pos].isSpace()) return false;
    return true;
}

}  // namespace

// Escapes just backslash and double quote, the two characters parseQuoted treats specially, so
// parsing the result gives back the input: a"b becomes "a\"b".
QString quoteRegString(const QString& s) {
    QString out;
    out.reserve(s.size() + 2);
    out.append(QLatin1Char('"'));
    for (const QChar c : s) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"')) out.append(QLatin1Char('\\'));
        out.append(c);
    }
    out.append(QLatin1Char('"'));
    return out;
}

// Reads a whole file into its keys in file order; the first error ends parsing with no keys and a
// message naming the line.
RegFileParseResult parseRegFile(const QByteArray& bytes) {
    RegFileParseResult r;
    const QString text = decodeRegBytes(bytes);
    // A trailing carriage return is dropped, so CRLF and LF files parse alike.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r'))) l.chop(1);

    // Clearing keys means a failed result never carries part of a file; lineNo counts from 1.
    auto fail = [&](int lineNo, const QString& why) {
        r.ok = false;
        r.keys.clear();
        r.error = QStringLiteral("line %1: %2").arg(lineNo).arg(why);
        return r;
    };

    bool headerSeen = false;
    RegFileKey* current = nullptr;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int lineNo = int(i) + 1;
        QString line = lines[i].trimmed();
        // Blank lines and lines starting with ; are skipped everywhere, before the header too.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
        // The first other line must be one of the two headers, or parsing fails at that line.
        if (!headerSeen) {
            if (line == QLatin1String("Windows Registry Editor Version 5.00") ||
                line == QLatin1String("REGEDIT4")) {
                headerSeen = true;
                continue;
            }
            return fail(lineNo, QStringLiteral("missing 'Windows Registry Editor Version 5.00' header"));
        }
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']'))) return fail(lineNo, QStringLiteral("unterminated key"));
            QString path = line.mid(1, line.size() - 2);
            RegFileKey key;
            // A leading minus asks for the key's deletion; such a section takes no values, so
            // current becomes null and any value line after it fails as outside a key.
            if (path.startsWith(QLatin1Char('-'))) {
                key.deleteKey = true;
                path.remove(0, 1);
            }
            const QStringList parts = splitPath(path);
            if (parts.isEmpty()) return fail(lineNo, QStringLiteral("empty key name"));
            // Rebuilt from its parts, so doubled or trailing backslashes in the file disappear
            // from the path.
            key.path = parts.join(QLatin1Char('\\'));
            r.keys.append(key);
            // current is only used until the next section line, which appends a key and sets it
            // again, so it always points at the last key appended.
            current = key.deleteKey ? nullptr : &r.keys.last();
            continue;
        }
        if (!current) return fail(lineNo, QStringLiteral("value outside a key"));

        // Hex data may continue over several lines ending in a backslash.
        while (line.endsWith(QLatin1Char('\\')) && i + 1 < lines.size()) {
            // The backslash is dropped and the next line appended trimmed, so "hex:01," plus
            // backslash and then "02" read as "hex:01,02"; errors still name the first line.
            line.chop(1);
            line.append(lines[++i].trimmed());
        }

        RegValue v;
        qsizetype pos = 0;
        // @ stands for the default value, stored with an empty name, which serialize writes back
        // as @.
        if (line.startsWith(QLatin1Char('@'))) {
            pos = 1;
        } else if (!parseQuoted(line, pos, v.name)) {
            return fail(lineNo, QStringLiteral("bad value name"));
        }
        while (pos < line.size() && line[pos].isSpace()) ++pos;
        if (pos >= line.size() || line[pos] != QLatin1Char('='))
            return fail(lineNo, QStringLiteral("'=' expected"));
        ++pos;
        while (pos < line.size() && line[pos].isSpace()) ++pos;
        const QString data = line.mid(pos);
        if (data.startsWith(QLatin1Char('"'))) {
            qsizetype p = 0;
            if (!parseQuoted(data, p, v.text) || !onlySpaceFrom(data, p))
                return fail(lineNo, QStringLiteral("bad string value"));
            v.type = RegValueType::String;
        } else if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            const QString hex = data.mid(6).trimmed();
            bool ok = false;
            const qulonglong n = hex.toULongLong(&ok, 16);
            // Up to eight hex digits: dword:0000002a gives 42; an empty, longer or non-hex text
            // fails.
            if (!ok || hex.isEmpty() || hex.size() > 8 || n > 0xFFFFFFFFull)
                return fail(lineNo, QStringLiteral("bad dword value"));
            v.type = RegValueType::Dword;
            v.dword = quint32(n);
        } else if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
            const qsizetype colon = data.indexOf(QLatin1Char(':'));
            if (colon < 0) return fail(lineNo, QStringLiteral("bad hex value"));
            // Every byte of every hex form must be at most two hex digits, even for kinds
            // interpretHex keeps raw.
            for (const QString& byte : data.mid(colon + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                bool ok = false;
                const QString b = byte.trimmed();
                if (b.size() > 2 || b.toUInt(&ok, 16) > 0xFF || !ok)
                    return fail(lineNo, QStringLiteral("bad hex byte"));
            }
            // The hex text is kept as written; interpretHex turns only hex(1) and hex(4) into
            // String or Dword.
            v.type = RegValueType::Raw;
            v.text = data.trimmed();
            interpretHex(v);
        } else if (data.trimmed() == QLatin1String("-")) {
            current->deletedValues.append(v.name);
            continue;
        } else {
            return fail(lineNo, QStringLiteral("unknown value type"));
        }
        current->values.append(v);
    }
    // The loop ends without a header only when every line was blank or a comment: a file of
    // comments alone fails, an empty one gives no keys.
    if (!headerSeen && !text.trimmed().isEmpty()) return fail(1, QStringLiteral("missing header"));
    r.ok = true;
    return r;
}

// ---------- the shared store ----------

class RegistryStore {
  public:
    // Loading happens here, so each cached store reads its file once; callers hold mutex around
    // every other call, as Registry and Batch do.
    explicit RegistryStore(QString path) : m_path(std::move(path)) { load(); }

    QMutex mutex;

    // An empty path returns the hive itself.
    Node* find(const QStringList& path) {
        Node* n = m_hive;
        for (const QString& p : path) {
            n = n->child(p);
            if (!n) return nullptr;
        }
        return n;
    }
    // Creates each missing key along the path, reusing existing ones, and returns the last.
    Node* create(const QStringList& path) {
        Node* n = m_hive;
        for (const QString& p : path) n = n->addChild(p);
        return n;
    }
    bool remove(const QStringList& path) {
        // The hive cannot be removed: an empty path fails.
        if (path.isEmpty()) return false;
        Node* parent = find(path.mid(0, path.size() - 1));
        return parent && parent->removeChild(path.last());
    }

    // Writes the whole tree to disk atomically. False when it could not. Inside a batch the save is
    // only noted and happens when the batch ends.
    bool save() {
        // Inside a batch the result only reflects read-only state; endBatch does not pass on how
        // the deferred saveNow went.
        if (m_batchDepth > 0) {
            m_dirty = true;
            return !m_readOnly;
        }
        return saveNow();
    }
    void beginBatch() { ++m_batchDepth; }
    // Only the outermost end saves, and only when a save was asked for meanwhile; inner batches
    // just count down.
    void endBatch() {
        if (--m_batchDepth == 0 && m_dirty) {
            m_dirty = false;
            saveNow();
        }
    }
    QString path() const { return m_path; }

    // Hands out the pending notice once and clears it.
    static QString takeNotice() {
        QMutexLocker l(&noticeMutex());
        QString n = pendingNotice();
        pendingNotice().clear();
        return n;
    }

  private:
    void load();
    void serialize(const Node* n, const QString& path, QString& out) const;
    void removeStaleTemporaries() const;

    // Statics shared by all stores, so the notice survives the store that set it.
    static QMutex& noticeMutex() {
        static QMutex m;
        return m;
    }
    static QString& pendingNotice() {
        static QString n;
        return n;
    }

    QString m_path;
    Node m_top;               // holds the hives
    Node* m_hive = nullptr;   // HKEY_CURRENT_USER
    bool m_readOnly = false;  // a broken file that could not be set aside must never be overwritten
    // m_batchDepth counts open batches; m_dirty notes a save asked for while it was above zero.
    int m_batchDepth = 0;
    bool m_dirty = false;

    bool saveNow();
};

void RegistryStore::removeStaleTemporaries() const {
    // A save killed between writing its temporary file and renaming it leaves the file behind, with
    // every password of the settings in it. Only a process that is still alive can still rename its
    // own; the others are removed. Our own number belongs to an earlier process of the same number
    // (ours has not saved yet) and is overwritten by our first save.
    const QFileInfo info(m_path);
    // For registry.reg the pattern is registry.reg.tmp-* and the text after the prefix must be a
    // process number.
    const QString prefix = info.fileName() + kTemporaryInfix;
    const QDir dir = info.absoluteDir();
    for (const QString& name :
         dir.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System)) {
        bool ok = false;
        const qint64 pid = name.mid(prefix.size()).toLongLong(&ok);
        // Names whose suffix is not a positive number within pid_t, and our own, are skipped.
        if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max() || pid == ::getpid()) continue;
        // Signal 0 only probes: success or any error but ESRCH, such as EPERM for another user's
        // process, means the process may live, so its file stays.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        ::unlink(QFile::encodeName(dir.filePath(name)).constData());
    }
}

void RegistryStore::load() {
    // The hive exists even without a file, so find with an empty path never returns null.
    m_hive = m_top.addChild(kHive);
    removeStaleTemporaries();
    QFile f(m_path);
    // A missing file is an empty store; the first save creates it.
    if (!f.exists()) return;
    if (!f.open(QIODevice::ReadOnly)) {
        qCWarning(lcRegistry) << "cannot read" << m_path << f.errorString();
        // Read-only, so no save replaces settings that were never read.
        m_readOnly = true;
        return;
    }
    RegFileParseResult parsed;
    if (f.size() > kMaxRegFileBytes) {
        // No settings file of this program comes near this size; reading it would cost gigabytes.
        parsed.error = QStringLiteral("larger than %1 bytes").arg(kMaxRegFileBytes);
    } else {
        parsed = parseRegFile(f.readAll());
    }
    f.close();
    if (!parsed.ok) {
        // The aside name appends the local time in yyyyMMdd-HHmmss form.
        const QString aside = m_path + QStringLiteral(".broken-") +
                              QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        qCWarning(lcRegistry) << "settings file" << m_path << "is damaged (" << parsed.error << ")";
        // When that name is taken or the rename fails, the file stays and the store turns
        // read-only; the notice then names the damaged file itself instead of its copy.
        if (QFile::exists(aside) ||
            ::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(aside).constData()) != 0) {
            m_readOnly = true;
            QMutexLocker l(&noticeMutex());
            pendingNotice() = m_path;
        } else {
            QMutexLocker l(&noticeMutex());
            pendingNotice() = aside;
        }
        return;
    }
    for (const RegFileKey& k : parsed.keys) {
        QStringList parts = splitPath(k.path);
        if (parts.isEmpty()) continue;
        // HKCU is accepted as a short form of the hive name.
        if (sameName(parts.first(), QStringLiteral("HKCU"))) parts.first() = kHive;
        // A deletion walks existing keys only and creates none; a missing ancestor, or a path
        // naming only a hive, does nothing.
        if (k.deleteKey) {
            Node* parent = m_top.child(parts.first());
            for (qsizetype i = 1; parent && i + 1 < parts.size(); ++i) parent = parent->child(parts[i]);
            if (parent && parts.size() > 1) parent->removeChild(parts.last());
            continue;
        }
        // Sections apply in file order, values set before that section's deletions, so a later
        // section can overwrite or remove what an earlier one set.
        Node* n = &m_top;
        for (const QString& p : parts) n = n->addChild(p);
        for (const RegValue& v : k.values) n->setValue(v);
        for (const QString& d : k.deletedValues) n->removeValue(d);
    }
}

void RegistryStore::serialize(const Node* n, const QString& path, QString& out) const {
    // Keys with values, and empty leaf keys, get a section; pure intermediate keys are implied.
    if (!n->values.isEmpty() || n->children.empty()) {
        out += QStringLiteral("\r\n[") + path + QStringLiteral("]\r\n");
        for (const RegValue& v : n->values) {
            out += v.name.isEmpty() ? QStringLiteral("@") : quoteRegString(v.name);
            out += QLatin1Char('=');
            switch (v.type) {
                case RegValueType::Dword:
                    // Eight zero-padded hex digits: 42 is written dword:0000002a, which
                    // parseRegFile reads back.
                    out += QStringLiteral("dword:%1").arg(v.dword, 8, 16, QLatin1Char('0'));
                    break;
                case RegValueType::String:
                    out += hasControlChars(v.text) ? hexText(v.text) : quoteRegString(v.text);
                    break;
                case RegValueType::Raw:
                    // Raw values go back exactly as read.
                    out += v.text;
                    break;
            }
            out += QStringLiteral("\r\n");
        }
    }
    // Children come in keyLess order, so the file lists keys sorted, each path built as parent,
    // backslash, child.
    for (const auto& c : n->children) serialize(c.get(), path + QLatin1Char('\\') + c->name, out);
}

bool RegistryStore::saveNow() {
    // A read-only store never writes, inside a batch or out.
    if (m_readOnly) return false;
    // The header and CRLF endings are what parseRegFile accepts.
    QString text = QStringLiteral("Windows Registry Editor Version 5.00\r\n");
    for (const auto& hive : m_top.children) serialize(hive.get(), hive->name, text);
    const QByteArray out = regFileBytes(text);
    if (out.size() > kMaxRegFileBytes) {
        // The next start would refuse such a file as damaged; the settings stay in memory instead.
        qCWarning(lcRegistry) << "not saving" << m_path << "beyond" << kMaxRegFileBytes << "bytes";
        return false;
    }

    const QFileInfo info(m_path);
    const QString dir = info.absolutePath();
    // The folder is made if needed and limited to its owner.
    if (!QDir().mkpath(dir)) return false;
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    // One temporary name per process, so two processes saving one file never share a temporary
    // file, and a leftover can be tied to its process.
    const QByteArray tmp = QFile::encodeName(m_path + kTemporaryInfix + QString::number(::getpid()));
    // O_NOFOLLOW refuses the name if it is a symbolic link; O_TRUNC empties a leftover of an
    // earlier process with the same number.
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        qCWarning(lcRegistry) << "cannot write" << m_path << std::strerror(errno);
        return false;
    }
    ::fchmod(fd, 0600);
    const char* p = out.constData();
    qsizetype left = out.size();
    bool ok = true;
    // write may take fewer bytes than asked, hence the loop; EINTR retries.
    while (left > 0) {
        const ssize_t w = ::write(fd, p, size_t(left));
        if (w < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        p += w;
        left -= w;
    }
    // Flushed before the rename, so the name never points at data not yet on disk; close runs
    // whatever ok is.
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    // rename replaces the old file in one step: a reader sees either the whole old or the whole
    // new file.
    if (ok) ok = ::rename(tmp.constData(), QFile::encodeName(m_path).constData()) == 0;
    if (!ok) {
        qCWarning(lcRegistry) << "cannot save" << m_path << std::strerror(errno);
        ::unlink(tmp.constData());
        return false;
    }
    // Syncing the folder makes the rename itself durable; a failure here is ignored, as the file
    // is already in place.
    const int dfd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

// ---------- cache of stores, one per file ----------

namespace {
QMutex& cacheMutex() {
    static QMutex m;
    return m;
}
// Keyed by absolute path, so different spellings of one file share a store; a store lives as long
// as the cache or any Registry holds it.
std::map<QString, std::shared_ptr<RegistryStore>>& cache() {
    static std::map<QString, std::shared_ptr<RegistryStore>> c;
    return c;
}
// Loaded trees and a notice of a broken file nobody asked for belong to the files of the run.
[[maybe_unused]] const bool g_resetRegistry = (registerProcessStateReset([] {
                                                   // Later Registry objects reload their files from
                                                   // disk; ones still alive keep their old store.
                                                   Registry::dropCachedStores();
                                                   Registry::takeBrokenFileNotice();
                                                   return QString();
                                               }),
                                               true);
}  // namespace

// XDG_CONFIG_HOME counts only when absolute; unset, with home /home/u, the result is
// /home/u/.config/portvue/registry.reg.
QString Registry::defaultFilePath() {
    QString base = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/portvue/registry.reg");
}

void Registry::dropCachedStores() {
    QMutexLocker l(&cacheMutex());
    cache().clear();
}

QString Registry::takeBrokenFileNotice() {
    return RegistryStore::takeNotice();
}

Registry::Registry(const QString& filePath) {
    // An empty path means the default file; the path is made absolute before the cache lookup.
    const QString path = QFileInfo(filePath.isEmpty() ? defaultFilePath() : filePath).absoluteFilePath();
    QMutexLocker l(&cacheMutex());
    // operator[] makes an empty slot on first use; the store is built and its file read under the
    // cache lock, so one file is never loaded twice.
    auto& slot = cache()[path];
    if (!slot) slot = std::make_shared<RegistryStore>(path);
    m_store = slot;
}

Registry::~Registry() = default;

// Batches nest: each one raises the store's depth and its destructor lowers it, saving once when
// the outermost ends.
Registry::Batch::Batch(Registry& r) : m_store(r.m_store) {
    QMutexLocker l(&m_store->mutex);
    m_store->beginBatch();
}

Registry::Batch::~Batch() {
    QMutexLocker l(&m_store->mutex);
    m_store->endBatch();
}

QString Registry::filePath() const {
    return m_store->path();
}

// A leading backslash or no open key makes the path absolute from the hive; else it is relative,
// e.g. open Software plus Portvue\Cams gives Software, Portvue, Cams.
QStringList Registry::resolve(const QString& key) const {
    QStringList parts = splitPath(key);
    if (key.startsWith(QLatin1Char('\\')) || !m_open) return parts;
    return m_current + parts;
}

// A missing key is created and saved only with canCreate; the open key changes only on success.
bool Registry::openKey(const QString& key, bool canCreate) {
    const QStringList path = resolve(key);
    QMutexLocker l(&m_store->mutex);
    if (!m_store->find(path)) {
        if (!canCreate) return false;
        m_store->create(path);
        // The save result is not checked: the key exists in memory and the open succeeds even if
        // writing failed.
        m_store->save();
    }
    m_current = path;
    m_open = true;
    return true;
}

void Registry::closeKey() {
    m_open = false;
    m_current.clear();
}

// With no key open this is a lone backslash.
QString Registry::currentPath() const {
    return QLatin1Char('\\') + m_current.join(QLatin1Char('\\'));
}

bool Registry::keyExists(const QString& key) const {
    const QStringList path = resolve(key);
    QMutexLocker l(&m_store->mutex);
    return m_store->find(path) != nullptr;
}

// The open key is looked up on each call, so a key deleted through another Registry on the same
// file yields no value.
std::optional<RegValue> Registry::value(const QString& name) const {
    if (!m_open) return std::nullopt;
    QMutexLocker l(&m_store->mutex);
    Node* n = m_store->find(m_current);
    if (!n) return std::nullopt;
    if (RegValue* v = n->findValue(name)) return *v;
    return std::nullopt;
}

bool Registry::valueExists(const QString& name) const {
    return value(name).has_value();
}

// Only a Dword is read, never a String like "5"; the bits are reinterpreted, so dword:ffffffff
// reads as -1.
std::optional<qint32> Registry::readInteger(const QString& name) const {
    const auto v = value(name);
    if (!v || v->type != RegValueType::Dword) return std::nullopt;
    return static_cast<qint32>(v->dword);
}

// Any nonzero Dword is true.
std::optional<bool> Registry::readBool(const QString& name) const {
    const auto v = readInteger(name);
    if (!v) return std::nullopt;
    return *v != 0;
}

std::optional<QString> Registry::readString(const QString& name) const {
    const auto v = value(name);
    if (!v || v->type != RegValueType::String) return std::nullopt;
    return v->text;
}

// Fails with no key open or when it no longer exists; otherwise the result is the save's, so false
// can mean set in memory but not on disk.
bool Registry::writeValue(const RegValue& v) {
    if (!m_open) return false;
    QMutexLocker l(&m_store->mutex);
    Node* n = m_store->find(m_current);
    if (!n) return false;  // the key was deleted meanwhile
    n->setValue(v);
    return m_store->save();
}

bool Registry::writeInteger(const QString& name, qint32 value) {
    RegValue v;
    v.name = name;
    v.type = RegValueType::Dword;
    // Negative numbers keep their two's-complement bits: -1 is stored as dword:ffffffff.
    v.dword = static_cast<quint32>(value);
    return writeValue(v);
}

bool Registry::writeString(const QString& name, const QString& value) {
    RegValue v;
    v.name = name;
    v.type = RegValueType::String;
    v.text = value;
    return writeValue(v);
}

// False without saving when the value was not there.
bool Registry::deleteValue(const QString& name) {
    if (!m_open) return false;
    QMutexLocker l(&m_store->mutex);
    Node* n = m_store->find(m_current);
    if (!n || !n->removeValue(name)) return false;
    return m_store->save();
}

// Resolved like openKey; removing the open key makes later reads find nothing and writes fail
// until another key is opened.
bool Registry::deleteKey(const QString& key) {
    const QStringList path = resolve(key);
    QMutexLocker l(&m_store->mutex);
    if (!m_store->remove(path)) return false;
    return m_store->save();
}

// Names in keyLess order with their stored case.
QStringList Registry::getKeyNames() const {
    QStringList names;
    if (!m_open) return names;
    QMutexLocker l(&m_store->mutex);
    if (Node* n = m_store->find(m_current))
        for (const auto& c : n->children) names.append(c->name);
    return names;
}

int Registry::subKeyCount() const {
    return int(getKeyNames().size());
}

// Names in the order first set; the default value shows as an empty name.
QStringList Registry::getValueNames() const {
    QStringList names;
    if (!m_open) return names;
    QMutexLocker l(&m_store->mutex);
    if (Node* n = m_store->find(m_current))
        for (const RegValue& v : n->values) names.append(v.name);
    return names;
}

}  // namespace portvue
