#pragma once
// TForm1: a read-only window with the notices of the libraries Portvue is built on, opened from the
// about panel.

#include <QDialog>

class QPlainTextEdit;
class QTextBrowser;

namespace portvue {

class TForm1 : public QDialog {
    Q_OBJECT
  public:
    explicit TForm1(QWidget* parent = nullptr);
    QString noticeText() const;

  private:
    QPlainTextEdit* m_text = nullptr;
};

// The program's guide (its README, compiled into the program), opened from the about panel.
class THelpWindow : public QDialog {
    Q_OBJECT
  public:
    explicit THelpWindow(QWidget* parent = nullptr);
    QString helpText() const;

  private:
    QTextBrowser* m_text = nullptr;
};

}  // namespace portvue
