// Access keys: one character per text, unique among the texts of a window, word starts first, and the
// keys reach the controls (labels, buttons, icon-only buttons as shortcuts).

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "ui/AccessKeys.h"

using namespace portvue;

namespace {

TEST(AccessKeys, EveryTextGetsAFreeCharacterWordStartsFirst) {
    const struct {
        QStringList texts;
        QString reserved;
        QStringList marked;
    } cases[] = {
        {{"Cameras", "Preview", "Export Video", "export current frame", "Cancel"},
         {},
         {"&Cameras", "&Preview", "&Export Video", "export current &frame", "C&ancel"}},
        // The second word's start before any inner letter.
        {{"Open", "Open folder"}, {}, {"&Open", "Open &folder"}},
        // Digits count; punctuation never.
        {{"x 1/8", "x 1/4"}, {}, {"&x 1/8", "x &1/4"}},
        // Reserved characters are left to others; case does not matter.
        {{"Save"}, "s", {"S&ave"}},
        // Nothing free: no key. A literal ampersand stays one.
        {{"ab", "ba", "A & B"}, {}, {"&ab", "&ba", "A && B"}},
        // Plain letters before accented ones.
        {{"Über", "Ü"}, {}, {"Ü&ber", "&Ü"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withAccessKeys(c.texts, c.reserved), c.marked) << c.texts.join('|').toStdString();
}

TEST(AccessKeys, KeyOfAMarkedText) {
    EXPECT_EQ(accessKeyOf("export &current frame"), QChar('c'));
    EXPECT_EQ(accessKeyOf("A && &B"), QChar('b'));
    EXPECT_TRUE(accessKeyOf("A && B").isNull());
}

TEST(AccessKeys, ControlsGetTheirKeysIconOnlyButtonsTooNamedInTheirToolTips) {
    QWidget window;
    auto* label = new QLabel(&window);
    auto* edit = new QLineEdit(&window);
    label->setBuddy(edit);
    auto* button = new QPushButton(&window);
    auto* play = new QToolButton(&window);
    play->setToolButtonStyle(Qt::ToolButtonIconOnly);
    assignAccessKeys({{label, "Path"}, {button, "Play"}, {play, "Play"}});
    EXPECT_EQ(label->text(), "&Path");
    EXPECT_EQ(button->text(), "P&lay");
    EXPECT_EQ(play->text(), "Pl&ay");
    EXPECT_EQ(play->shortcut(), QKeySequence("Alt+A"));
    EXPECT_TRUE(play->toolTip().startsWith("Play (")) << play->toolTip().toStdString();
    // Set again (another language): the old marks do not count.
    assignAccessKeys({{label, "Pfad"}, {button, "Wiedergabe"}, {play, "Wiedergabe"}});
    EXPECT_EQ(label->text(), "&Pfad");
    EXPECT_EQ(button->text(), "&Wiedergabe");
    EXPECT_EQ(play->shortcut(), QKeySequence("Alt+I"));
    EXPECT_EQ(play->text(), "W&iedergabe");
}

}  // namespace
