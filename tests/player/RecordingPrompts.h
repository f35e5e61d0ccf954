#pragma once
// Prompts that answer without a screen: every message box is recorded and answered with OK, every
// save chooser answers with a path the test set (or the suggested one) and records what it was asked.

#include <QStringList>

#include "ui/Prompts.h"

namespace portvue::test {

class RecordingPrompts : public Prompts {
  public:
    struct Message {
        Kind kind;
        QString title, text;
    };
    QList<Message> messages;
    QStringList suggested;  // suggested paths of the save choosers, in order
    QStringList filters;
    QString saveAnswer;             // empty: cancel
    bool acceptSuggestion = false;  // answer with the suggested path

    QMessageBox::StandardButton message(QWidget*, Kind kind, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons, QMessageBox::StandardButton) override {
        messages.append({kind, title, text});
        return QMessageBox::Ok;
    }
    QString chooseFolder(QWidget*, const QString&, const QString&) override { return folderAnswer; }
    QString chooseSaveFile(QWidget*, const QString&, const QString& suggestedPath,
                           const QString& filter) override {
        suggested.append(suggestedPath);
        filters.append(filter);
        return acceptSuggestion ? suggestedPath : saveAnswer;
    }
    QString chooseOpenFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QStringList openedFolders;
    QString folderAnswer;  // what chooseFolder answers (empty: cancel)
    bool openFolder(const QString& folder) override {
        openedFolders.append(folder);
        return true;
    }
};

}  // namespace portvue::test
