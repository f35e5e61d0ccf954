#pragma once
// Small shared functions of the configuration unit. All but the folder helpers are pure and may be
// called from any thread; the folder helpers only create folders and never change the process's
// working directory, so recording threads may call them too.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <cstdint>

namespace portvue {

// The bytes a password digest is taken over. Characters of the Windows-1252 code page are one byte
// each, exactly as the Windows installations hashed them, so their stored digests stay valid; every
// other character (Cyrillic, Chinese, ...) contributes its UTF-8 bytes, so it never collapses into
// another one.
QByteArray passwordBytes(const QString& text);
// MD5 of passwordBytes(text) as 32 lower-case hex digits.
QString Hash(const QString& text);
// The digest earlier versions of this program stored: every character outside Latin-1 became "?".
// Only for recognising such a stored digest once (TVideoConfig::authenticate replaces it).
QString latin1Hash(const QString& text);

// XOR of all bytes; 0 for an empty text.
uint8_t checksum(const QByteArray& bytes);

// Bytes copied unchanged by EncodeURIComponent: 0-9 A-Z a-z ! ' ( ) * - . _ ~
bool IsSafeChar(uint8_t c);
// Percent-encoding of every other byte of the text's UTF-8 form, with upper-case hex digits.
QString EncodeURIComponent(const QString& text);

// A local date-time given as days since 30 December 1899 (with fraction) to milliseconds since
// 1 January 1970 of the same wall-clock time, rounded to the nearest millisecond.
int64_t DateTimeToUnix(double dateTime);
int64_t DateTimeToUnix(const QDateTime& localDateTime);
// The day-count form of a local date-time.
double toDayCount(const QDateTime& localDateTime);

// <root><subfolder>/<yyyy>/<MM> - <month name>/<dd> - <weekday name>/ for `date`, month and weekday
// names from the system locale. root and subfolder are joined as they are.
QString datedFolder(const QString& root, const QString& subfolder, const QDate& date);

// Creates every missing folder of `path` up to its last "/" (text after it is a file name and is
// ignored). Relative paths are taken from the working directory, which is never changed.
// True when all folders exist afterwards; an empty path does nothing and succeeds.
bool generatePath(const QString& path);

}  // namespace portvue
