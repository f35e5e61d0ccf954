#pragma once
// The caption of a camera tile: the camera's name, date and time ("Yard  07.03.2024  14:05:09"), in a
// strip above the tile's picture. A tile too narrow for all of it gives up the date first, then the
// time; the name stays, and is shortened with "..." only when it alone does not fit. The whole caption
// stays what a screen reader reads and what the tool tip says.

#include <QLabel>
#include <QString>

class QFontMetrics;

namespace portvue {

// What of `caption` fits into `width` pixels: the whole caption, the name and the time, the name, or
// the name elided at its end. `cameraName` is the caption's first part; a caption that does not start
// with it (a disturbance shows the name alone) is only elided.
QString fitTileCaption(const QString& caption, const QString& cameraName, const QFontMetrics& metrics,
                       int width);

class TTileCaption : public QLabel {
    Q_OBJECT
  public:
    explicit TTileCaption(QWidget* parent = nullptr);

    // Shows as much of `caption` as fits, now and whenever the label is resized.
    void setCaption(const QString& caption, const QString& cameraName);
    QString caption() const { return m_caption; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void refit();

    QString m_caption;
    QString m_name;
};

}  // namespace portvue
