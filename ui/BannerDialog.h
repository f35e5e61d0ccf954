#pragma once
// The frame shared by Portvue's small modal dialogs: a banner across the top (light blue strip, dark
// blue bold text), a 100-pixel picture on the left, the dialog's own content on the right, a separator
// line and the OK / Cancel buttons, captioned from the catalogue in the current language when the
// dialog is shown. The window icon is "nvarnekWeiss".

#include <QDialog>
#include <QSize>

class QDialogButtonBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace portvue {

class BannerDialog : public QDialog {
    Q_OBJECT
  public:
    // `clientSize` is the dialog's designed size; the dialog grows beyond it only where a language's
    // texts would not fit otherwise.
    BannerDialog(QSize clientSize, const QString& pictureName, QWidget* parent = nullptr);

    // Sets the banner text exactly as given (callers put the two leading blanks in).
    void setBannerText(const QString& text);
    QString bannerText() const;

    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* banner() const { return m_banner; }

    // Catalogue texts carry "\r\n" line breaks; labels want "\n".
    static QString labelText(const QString& catalogueText);

  protected:
    // Layout for the dialog's own controls (right of the picture, below the banner).
    QVBoxLayout* contentLayout() const { return m_content; }
    // The content area on white, as the language and autostart dialogs have it.
    void setContentWhite(bool white);
    // Fixes the size after the content is filled: the designed size, or larger if texts need it.
    void fixSize();
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QSize m_designSize;
    QLabel* m_banner = nullptr;
    QLabel* m_picture = nullptr;
    QString m_pictureName;
    QWidget* m_contentArea = nullptr;
    QVBoxLayout* m_content = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

}  // namespace portvue
