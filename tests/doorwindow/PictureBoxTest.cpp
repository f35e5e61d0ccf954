// The picture control drawing into a real window: a picture at the control's size (or within a few
// pixels of it) is drawn 1:1 and centred, any other stretched, and only where the control is to be
// painted; what covers the control (a panel over a corner) and what lies around it stay as they are.
// Read back from the screen, as the window system gets it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "doorwindow/PictureBox.h"
#include "video/FrameScaling.h"

using namespace portvue;

namespace {

// Every pixel says where it came from.
QImage numbered(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y, qRgb(x & 0xff, y & 0xff, (x >> 8) * 16 + 7));
    return img;
}

struct PaintCase {
    const char* name;
    QSize picture;
};

class PictureBoxPaint : public ::testing::TestWithParam<PaintCase> {};

TEST_P(PictureBoxPaint, DrawsThePictureOnlyWhereTheControlIsSeen) {
    const PaintCase& c = GetParam();
    QWidget window;
    window.setFixedSize(320, 240);
    window.setAutoFillBackground(true);
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 255));
    window.setPalette(pal);
    auto* box = new TPictureBox(&window);
    box->setGeometry(10, 20, 200, 150);
    // An opaque panel over the picture's lower right corner, as the door window's buttons lie.
    auto* panel = new QWidget(&window);
    panel->setGeometry(150, 120, 100, 80);
    panel->setAutoFillBackground(true);
    pal.setColor(QPalette::Window, QColor(0, 255, 0));
    panel->setPalette(pal);
    panel->raise();
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(window.windowHandle()->isExposed());

    video::TVideoFrame f;
    f.image = numbered(c.picture);
    f.sourceSize = c.picture;
    box->sink()->present(std::move(f));
    window.repaint();  // everything once; from here on only the control is painted again
    ASSERT_TRUE(box->takeFrame());
    box->repaint();
    QApplication::processEvents();

    const QImage shot =
        window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), window.size());
    // What the painter draws for the control, for the cases it draws.
    QImage painted(box->size(), QImage::Format_RGB32);
    {
        QPainter p(&painted);
        p.fillRect(painted.rect(), Qt::white);
        p.drawImage(video::fillRect(c.picture, box->size()), numbered(c.picture));
    }
    const QRect boxRect = box->geometry(), panelRect = panel->geometry();
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            QRgb want = qRgb(0, 0, 255);
            if (panelRect.contains(x, y))
                want = qRgb(0, 255, 0);
            else if (boxRect.contains(x, y))
                want = painted.pixel(x - boxRect.left(), y - boxRect.top());
            ASSERT_EQ(shot.pixel(x, y), want) << c.name << " at " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PictureBoxPaint,
                         ::testing::Values(PaintCase{"the control's size", {200, 150}},
                                           PaintCase{"a few pixels larger, centred", {203, 152}},
                                           PaintCase{"a few pixels smaller, white around", {197, 148}},
                                           PaintCase{"half the size, stretched", {100, 75}}),
                         [](const auto& info) { return std::to_string(info.index); });

}  // namespace
