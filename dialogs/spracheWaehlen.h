#pragma once
// The language dialog of the very first start: the four greetings, one radio button per language
// (captioned with the language's own name). The language of the session (LC_ALL, LC_MESSAGES, LANG)
// is preselected when it is one of the four, else German; the Cancel button speaks the language
// selected.
//
// Whoever meets it has not chosen a language yet and may not read the buttons: the arrow keys always
// change the language (wherever the focus is) and Enter takes the selected one, so no single key
// slips onto "cancel", which ends the program.

#include <QList>
#include <functional>
#include <optional>

#include "l10n/Language.h"
#include "ui/BannerDialog.h"

class QLabel;
class QRadioButton;

namespace portvue {

class Tsprachwahl : public BannerDialog {
    Q_OBJECT
  public:
    explicit Tsprachwahl(QWidget* parent = nullptr);

    // The chosen language (index of TSprachenTyp); valid after the dialog ended with OK.
    int lng = lang_de;

    QLabel* textLabel() const { return m_text; }
    const QList<QRadioButton*>& languageButtons() const { return m_buttons; }

    // Window caption and banner: this dialog speaks all four languages at once.
    static QString caption();

  public slots:
    void accept() override;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Selects the language `step` places after (or before) the selected one, and focuses it.
    void moveSelection(int step);
    // The Cancel button in the language selected.
    void languageSelected(int language);

    QLabel* m_text = nullptr;
    QList<QRadioButton*> m_buttons;
};

// The language a session's locale names ("fr_BE.UTF-8", "nl", "de_DE@euro"), when it is one of the
// four.
std::optional<TSprachenTyp> languageOfLocale(const QString& locale);
// The language of this session: the first of LC_ALL, LC_MESSAGES, LANG that is set, when it names one
// of the four.
std::optional<TSprachenTyp> sessionLanguage();

// Shows the language dialog. On OK the chosen language is stored through `schreibeSprache` and becomes
// the current language; returns false when the user cancels (nothing is stored then).
bool sprachewaehlen(const std::function<void(TSprachenTyp)>& schreibeSprache, QWidget* parent = nullptr);

}  // namespace portvue
