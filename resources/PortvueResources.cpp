/*
 * Finds the program's SVG resources and draws them with QSvgRenderer into icons and pixmaps. Every
 * public function first calls resourceExists, which registers the compiled-in resources on the
 * first path lookup and requires the SVG to parse. An unknown or broken name therefore yields a
 * null icon or pixmap. Side pictures draw three named elements separately so they can change
 * height.
 */
#include "resources/PortvueResources.h"

#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

// This stays outside the namespace because Q_INIT_RESOURCE declares the init function at the scope
// where it is used. Inside portvue it would name a function that does not exist.
static void initPortvueResources() {
    Q_INIT_RESOURCE(portvue);
}

namespace portvue {
namespace {

QString pathOf(const QString& name) {
    // The resources live in a static library; without an explicit reference the linker would drop
    // them, so the first lookup registers them.
    static const bool registered = (initPortvueResources(), true);
    (void)registered;
    // For example, "tick" becomes ":/portvue/tick.svg".
    return QStringLiteral(":/portvue/") + name + QStringLiteral(".svg");
}

// Renders the SVG itself, so icons do not depend on the SVG icon plugin being installed.
class SvgIconEngine : public QIconEngine {
  public:
    explicit SvgIconEngine(QString path) : m_path(std::move(path)) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // The SVG is parsed again on every paint. Disabled icons are drawn at 40 % opacity; every
        // other mode and state is drawn the same way.
        QSvgRenderer renderer(m_path);
        if (mode == QIcon::Disabled) painter->setOpacity(0.4);
        renderer.render(painter, rect);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    QIconEngine* clone() const override { return new SvgIconEngine(m_path); }
    QString key() const override { return QStringLiteral("portvue-svg"); }

  private:
    QString m_path;
};

}  // namespace

bool resourceExists(const QString& name) {
    const QString path = pathOf(name);
    // Both the file and a successful parse are required, so a present but broken SVG counts as
    // missing.
    if (!QFile::exists(path)) return false;
    QSvgRenderer renderer(path);
    return renderer.isValid();
}

QIcon resourceIcon(const QString& name) {
    if (!resourceExists(name)) return QIcon();
    return QIcon(new SvgIconEngine(pathOf(name)));
}

QPixmap resourcePicture(const QString& name, QSize size, qreal devicePixelRatio) {
    if (!resourceExists(name) || size.isEmpty()) return QPixmap();
    // The pixmap is drawn in device pixels, so 100 x 230 at ratio 2 gives 200 x 460. The ratio is
    // set only after the painter's block closes, so the result reports 100 x 230 logical pixels.
    QPixmap pm(size * devicePixelRatio);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        QSvgRenderer renderer(pathOf(name));
        renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(pm.size())));
    }
    pm.setDevicePixelRatio(devicePixelRatio);
    return pm;
}

QPixmap resourceSidePicture(const QString& name, QSize size, qreal devicePixelRatio) {
    if (!resourceExists(name) || size.isEmpty()) return QPixmap();
    QSvgRenderer renderer(pathOf(name));
    const QStringList parts{QStringLiteral("background"), QStringLiteral("waves"), QStringLiteral("emblem")};
    for (const QString& id : parts)
        if (!renderer.elementExists(id)) return resourcePicture(name, size, devicePixelRatio);
    QPixmap pm(size * devicePixelRatio);
    pm.fill(Qt::transparent);
    // Here the ratio is set before painting, so the rectangles below are in logical pixels.
    pm.setDevicePixelRatio(devicePixelRatio);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Scaled to the width; the extra height goes between the emblem and the waves.
    const QSizeF design = renderer.viewBoxF().size();
    const qreal scale = size.width() / design.width();
    // For a 100 x 230 design drawn at 100 x 300, scale is 1 and extra is 70. The background fills
    // all 300, the waves move down 70 and the emblem keeps its design position. A shorter target
    // gives a negative extra and moves the waves up.
    const qreal extra = size.height() - design.height() * scale;
    renderer.render(&p, QStringLiteral("background"), QRectF(QPointF(0, 0), QSizeF(size)));
    auto placed = [&](const QString& id, qreal dy) {
        const QRectF b = renderer.boundsOnElement(id);
        return QRectF(b.x() * scale, b.y() * scale + dy, b.width() * scale, b.height() * scale);
    };
    renderer.render(&p, QStringLiteral("waves"), placed(QStringLiteral("waves"), extra));
    renderer.render(&p, QStringLiteral("emblem"), placed(QStringLiteral("emblem"), 0));
    return pm;
}

}  // namespace portvue
