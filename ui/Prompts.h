#pragma once
// Every question and notice the program puts in front of the user goes through here: message boxes
// and the file and folder choosers. Windows call prompts(); tests install their own Prompts to
// answer without a screen and to see what was asked (ScopedPrompts).
//
// Buttons carry the catalogue's words in the current language ("Yes", "No", "OK", "Cancel") so a
// message box never mixes languages.

#include <QMessageBox>
#include <QString>

class QWidget;

namespace portvue {

class Prompts {
  public:
    enum class Kind { Information, Warning, Critical, Question };

    virtual ~Prompts() = default;

    // A modal message box over `parent` (nullptr: over nothing). Returns the button chosen, or
    // `escapeButton`-like QMessageBox::NoButton when the box was closed without a choice.
    virtual QMessageBox::StandardButton message(
        QWidget* parent, Kind kind, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) = 0;

    // A folder chosen by the user, or an empty text when cancelled.
    virtual QString chooseFolder(QWidget* parent, const QString& title, const QString& startFolder) = 0;

    // A file name to save to (the user confirmed overwriting), or an empty text when cancelled.
    // `filter` as QFileDialog takes it, e.g. "JPEG (*.jpg)"; a name typed without an extension gets
    // the filter's first one. `suggestedPath` is a folder, or a folder and a file name.
    virtual QString chooseSaveFile(QWidget* parent, const QString& title, const QString& suggestedPath,
                                   const QString& filter) = 0;

    // An existing file to open, or an empty text when cancelled.
    virtual QString chooseOpenFile(QWidget* parent, const QString& title, const QString& startFolder,
                                   const QString& filter) = 0;

    // Shows `folder` in the desktop's file manager. False when there is nothing to show it with.
    virtual bool openFolder(const QString& folder);

    // Shorthands.
    void inform(QWidget* parent, const QString& title, const QString& text);
    void warn(QWidget* parent, const QString& title, const QString& text);
    void critical(QWidget* parent, const QString& title, const QString& text);
    // True when the user answered "Yes" to a Yes/No question.
    bool askYesNo(QWidget* parent, const QString& title, const QString& text,
                  QMessageBox::StandardButton defaultButton = QMessageBox::No);
};

// The prompts in use: the Qt dialogs unless a test installed others.
Prompts& prompts();

// Installs `replacement` for its lifetime (tests); the previous prompts come back afterwards.
class ScopedPrompts {
  public:
    explicit ScopedPrompts(Prompts& replacement);
    ~ScopedPrompts();
    ScopedPrompts(const ScopedPrompts&) = delete;
    ScopedPrompts& operator=(const ScopedPrompts&) = delete;

  private:
    Prompts* m_previous;
};

// The Qt dialogs, with catalogue button texts and the program's window icon.
class QtPrompts : public Prompts {
  public:
    QMessageBox::StandardButton message(QWidget* parent, Kind kind, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;
    QString chooseFolder(QWidget* parent, const QString& title, const QString& startFolder) override;
    QString chooseSaveFile(QWidget* parent, const QString& title, const QString& suggestedPath,
                           const QString& filter) override;
    QString chooseOpenFile(QWidget* parent, const QString& title, const QString& startFolder,
                           const QString& filter) override;
};

// The extension of the first "*.ext" pattern of a file chooser filter, in lower case ("jpg" for
// "Bilddateien (*.JPG *.jpg)"); empty when there is none.
QString defaultSuffixOfFilter(const QString& filter);

// Sets the catalogue's words on the standard buttons of `box` (Yes, No, OK, Cancel, Close).
void translateStandardButtons(QMessageBox& box);

}  // namespace portvue
