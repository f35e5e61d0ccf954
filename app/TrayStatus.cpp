#include "app/TrayStatus.h"

#include <QPainter>
#include <QPixmap>

#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"
#include "resources/PortvueResources.h"
#include "ui/AppTitle.h"

namespace portvue {

TrayIconKind trayIconKind(const TrayStatus& s) {
    if (s.blockedPort != 0) return TrayIconKind::Problem;
    return s.paused ? TrayIconKind::Paused : TrayIconKind::Normal;
}

QString trayIconResource(TrayIconKind kind) {
    return kind == TrayIconKind::Paused ? QStringLiteral("nvarnekPause") : QStringLiteral("nvarnek");
}

QIcon trayIconPicture(TrayIconKind kind) {
    const QIcon base = resourceIcon(trayIconResource(kind));
    if (kind != TrayIconKind::Problem) return base;
    QIcon marked;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pm = base.pixmap(size, size);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal d = size * 0.55;
        const QRectF dot(size - d, size - d, d, d);
        p.setPen(QPen(Qt::white, std::max(1.0, size / 16.0)));
        p.setBrush(QColor(0xD0, 0x10, 0x10));
        p.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
        QFont f = p.font();
        f.setBold(true);
        f.setPixelSize(std::max(6, int(d * 0.8)));
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(dot, Qt::AlignCenter, QStringLiteral("!"));
        p.end();
        marked.addPixmap(pm);
    }
    return marked;
}

QString trayToolTip(const TrayStatus& s) {
    QStringList lines{applicationTitle()};
    if (s.blockedPort != 0) {
        lines << msg(txt::TrayPortBlocked).arg(s.blockedPort);
        if (!s.portHolder.isEmpty()) lines << msg(txt::TrayPortHolder).arg(s.portHolder);
    }
    if (s.paused) {
        lines << msg(txt::TrayCallsSuspended);
        if (s.missedRings > 0) lines << msg(txt::TrayMissedRings).arg(s.missedRings);
    }
    if (s.waitingCalls > 0) lines << msg(txt::TrayCallsWaiting).arg(s.waitingCalls);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace portvue
