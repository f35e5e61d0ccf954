/*
 * Implements the configuration helpers: password digests over Windows-1252-compatible bytes, an
 * XOR checksum, URI percent-encoding, conversion of day-count date-times to Unix milliseconds, and
 * dated picture folders. Hash and latin1Hash share md5Hex and differ only in how the text becomes
 * bytes; the folder helpers use QLocale and QDir and change no process state.
 */
#include "config/cfgHelpers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocale>
#include <cmath>

namespace portvue {

namespace {
// Windows-1252 bytes 0x80..0x9F and the characters they stand for. The five bytes the code page
// leaves undefined map to the control characters of the same value, as Windows converts them.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The Windows-1252 byte of `c`, or -1 when the code page has no such character.
int cp1252Byte(char32_t c) {
    // ASCII and 0xA0..0xFF are the same in Unicode and Windows-1252, so the code point is the
    // byte; only 0x80..0x9F needs the table.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return int(c);
    // A linear search of the 32 entries; U+0416 matches none and gives -1.
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == c) return 0x80 + i;
    return -1;
}

QString md5Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}
}  // namespace

QByteArray passwordBytes(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    // toUcs4 joins surrogate pairs, so a character beyond the BMP is looked up as one code point
    // and, missing from the code page, adds its four UTF-8 bytes.
    for (const char32_t c : text.toUcs4()) {
        const int b = cp1252Byte(c);
        if (b >= 0)
            out.append(char(b));
        else
            out.append(QString::fromUcs4(&c, 1).toUtf8());
    }
    return out;
}

QString Hash(const QString& text) {
    return md5Hex(passwordBytes(text));
}

QString latin1Hash(const QString& text) {
    return md5Hex(text.toLatin1());
}

uint8_t checksum(const QByteArray& bytes) {
    uint8_t x = 0;
    // E.g. bytes 0x01 and 0x03 give 0x02; a byte occurring an even number of times cancels out.
    for (const char c : bytes) x ^= static_cast<uint8_t>(c);
    return x;
}

bool IsSafeChar(uint8_t c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    switch (c) {
        case '!':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '-':
        case '.':
        case '_':
        case '~':
            return true;
        default:
            return false;
    }
}

QString EncodeURIComponent(const QString& text) {
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    const QByteArray bytes = text.toUtf8();
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto c = static_cast<uint8_t>(ch);
        if (IsSafeChar(c)) {
            out.append(QLatin1Char(char(c)));
        } else {
            out.append(QLatin1Char('%'));
            // High nibble, then low nibble: "é" (UTF-8 C3 A9) becomes %C3%A9 and a space becomes
            // %20.
            out.append(QLatin1Char(hex[c >> 4]));
            out.append(QLatin1Char(hex[c & 15]));
        }
    }
    return out;
}

int64_t DateTimeToUnix(double dateTime) {
    // E.g. 25570.5 is 1.5 days past the Unix epoch and gives 129,600,000 ms.
    return std::llround((dateTime - 25569.0) * 86400.0 * 1000.0);
}

double toDayCount(const QDateTime& local) {
    static const QDate epoch(1899, 12, 30);
    // No time zone is applied: date and wall-clock time are taken as they are, noon adding 0.5 to
    // the day count.
    return double(epoch.daysTo(local.date())) + double(local.time().msecsSinceStartOfDay()) / 86400000.0;
}

int64_t DateTimeToUnix(const QDateTime& local) {
    return DateTimeToUnix(toDayCount(local));
}

QString datedFolder(const QString& root, const QString& subfolder, const QDate& date) {
    const QLocale locale = QLocale::system();
    QString p = root + subfolder + QLatin1Char('/') +
                QString::number(date.year()).rightJustified(4, QLatin1Char('0')) + QLatin1Char('/');
    p += QStringLiteral("%1 - %2/")
             .arg(date.month(), 2, 10, QLatin1Char('0'))
             .arg(locale.standaloneMonthName(date.month(), QLocale::LongFormat));
    p += QStringLiteral("%1 - %2/")
             .arg(date.day(), 2, 10, QLatin1Char('0'))
             .arg(locale.standaloneDayName(date.dayOfWeek(), QLocale::LongFormat));
    return p;
}

bool generatePath(const QString& path) {
    if (path.isEmpty()) return true;
    const qsizetype lastSep = path.lastIndexOf(QLatin1Char('/'));
    if (lastSep < 0) return true;  // only a file name: nothing to create
    // Keeps the trailing slash: "a/b/c.jpg" gives "a/b/" for mkpath, while "c.jpg" already
    // returned true above.
    const QString dir = path.left(lastSep + 1);
    if (dir == QLatin1String("/")) return true;
    return QDir().mkpath(dir);
}

}  // namespace portvue
