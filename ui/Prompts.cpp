/*
 * Every message box and file or folder chooser goes through a replaceable Prompts object.
 * prompts() returns the replacement stored in g_current, otherwise a QtPrompts built on first use.
 * ScopedPrompts saves the previous pointer and puts it back on destruction, so nested replacements
 * unwind in reverse order. The shorthands all end in the virtual message(), so a replacement sees
 * every notice with its Kind. QtPrompts builds the Qt dialogs: plain-text messages, a fixed dialog
 * frame, catalogue button texts, and a save chooser whose default suffix comes from its filter.
 */
#include "ui/Prompts.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"
#include "platform/ProcessState.h"
#include "ui/AppTitle.h"
#include "ui/DialogFrame.h"

namespace portvue {

namespace {

// Null while no replacement is installed; only ScopedPrompts writes it.
Prompts* g_current = nullptr;
// A ScopedPrompts belongs to the scope that made it.
[[maybe_unused]] const bool g_resetPrompts = (registerProcessStateReset([] {
                                                  // Empty text when nothing is left installed;
                                                  // otherwise the leftover pointer is dropped, so
                                                  // later prompts() calls reach the Qt dialogs, and a
                                                  // text naming it is returned. The comma with true
                                                  // lets the registration run during static
                                                  // initialisation.
                                                  if (!g_current) return QString();
                                                  g_current = nullptr;
                                                  return QStringLiteral("a ScopedPrompts is still installed");
                                              }),
                                              true);

QMessageBox::Icon iconFor(Prompts::Kind kind) {
    switch (kind) {
        case Prompts::Kind::Information:
            return QMessageBox::Information;
        case Prompts::Kind::Warning:
            return QMessageBox::Warning;
        case Prompts::Kind::Critical:
            return QMessageBox::Critical;
        case Prompts::Kind::Question:
            return QMessageBox::Question;
    }
    // Reached only for a value outside the four enumerators.
    return QMessageBox::NoIcon;
}

}  // namespace

bool Prompts::openFolder(const QString& folder) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void Prompts::inform(QWidget* parent, const QString& title, const QString& text) {
    message(parent, Kind::Information, title, text);
}

void Prompts::warn(QWidget* parent, const QString& title, const QString& text) {
    message(parent, Kind::Warning, title, text);
}

void Prompts::critical(QWidget* parent, const QString& title, const QString& text) {
    message(parent, Kind::Critical, title, text);
}

bool Prompts::askYesNo(QWidget* parent, const QString& title, const QString& text,
                       QMessageBox::StandardButton defaultButton) {
    // Any answer but Yes counts as false, including a box closed without a choice (NoButton).
    return message(parent, Kind::Question, title, text, QMessageBox::Yes | QMessageBox::No, defaultButton) ==
           QMessageBox::Yes;
}

QString defaultSuffixOfFilter(const QString& filter) {
    // Built once. "Text (*.TXT *.log)" captures "TXT" and returns "txt"; a filter of "*" or "*.*"
    // alone has no match and gives an empty suffix.
    static const QRegularExpression kPattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    const QRegularExpressionMatch m = kPattern.match(filter);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

Prompts& prompts() {
    // Used whenever no replacement is installed, and kept for the rest of the process.
    static QtPrompts qt;
    return g_current ? *g_current : qt;
}

ScopedPrompts::ScopedPrompts(Prompts& replacement) : m_previous(g_current) {
    g_current = &replacement;
}

ScopedPrompts::~ScopedPrompts() {
    g_current = m_previous;
}

void translateStandardButtons(QMessageBox& box) {
    const struct {
        QMessageBox::StandardButton button;
        txt::Id text;
    } kTexts[] = {{QMessageBox::Yes, txt::Yes},
                  {QMessageBox::No, txt::No},
                  {QMessageBox::Ok, txt::Ok},
                  {QMessageBox::Cancel, txt::Cancel},
                  {QMessageBox::Close, txt::CloseButton}};
    // box.button() gives null for buttons the box lacks, so only the buttons present are renamed.
    for (const auto& t : kTexts)
        if (QAbstractButton* b = box.button(t.button)) b->setText(msg(t.text));
}

QMessageBox::StandardButton QtPrompts::message(QWidget* parent, Kind kind, const QString& title,
                                               const QString& text, QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton) {
    // An empty title falls back to applicationTitle(); the text is left empty here and set below,
    // after the plain-text format.
    QMessageBox box(iconFor(kind), title.isEmpty() ? applicationTitle() : title, QString(), buttons, parent);
    // Messages carry names and answers from devices: shown as written, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    fixedDialogFrame(&box);
    box.setWindowIcon(applicationWindowIcon());
    if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
    translateStandardButtons(box);
    const int result = box.exec();
    // clickedButton() is null when the box was closed without pressing a button; that case is
    // reported as NoButton rather than as exec()'s result.
    return box.clickedButton() ? static_cast<QMessageBox::StandardButton>(result) : QMessageBox::NoButton;
}

QString QtPrompts::chooseFolder(QWidget* parent, const QString& title, const QString& startFolder) {
    return QFileDialog::getExistingDirectory(parent, title, startFolder, QFileDialog::ShowDirsOnly);
}

QString QtPrompts::chooseSaveFile(QWidget* parent, const QString& title, const QString& suggestedPath,
                                  const QString& filter) {
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // An empty filter keeps the dialog's own filter and yields no suffix, so a typed name stays as
    // typed.
    if (!filter.isEmpty()) dialog.setNameFilter(filter);
    const QString suffix = defaultSuffixOfFilter(filter);
    if (!suffix.isEmpty()) dialog.setDefaultSuffix(suffix);
    const QFileInfo suggested(suggestedPath);
    // A folder, or an empty path, goes to setDirectory as it stands; a path naming a file opens in
    // its folder with the name filled in: "/tmp/shot.jpg" gives folder "/tmp" and name "shot.jpg".
    if (suggestedPath.isEmpty() || suggested.isDir()) {
        dialog.setDirectory(suggestedPath);
    } else {
        dialog.setDirectory(suggested.absolutePath());
        dialog.selectFile(suggested.fileName());
    }
    // Cancelling, or accepting with nothing selected, gives an empty text.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

QString QtPrompts::chooseOpenFile(QWidget* parent, const QString& title, const QString& startFolder,
                                  const QString& filter) {
    return QFileDialog::getOpenFileName(parent, title, startFolder, filter);
}

}  // namespace portvue
