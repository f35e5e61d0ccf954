#pragma once
// The question whether Portvue should start with the desktop session: asked once at start (with the
// "don't ask me again" choice) and from the configuration dialog's install button (without it).

#include "ui/BannerDialog.h"

class QLabel;
class QRadioButton;

namespace portvue {

class TautoStartFrame : public BannerDialog {
    Q_OBJECT
  public:
    enum class Choice { Yes, YesAllUsers, No, NeverAsk };

    // `frage`: offer "No, don't ask me again".
    explicit TautoStartFrame(bool frage, QWidget* parent = nullptr);

    Choice choice() const;

    QLabel* questionLabel() const { return m_question; }
    QRadioButton* yesButton() const { return m_yes; }
    QRadioButton* yesAllButton() const { return m_yesAll; }
    QRadioButton* noButton() const { return m_no; }
    QRadioButton* nieButton() const { return m_nie; }

  private:
    QLabel* m_question = nullptr;
    QRadioButton* m_yes = nullptr;
    QRadioButton* m_yesAll = nullptr;
    QRadioButton* m_no = nullptr;
    QRadioButton* m_nie = nullptr;
};

// What the start-up does with the answer. Returns false when the dialog was cancelled (the program
// then ends). Entry writing errors are shown in an error box, never silently dropped.
struct AutostartLocations;
class TVideoConfig;
bool askAutostart(TVideoConfig& config, const AutostartLocations& where, const QString& executable,
                  QWidget* parent = nullptr);

// Carries out a chosen answer; returns the error text of a failed entry write (empty when fine).
QString applyAutostartChoice(TautoStartFrame::Choice choice, TVideoConfig& config,
                             const AutostartLocations& where, const QString& executable);

// The error box text for an entry that could not be written, in the current language.
QString autostartWriteErrorText(const QString& path, const QString& reason);

}  // namespace portvue
