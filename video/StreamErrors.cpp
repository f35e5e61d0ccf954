#include "video/StreamErrors.h"

#include <QRegularExpression>

#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"

namespace portvue {

QString streamFailureText(int32_t errorNo, const QString& addInfo) {
    QString text = msg(txt::Failure) + QLatin1Char(' ') + QString::number(errorNo);
    // The client separates its lines with LF CR; a label wants plain line breaks.
    QStringList lines;
    for (QString line : addInfo.split(QLatin1Char('\n'))) {
        line.remove(QLatin1Char('\r'));
        if (!line.trimmed().isEmpty()) lines << line.trimmed();
    }
    // A raw status line ("HTTP/1.1 503 Service Unavailable") keeps its number and loses the
    // protocol's English: the catalogue's words above it say what to do.
    static const QRegularExpression status(QStringLiteral("^HTTP/\\d\\.\\d\\s+(\\d{3})\\b.*$"));
    for (QString& line : lines)
        if (const QRegularExpressionMatch m = status.match(line); m.hasMatch())
            line = QStringLiteral("HTTP ") + m.captured(1);
    if (!lines.isEmpty()) text += QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
    return text;
}

}  // namespace portvue
