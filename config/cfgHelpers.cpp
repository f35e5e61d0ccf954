#include "config/cfgHelpers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocale>
#include <cmath>

namespace portvue {

QString Hash(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Md5).toHex());
}

uint8_t checksum(const QByteArray& bytes) {
    uint8_t x = 0;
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
            out.append(QLatin1Char(hex[c >> 4]));
            out.append(QLatin1Char(hex[c & 15]));
        }
    }
    return out;
}

int64_t DateTimeToUnix(double dateTime) {
    return std::llround((dateTime - 25569.0) * 86400.0 * 1000.0);
}

double toDayCount(const QDateTime& local) {
    static const QDate epoch(1899, 12, 30);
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
    const QString dir = path.left(lastSep + 1);
    if (dir == QLatin1String("/")) return true;
    return QDir().mkpath(dir);
}

}  // namespace portvue
