/*
 * Turns recorded time stamps into date, time and length texts, the text stamped into exported
 * pictures and the proposed export file name, and paints a stamp into a QImage. Each formatter
 * goes through validDateTime, so an unusable stamp yields an empty text, the camera name or the
 * fallback name, never a broken date.
 */
#include "player/export/FrameStamp.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

namespace portvue::player {

namespace {
// The long time format without the time zone, which a recorded local time does not have.
QString timeFormat(const QLocale& locale) {
    QString f = locale.timeFormat(QLocale::LongFormat);
    // Drops each 't' from the pattern, the time zone letter in Qt's formats, and trimming removes
    // the blank left behind: "HH:mm:ss t" becomes "HH:mm:ss".
    f.remove(QLatin1Char('t'));
    return f.trimmed();
}

QDateTime validDateTime(TTimeStamp t) {
    const QDateTime dt = vvd::dateTimeFromTimeStamp(t);
    // A conversion can give a valid QDateTime outside years 1 to 9999; those are returned as a
    // null QDateTime.
    if (!dt.isValid() || dt.date().year() < 1 || dt.date().year() > 9999) return {};
    return dt;
}
}  // namespace

bool isValidStamp(TTimeStamp t) {
    return validDateTime(t).isValid();
}

QString dateTimeText(TTimeStamp t, const QLocale& locale) {
    const QDateTime dt = validDateTime(t);
    if (!dt.isValid()) return QString();
    return locale.toString(dt.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(dt.time(), timeFormat(locale));
}

QString timeText(TTimeStamp t, const QLocale& locale) {
    const QDateTime dt = validDateTime(t);
    if (!dt.isValid()) return QString();
    return locale.toString(dt.time(), timeFormat(locale));
}

QString lengthText(int64_t milliseconds) {
    // Negative lengths count as zero and milliseconds are cut off: 3725999 ms is 3725 s, shown as
    // "1:02:05"; 59999 ms gives "0:59".
    const int64_t s = std::max<int64_t>(0, milliseconds) / 1000;
    if (s >= 3600)
        return QString::asprintf("%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                                 static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    return QString::asprintf("%lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
}

int64_t stampSpanMs(TTimeStamp first, TTimeStamp last) {
    if (!isValidStamp(first) || !isValidStamp(last)) return -1;
    const int64_t span = vvd::toMs(last) - vvd::toMs(first);
    // A negative span means `last` lies before `first`.
    return span < 0 ? -1 : span;
}

QString stampText(TTimeStamp t, const QString& cameraName, const QLocale& locale) {
    const QString when = dateTimeText(t, locale);
    if (when.isEmpty()) return cameraName;
    return when + QLatin1Char(' ') + cameraName;
}

void stampPicture(QImage& picture, const QString& text) {
    if (picture.isNull() || text.isEmpty()) return;
    // Any other format is replaced by an RGB32 copy, so the caller's image may come back in a
    // different format.
    if (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32)
        picture = picture.convertToFormat(QImage::Format_RGB32);
    QPainter p(&picture);
    const QFont font = QGuiApplication::font();
    p.setFont(font);
    const QFontMetrics fm(font);
    const QRect box(5, 5, fm.horizontalAdvance(text), fm.height());
    p.fillRect(box, Qt::white);
    p.setPen(Qt::black);
    p.drawText(box.left(), box.top() + fm.ascent(), text);
}

QString proposedExportName(TTimeStamp t, const QString& cameraName, const QString& fallback) {
    const QDateTime dt = validDateTime(t);
    if (!dt.isValid()) {
        if (!fallback.isEmpty()) return fallback;
        return cameraName.isEmpty() ? QStringLiteral("export") : cameraName;
    }
    const QDate d = dt.date();
    const QTime tm = dt.time();
    // The zero padding keeps the name fixed-width and sortable: year 5 is written "0005".
    return QString::asprintf("%.4d-%.2d-%.2d_%.2d-%.2d-%.2d_", d.year(), d.month(), d.day(), tm.hour(),
                             tm.minute(), tm.second()) +
           QLatin1Char(' ') + cameraName;
}

}  // namespace portvue::player
