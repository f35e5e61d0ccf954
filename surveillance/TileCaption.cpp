/*
 * Shortens a tile's caption to the label's width, while the tooltip and accessible name keep the
 * full text. The label fits it again whenever the caption, its size or its font changes.
 */
#include "surveillance/TileCaption.h"

#include <QEvent>
#include <QFontMetrics>

namespace portvue {

namespace {
// The caption's parts are set apart by two blanks.
const QLatin1String kGap("  ");
}  // namespace

QString fitTileCaption(const QString& caption, const QString& cameraName, const QFontMetrics& metrics,
                       int width) {
    const auto fits = [&](const QString& text) { return metrics.horizontalAdvance(text) <= width; };
    if (fits(caption)) return caption;
    // Example: if "Gate  Ring  12:00:03" is too wide, it tries "Gate  12:00:03", then "Gate", then
    // "Gate" cut off with an ellipsis.
    if (!cameraName.isEmpty() && caption.startsWith(cameraName + kGap)) {
        const QString rest = caption.mid(cameraName.size() + kGap.size());
        const qsizetype gap = rest.lastIndexOf(kGap);
        if (gap >= 0) {
            const QString nameAndTime = cameraName + kGap + rest.mid(gap + kGap.size());
            if (fits(nameAndTime)) return nameAndTime;
        }
        if (fits(cameraName)) return cameraName;
        return metrics.elidedText(cameraName, Qt::ElideRight, width);
    }
    return metrics.elidedText(caption, Qt::ElideRight, width);
}

TTileCaption::TTileCaption(QWidget* parent) : QLabel(parent) {}

void TTileCaption::setCaption(const QString& caption, const QString& cameraName) {
    // An unchanged caption and name leave the label untouched.
    if (caption == m_caption && cameraName == m_name) return;
    m_caption = caption;
    m_name = cameraName;
    setToolTip(caption);
    setAccessibleName(caption);
    refit();
}

void TTileCaption::refit() {
    // The room is the contents width less both margins and 4 pixels, never below 0.
    const int room = std::max(0, contentsRect().width() - 2 * margin() - 4);
    const QString shown = fitTileCaption(m_caption, m_name, fontMetrics(), room);
    if (text() != shown) setText(shown);
}

void TTileCaption::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    refit();
}

void TTileCaption::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) refit();
}

}  // namespace portvue
