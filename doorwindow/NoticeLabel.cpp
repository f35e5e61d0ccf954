/*
 * Builds, colours and places the notice label over the picture, and sizes a failure label so that
 * its text wraps only when it would not fit.
 */
#include "doorwindow/NoticeLabel.h"

#include <QFontMetrics>
#include <QLabel>
#include <algorithm>

#include "ui/Colours.h"

namespace portvue {

QLabel* makeNoticeLabel(QWidget* parent) {
    auto* notice = new QLabel(parent);
    notice->setObjectName(QStringLiteral("noticeLbl"));
    notice->setWordWrap(true);
    notice->setAutoFillBackground(true);
    notice->setContentsMargins(6, 3, 6, 3);
    notice->hide();
    return notice;
}

void setNoticeColours(QLabel* notice, NoticeKind kind) {
    switch (kind) {
        case NoticeKind::Problem:
            setPanelColours(notice, QColor(0xFF, 0xE8, 0xE8), QColor(0xA0, 0x00, 0x00));
            break;
        case NoticeKind::Done:
            setPanelColours(notice, QColor(0xE8, 0xF6, 0xE8), QColor(0x00, 0x60, 0x00));
            break;
        case NoticeKind::Info:
            setPanelColours(notice, QColor(0xF2, 0xF2, 0xF2), Qt::black);
            break;
    }
}

void placeNotice(QLabel* notice, int width, int bottom, int minTop) {
    if (!notice->isVisible()) return;
    // The notice leaves 10 pixels free at each side, but is never narrower than 60; a width of 400
    // gives 380.
    const int w = std::max(60, width - 20);
    notice->setFixedWidth(w);
    // Uses the wrapped text's height at that width, or the size hint's height when the label gives
    // none.
    const int h = notice->heightForWidth(w) > 0 ? notice->heightForWidth(w) : notice->sizeHint().height();
    // With bottom 500 and height 40 the top is 456; a taller notice stops at `minTop` and reaches
    // past `bottom` instead.
    notice->setGeometry(10, std::max(minTop, bottom - h - 4), w, h);
}

void fitFailureText(QLabel* label, int room) {
    room = std::max(room, 40);
    const QFontMetrics metrics(label->font());
    // The huge rectangle measures each line unwrapped, so `natural` is the widest line.
    const int natural =
        metrics.boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft, label->text()).width();
    label->setWordWrap(natural > room);
    if (natural <= room)
        label->adjustSize();
    else
        label->resize(room, label->heightForWidth(room));
}

}  // namespace portvue
