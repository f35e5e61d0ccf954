#pragma once
// Prompts that answer from a script instead of a screen and keep everything that was asked. Install
// them for a test's lifetime with ScopedPrompts:
//
//     test::RecordingPrompts asked;
//     ScopedPrompts use(asked);
//     asked.answers.push_back(QMessageBox::Yes);
//     ... ;
//     EXPECT_EQ(asked.messages.at(0).text, ...);

#include <QString>
#include <deque>
#include <vector>

#include "ui/Prompts.h"

namespace portvue::test {

class RecordingPrompts : public Prompts {
  public:
    struct Message {
        QWidget* parent;
        Kind kind;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
    };
    struct Chooser {
        enum Which { Folder, SaveFile, OpenFile } which;
        QWidget* parent;
        QString title;
        QString start;  // start folder or suggested path
        QString filter;
    };

    // Answers to message boxes, used in order. Without one, a box with a single button answers with
    // it and any other box counts as closed without a choice.
    std::deque<QMessageBox::StandardButton> answers;
    // Answers to the choosers, used in order; without one the chooser counts as cancelled.
    std::deque<QString> chosen;

    std::vector<Message> messages;
    std::vector<Chooser> choosers;

    QMessageBox::StandardButton message(QWidget* parent, Kind kind, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton) override {
        messages.push_back({parent, kind, title, text, buttons});
        if (!answers.empty()) {
            const QMessageBox::StandardButton a = answers.front();
            answers.pop_front();
            return a;
        }
        const int bits = int(buttons);
        if (bits != 0 && (bits & (bits - 1)) == 0) return QMessageBox::StandardButton(bits);
        return QMessageBox::NoButton;
    }
    QString chooseFolder(QWidget* parent, const QString& title, const QString& startFolder) override {
        return choose({Chooser::Folder, parent, title, startFolder, QString()});
    }
    QString chooseSaveFile(QWidget* parent, const QString& title, const QString& suggestedPath,
                           const QString& filter) override {
        return choose({Chooser::SaveFile, parent, title, suggestedPath, filter});
    }
    QString chooseOpenFile(QWidget* parent, const QString& title, const QString& startFolder,
                           const QString& filter) override {
        return choose({Chooser::OpenFile, parent, title, startFolder, filter});
    }

  private:
    QString choose(Chooser c) {
        choosers.push_back(std::move(c));
        if (chosen.empty()) return {};
        QString a = chosen.front();
        chosen.pop_front();
        return a;
    }
};

}  // namespace portvue::test
