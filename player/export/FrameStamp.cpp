#include "player/export/FrameStamp.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLocale>
#include <QPainter>

namespace portvue::player {

QString dateTimeText(TTimeStamp t) {
    const QDateTime dt = vvd::dateTimeFromTimeStamp(t);
    if (!dt.isValid()) return QString();
    const QLocale locale;
    // The long time format without the time zone, which a recorded local time does not have.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t'));
    return locale.toString(dt.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(dt.time(), timeFormat.trimmed());
}

QString stampText(TTimeStamp t, const QString& cameraName) {
    return dateTimeText(t) + QLatin1Char(' ') + cameraName;
}

void stampPicture(QImage& picture, const QString& text) {
    if (picture.isNull() || text.isEmpty()) return;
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

QString proposedExportName(TTimeStamp t, const QString& cameraName) {
    const QDateTime dt = vvd::dateTimeFromTimeStamp(t);
    const QDate d = dt.date();
    const QTime tm = dt.time();
    return QString::asprintf("%.4d-%.2d-%.2d_%.2d-%.2d-%.2d_", d.year(), d.month(), d.day(), tm.hour(),
                             tm.minute(), tm.second()) +
           QLatin1Char(' ') + cameraName;
}

}  // namespace portvue::player
