/*
 * Builds the first-start language dialog and the helpers that read the session's locale. The
 * constructor lists the greeting in every language and adds one radio button per language to a
 * button group whose ids are the language indexes. It preselects the session language and routes
 * arrow keys from all buttons through eventFilter to moveSelection. Toggling a button renames
 * Cancel. accept stores the checked index in `lng`, which sprachewaehlen turns into the stored and
 * current language.
 */
#include "dialogs/spracheWaehlen.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"

namespace portvue {

QString Tsprachwahl::caption() {
    return QStringLiteral("Sprache wählen / Choose your language");
}

Tsprachwahl::Tsprachwahl(QWidget* parent) : BannerDialog(QSize(628, 451), QStringLiteral("seite"), parent) {
    setObjectName(QStringLiteral("sprachwahl"));
    setWindowTitle(caption());
    setBannerText(QStringLiteral("  ") + caption());
    setContentWhite(true);

    // Message 1 in every language, one per line: whoever starts the program finds a line they read.
    QString greeting;
    for (int l = 0; l < kLanguageCount; ++l)
        greeting +=
            catalogueText(txt::ChooseYourLanguage, static_cast<TSprachenTyp>(l)) + QStringLiteral("\r\n");
    m_text = new QLabel(labelText(greeting), this);
    m_text->setObjectName(QStringLiteral("textLabel"));
    QFont f = m_text->font();
    // Scales the label's default size by 1.15; a 9 pt font becomes 10.35 pt.
    f.setPointSizeF(f.pointSizeF() * 1.15);
    m_text->setFont(f);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    contentLayout()->addWidget(m_text);

    auto* radioPanel = new QWidget(this);
    radioPanel->setObjectName(QStringLiteral("radioPanel"));
    auto* radios = new QVBoxLayout(radioPanel);
    radios->setContentsMargins(4, 4, 4, 4);
    radios->setSpacing(6);
    auto* group = new QButtonGroup(this);
    for (int l = 0; l < kLanguageCount; ++l) {
        // Each language is offered under its own name (message 2 of its own column).
        auto* rb =
            new QRadioButton(catalogueText(txt::LanguageName, static_cast<TSprachenTyp>(l)), radioPanel);
        rb->setObjectName(QStringLiteral("lang%1").arg(l));
        rb->setMinimumWidth(200);
        // The id equals the language index and the button's position in m_buttons, so ids, list
        // positions and TSprachenTyp values all line up.
        group->addButton(rb, l);
        radios->addWidget(rb);
        m_buttons.append(rb);
    }
    // idToggled fires for the button switched off as well as the one switched on; only the latter
    // renames Cancel.
    connect(group, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on) languageSelected(id);
    });
    // The connection already exists, so this check renames Cancel at once. Without a usable
    // session locale, German is checked.
    m_buttons[sessionLanguage().value_or(lang_de)]->setChecked(true);
    contentLayout()->addWidget(radioPanel);
    contentLayout()->addStretch(1);

    // Arrow keys on the buttons would walk the focus from OK to Cancel; here they choose a language.
    // Neither button takes Enter for itself: Enter always means OK with the selected language.
    for (QPushButton* b : {okButton(), cancelButton()}) {
        b->installEventFilter(this);
        b->setAutoDefault(false);
    }
    okButton()->setDefault(true);
    // The radio buttons get the filter too, so arrows on them also go through moveSelection and
    // stop at the first and last language.
    for (QRadioButton* rb : m_buttons) rb->installEventFilter(this);
}

void Tsprachwahl::languageSelected(int language) {
    // The button id is turned back into a language, and that language's catalogue supplies the
    // Cancel caption.
    cancelButton()->setText(catalogueText(txt::Cancel, languageFromInt(language)));
}

void Tsprachwahl::showEvent(QShowEvent* event) {
    BannerDialog::showEvent(event);
    for (int i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i]->isChecked()) {
            // Focus starts on the checked radio button, so the first arrow press already acts on
            // the language list.
            m_buttons[i]->setFocus(Qt::OtherFocusReason);
            languageSelected(i);  // no language is chosen yet: not the program's current one
        }
}

void Tsprachwahl::moveSelection(int step) {
    // Starts from 0 when nothing is checked: Down then selects the second language and Up stays on
    // the first.
    int current = 0;
    for (int i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i]->isChecked()) current = i;
    // Clamped, not wrapped. With four buttons, Down on index 3 gives clamp(4, 0, 3) = 3, so the
    // selection stays put.
    const int next = std::clamp(current + step, 0, int(m_buttons.size()) - 1);
    m_buttons[next]->setChecked(true);
    m_buttons[next]->setFocus(Qt::OtherFocusReason);
}

bool Tsprachwahl::eventFilter(QObject* watched, QEvent* event) {
    // Returning true consumes the arrow key so the watched widget never handles it; every other
    // key and event goes to the base filter.
    if (event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Up:
            case Qt::Key_Left:
                moveSelection(-1);
                return true;
            case Qt::Key_Down:
            case Qt::Key_Right:
                moveSelection(1);
                return true;
            default:
                break;
        }
    }
    return BannerDialog::eventFilter(watched, event);
}

void Tsprachwahl::accept() {
    for (int i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i]->isChecked()) lng = i;
    BannerDialog::accept();
}

std::optional<TSprachenTyp> languageOfLocale(const QString& locale) {
    // Only the first two letters count, lower-cased. "fr_BE.UTF-8" gives "fr" with '_' as the
    // third character, so French. "nl" is too short for the letter test and gives Dutch. "C" gives
    // "c" and no language.
    const QString code = locale.left(2).toLower();
    if (locale.size() > 2 && locale[2].isLetter()) return std::nullopt;  // "deu", "english", ...
    for (const auto& [name, language] : {std::pair{"de", lang_de}, std::pair{"en", lang_en},
                                         std::pair{"fr", lang_fr}, std::pair{"nl", lang_nl}})
        if (code == QLatin1String(name)) return language;
    return std::nullopt;
}

std::optional<TSprachenTyp> sessionLanguage() {
    // The first variable that is set decides even when it names none of the four: LC_ALL=C gives
    // nothing without LANG being read.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty()) return languageOfLocale(value);
    }
    return std::nullopt;
}

// The dialog lives on the stack and exec blocks until it ends. The store callback may be empty and
// runs before the language is switched.
bool sprachewaehlen(const std::function<void(TSprachenTyp)>& schreibeSprache, QWidget* parent) {
    Tsprachwahl dialog(parent);
    // Cancel or closing the window returns here with nothing stored and the current language
    // unchanged.
    if (dialog.exec() != QDialog::Accepted) return false;
    const TSprachenTyp chosen = languageFromInt(dialog.lng);
    if (schreibeSprache) schreibeSprache(chosen);
    setCurrentLanguage(chosen);
    return true;
}

}  // namespace portvue
