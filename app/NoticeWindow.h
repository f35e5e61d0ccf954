#pragma once
// TForm1: a read-only window with the notices of the libraries Portvue is built on, opened from the
// about panel.

#include <QDialog>

class QPlainTextEdit;

namespace portvue {

class TForm1 : public QDialog {
    Q_OBJECT
  public:
    explicit TForm1(QWidget* parent = nullptr);
    QString noticeText() const;

  private:
    QPlainTextEdit* m_text = nullptr;
};

}  // namespace portvue
