#pragma once
// The small window that stands in for the tray icon on desktops without a notification area: the
// program's state as the tray tooltip would show it, and one button per tray menu item (the same
// actions, so captions, check marks and enabled states always agree with the menu). Without it the
// program would run invisibly and only a signal could end it.

#include <QList>
#include <QWidget>

class QAction;
class QLabel;
class QToolButton;

namespace portvue {

class TTrayStandIn : public QWidget {
    Q_OBJECT
  public:
    // `menuActions` in menu order; separators become spacing.
    explicit TTrayStandIn(const QList<QAction*>& menuActions, QWidget* parent = nullptr);

    // The state text (title line first) and the explanation why this window is there.
    void setStatus(const QString& toolTip);
    void retranslate();

    QLabel* statusLabel() const { return m_status; }
    QList<QToolButton*> buttons() const { return m_buttons; }

  signals:
    // The close box was used: the owner asks whether the program is to end.
    void closeRequested();

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    QLabel* m_explain = nullptr;
    QLabel* m_status = nullptr;
    QList<QToolButton*> m_buttons;
};

}  // namespace portvue
