/*
 * Builds and runs the autostart question: TautoStartFrame shows four radio buttons, choice() reads
 * which one is checked, and applyAutostartChoice turns that into either a written autostart entry
 * or a configuration flag. askAutostart ties these together at start-up and skips the dialog when
 * the flag is already set or an entry already exists. Write failures come back as text, so
 * askAutostart can show them without ending the start-up.
 */
#include "app/autoFrame.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/Autostart.h"
#include "config/cfgUnit.h"
#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"
#include "ui/Prompts.h"

namespace portvue {

TautoStartFrame::TautoStartFrame(bool frage, QWidget* parent)
    : BannerDialog(QSize(520, 300), QStringLiteral("seite"), parent) {
    setObjectName(QStringLiteral("autoStartFrame"));
    setWindowTitle(msg(txt::StartVarnekAutomatically));
    setBannerText(QStringLiteral("  ") + msg(txt::StartVarnekAutomatically));
    setContentWhite(true);
    okButton()->setText(msg(txt::Ok));
    cancelButton()->setText(msg(txt::Cancel));

    m_question = new QLabel(labelText(msg(txt::AskAutostart)), this);
    m_question->setObjectName(QStringLiteral("questionLabel"));
    m_question->setWordWrap(true);
    contentLayout()->addWidget(m_question);
    contentLayout()->addSpacing(6);

    // The buttons share one QButtonGroup, so checking one unchecks the others.
    auto* group = new QButtonGroup(this);
    auto add = [&](txt::Id text, const char* name) {
        auto* rb = new QRadioButton(msg(text), this);
        rb->setObjectName(QString::fromLatin1(name));
        group->addButton(rb);
        contentLayout()->addWidget(rb);
        return rb;
    };
    m_yes = add(txt::Yes, "yesButton");
    m_yesAll = add(txt::YesForAllUsers, "yesAllButton");
    m_no = add(txt::No, "noButton");
    m_nie = add(txt::NoDontAskAgain, "nieButton");
    // Hidden rather than left out, so choice() and the nieButton accessor still work when the
    // option is not offered.
    m_nie->setVisible(frage);
    // Yes is preselected, so accepting without touching the buttons writes the entry for this
    // user.
    m_yes->setChecked(true);
    contentLayout()->addStretch(1);
}

TautoStartFrame::Choice TautoStartFrame::choice() const {
    if (m_yesAll->isChecked()) return Choice::YesAllUsers;
    if (m_no->isChecked()) return Choice::No;
    // The hidden check keeps a hidden option from yielding NeverAsk; anything unmatched falls back
    // to Yes.
    if (m_nie->isChecked() && !m_nie->isHidden()) return Choice::NeverAsk;
    return Choice::Yes;
}

QString autostartWriteErrorText(const QString& path, const QString& reason) {
    return msg(txt::AutostartWriteFailed).arg(path, reason);
}

QString applyAutostartChoice(TautoStartFrame::Choice choice, TVideoConfig& config,
                             const AutostartLocations& where, const QString& executable) {
    switch (choice) {
        case TautoStartFrame::Choice::Yes:
        case TautoStartFrame::Choice::YesAllUsers: {
            // Yes writes into the user's directory and YesAllUsers into the system one, both with
            // the same executable path.
            const QString dir = choice == TautoStartFrame::Choice::Yes ? where.userDir : where.systemDir;
            const AutostartWriteResult r = writeAutostartEntry(dir, executable);
            return r.ok ? QString() : autostartWriteErrorText(r.path, r.error);
        }
        case TautoStartFrame::Choice::NeverAsk:
            // Only a configuration flag is stored: no entry is written and no error text can come
            // back.
            config.schreibeAutostart(true);
            return QString();
        case TautoStartFrame::Choice::No:
            return QString();  // asked again at the next start
    }
    // Reached only for a value outside the enum's four cases.
    return QString();
}

bool askAutostart(TVideoConfig& config, const AutostartLocations& where, const QString& executable,
                  QWidget* parent) {
    if (config.liesAutostart()) return true;
    if (autostartEntryExists(where)) return true;
    TautoStartFrame dialog(true, parent);
    // Cancelling returns false before anything is written.
    if (dialog.exec() != QDialog::Accepted) return false;
    const QString error = applyAutostartChoice(dialog.choice(), config, where, executable);
    // A failed write is shown, but the function still returns true, so the start-up goes on
    // without autostart.
    if (!error.isEmpty()) {
        prompts().critical(parent, msg(txt::StartVarnekAutomatically), error);
    }
    return true;
}

}  // namespace portvue
