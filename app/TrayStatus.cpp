/*
 * Turns a TrayStatus into what the tray shows: trayIconKind picks the kind of icon,
 * trayIconPicture loads that kind's resource and paints red marks over it, and trayToolTip builds
 * the text lines. The icon functions only need the kind and the missed-call count, so a caller
 * works out the kind first and passes it on. The painting is done on copies of the base icon at
 * six fixed sizes, and the results are collected into a new QIcon.
 */
#include "app/TrayStatus.h"

#include <QPainter>
#include <QPixmap>

#include "l10n/MessageIds.h"
#include "l10n/QtTranslations.h"
#include "l10n/sprachen.h"
#include "resources/PortvueResources.h"
#include "ui/AppTitle.h"

namespace portvue {

TrayIconKind trayIconKind(const TrayStatus& s) {
    // A blocked port wins over a suspension, so a status that is both paused and blocked gives
    // Problem.
    if (s.blockedPort != 0) return TrayIconKind::Problem;
    return s.paused ? TrayIconKind::Paused : TrayIconKind::Normal;
}

QString trayIconResource(TrayIconKind kind) {
    // Problem has no resource of its own and falls through to the normal one; trayIconPicture
    // paints its mark over it.
    return kind == TrayIconKind::Paused ? QStringLiteral("nvarnekPause") : QStringLiteral("nvarnek");
}

namespace {
// The count of missed calls in a red badge at the icon's top right corner.
QIcon withBadge(const QIcon& base, int count) {
    QIcon marked;
    // Counts above nine become "9+", so the badge never holds more than two characters.
    const QString text = count > 9 ? QStringLiteral("9+") : QString::number(count);
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pm = base.pixmap(size, size);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The badge is 60% of the side and sits flush with the top right: at 16 px it is 9.6 px
        // wide and starts at x = 6.4.
        const qreal d = size * 0.6;
        const QRectF dot(size - d, 0, d, d);
        p.setPen(QPen(Qt::white, std::max(1.0, size / 16.0)));
        p.setBrush(QColor(0xD0, 0x10, 0x10));
        p.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
        QFont f = p.font();
        f.setBold(true);
        // Two characters get a smaller font: at 16 px, "9+" gives int(9.6 × 0.55) = 5, raised to
        // the floor of 6, while a single digit gives int(7.2) = 7.
        f.setPixelSize(std::max(6, int(d * (text.size() > 1 ? 0.55 : 0.75))));
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(dot, Qt::AlignCenter, text);
        p.end();
        marked.addPixmap(pm);
    }
    return marked;
}
}  // namespace

QIcon trayIconPicture(TrayIconKind kind, int missedCalls) {
    const QIcon base = resourceIcon(trayIconResource(kind));
    if (kind != TrayIconKind::Problem) return missedCalls > 0 ? withBadge(base, missedCalls) : base;
    QIcon marked;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pm = base.pixmap(size, size);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal d = size * 0.55;
        // The problem mark sits at the bottom right, so a missed-call badge added later at the top
        // right does not cover it.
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
    // The badge is painted over the already marked pixmaps, so a problem icon with missed calls
    // carries both marks.
    return missedCalls > 0 ? withBadge(marked, missedCalls) : marked;
}

QString trayToolTip(const TrayStatus& s) {
    QStringList lines{applicationTitle()};
    if (s.blockedPort != 0) {
        lines << msg(txt::TrayPortBlocked).arg(s.blockedPort);
        if (!s.portHolder.isEmpty()) lines << msg(txt::TrayPortHolder).arg(s.portHolder);
    }
    if (s.paused) {
        lines << msg(txt::TrayCallsSuspended);
        // Missed rings are only listed while calls are suspended.
        if (s.missedRings > 0) lines << msg(txt::TrayMissedRings).arg(s.missedRings);
    }
    if (s.waitingCalls > 0) lines << msg(txt::TrayCallsWaiting).arg(s.waitingCalls);
    // One missed call has its own message without a number; two or more use the counted one.
    if (s.missedCalls == 1) lines << msg(txt::MissedCallOne);
    if (s.missedCalls > 1) lines << msg(txt::MissedCallsMany).arg(s.missedCalls);
    if (s.doNotDisturb) {
        // An invalid end time means do-not-disturb lasts until it is switched off, so no time is
        // shown.
        if (!s.doNotDisturbUntil.isValid())
            lines << msg(txt::DndActive);
        else
            lines << msg(txt::DndActiveUntil)
                         .arg(languageLocale().toString(s.doNotDisturbUntil, QLocale::ShortFormat));
    }
    // Added as it stands, not passed through the translated messages.
    if (!s.remoteOpening.isEmpty()) lines << s.remoteOpening;
    return lines.join(QLatin1Char('\n'));
}

}  // namespace portvue
