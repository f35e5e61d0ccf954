/*
 * Checks the small input dialogs in each of the four catalogue languages. The parameterised
 * fixture switches the current language before each run and restores it afterwards. Each test
 * shows a dialog, compares its title, banner and labels with catalogue texts, then clicks OK or
 * Cancel and reads back the entered value. The tests without a language parameter check three
 * things: message boxes and banners show plain text, empty and cancelled entries treat the
 * password in set ways, and texts are looked up when a dialog is shown rather than when it is
 * built.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "dialogs/adminPass.h"
#include "dialogs/serverPathForm.h"
#include "dialogs/servernameForm.h"
#include "dialogs/videoWaehlen.h"
#include "dialogs/videoZugangAbfrage.h"
#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"
#include "ui/DialogFrame.h"
#include "ui/Prompts.h"

namespace portvue {
namespace {

// Indexes the name array by the enum value itself, so every parameter must be one of the four
// languages with values 0 to 3, in the order German, English, French, Dutch.
std::string languageName(const ::testing::TestParamInfo<TSprachenTyp>& info) {
    static const char* const kNames[] = {"German", "English", "French", "Dutch"};
    return kNames[info.param];
}

class SmallDialogs : public ::testing::TestWithParam<TSprachenTyp> {
  protected:
    // The current language is saved before the switch so that TearDown can put it back, and tests
    // that rely on the global language see no change.
    void SetUp() override {
        m_before = currentLanguage();
        setCurrentLanguage(GetParam());
    }
    void TearDown() override { setCurrentLanguage(m_before); }
    // Looks up entry n for the parameter language directly, not through the current language, so
    // each expectation does not depend on the lookup path the dialog uses.
    static QString t(int n) { return catalogueText(n, GetParam()); }

  private:
    TSprachenTyp m_before = lang_de;
};

// With station set to entry 29, the title is entry 28 followed by entry 29, and the banner is that
// title with two leading blanks. OK accepts the dialog and copies the edit's text into password.
TEST_P(SmallDialogs, AdminPasswordForThisProgram) {
    TadminPassForm d;
    d.station = t(29);
    d.show();
    EXPECT_EQ(d.windowTitle(), t(28) + t(29));
    EXPECT_EQ(d.bannerText(), QStringLiteral("  ") + t(28) + t(29));
    EXPECT_EQ(d.textLabel()->text(), t(26));
    EXPECT_EQ(d.adminPassEdit()->echoMode(), QLineEdit::Password);
    d.adminPassEdit()->setText(QStringLiteral("geheim"));
    d.okButton()->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.password, QStringLiteral("geheim"));
}

// Setting video switches the prompt from entry 26 to entry 27, and the title then ends with the
// given station name.
TEST_P(SmallDialogs, AdminPasswordOfAVideoServerNamesTheServer) {
    TadminPassForm d;
    d.station = QStringLiteral("Eingang Nord");
    d.video = true;
    d.show();
    EXPECT_EQ(d.windowTitle(), t(28) + QStringLiteral("Eingang Nord"));
    EXPECT_EQ(d.textLabel()->text(), t(27));
}

// The same checks run once for a camera and once for a server; only the prompt entry differs, 77
// for a camera and 76 for a server. The entry shows its text in Normal echo, and password gets the
// text present when OK is clicked, "Hoftor".
TEST_P(SmallDialogs, ServerNameForCameraAndServer) {
    for (bool camera : {true, false}) {
        TserverNameFormular d;
        d.isCamera = camera;
        d.station = QStringLiteral("Hof");
        d.adminPassEdit()->setText(QStringLiteral("Hof"));
        d.show();
        EXPECT_EQ(d.windowTitle(), t(75));
        EXPECT_EQ(d.bannerText(), QStringLiteral("  ") + t(75) + QStringLiteral(": Hof"));
        EXPECT_EQ(d.textLabel()->text(), t(camera ? 77 : 76));
        EXPECT_EQ(d.adminPassEdit()->echoMode(), QLineEdit::Normal);
        d.adminPassEdit()->setText(QStringLiteral("Hoftor"));
        d.okButton()->click();
        EXPECT_EQ(d.password, QStringLiteral("Hoftor"));
    }
}

// This has the same shape as the server-name dialog, using entries 230 to 232; the edit accessed
// as adminPassEdit holds a stream path here, and that path ends up in password.
TEST_P(SmallDialogs, StreamPathForCameraAndServer) {
    for (bool camera : {true, false}) {
        TserverPathFormular d;
        d.isCamera = camera;
        d.station = QStringLiteral("Garage");
        d.show();
        EXPECT_EQ(d.windowTitle(), t(230));
        EXPECT_EQ(d.bannerText(), QStringLiteral("  ") + t(230) + QStringLiteral(": Garage"));
        EXPECT_EQ(d.textLabel()->text(), t(camera ? 232 : 231));
        d.adminPassEdit()->setText(QStringLiteral("/mjpg/video.mjpg"));
        d.okButton()->click();
        EXPECT_EQ(d.password, QStringLiteral("/mjpg/video.mjpg"));
    }
}

// Unlike the other dialogs, both the title and the banner are entry 195 followed directly by the
// camera name, with no leading blanks.
TEST_P(SmallDialogs, AccessDataNamesTheCamera) {
    TZugangAbfrage d;
    d.videoName = QStringLiteral("Einfahrt");
    d.show();
    EXPECT_EQ(d.windowTitle(), t(195) + QStringLiteral("Einfahrt"));
    EXPECT_EQ(d.bannerText(), t(195) + QStringLiteral("Einfahrt"));
    EXPECT_EQ(d.userNameLabel()->text(), t(14));
    EXPECT_EQ(d.passwordLabel()->text(), t(15));
    EXPECT_EQ(d.passwordEdit()->echoMode(), QLineEdit::Normal);
}

// The combo box must not be editable, so only listed servers can be chosen; after OK the item at
// index 1 is still current.
TEST_P(SmallDialogs, VideoServerChoiceIsAListWithoutFreeText) {
    TvideoWaehl d;
    d.serverBox()->addItems({QStringLiteral("Haustür"), QStringLiteral("Hoftor")});
    d.serverBox()->setCurrentIndex(1);
    d.show();
    EXPECT_EQ(d.windowTitle(), t(33));
    EXPECT_EQ(d.bannerText(), QStringLiteral("  ") + t(33));
    EXPECT_EQ(d.textLabel()->text(), t(34));
    EXPECT_FALSE(d.serverBox()->isEditable());
    d.okButton()->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.serverBox()->currentText(), QStringLiteral("Hoftor"));
}

// All five dialogs are used through their common BannerDialog base, so one loop checks each of
// them for the OK caption (entry 9), the Cancel caption (entry 10), OK as the default button and a
// window icon being set.
TEST_P(SmallDialogs, ButtonCaptionsSpeakTheDialogsLanguage) {
    TadminPassForm a;
    TserverNameFormular n;
    TserverPathFormular p;
    TZugangAbfrage z;
    TvideoWaehl v;
    for (BannerDialog* d : std::initializer_list<BannerDialog*>{&a, &n, &p, &z, &v}) {
        d->show();
        EXPECT_EQ(d->okButton()->text(), t(9));
        EXPECT_EQ(d->cancelButton()->text(), t(10));
        EXPECT_TRUE(d->okButton()->isDefault());
        EXPECT_FALSE(d->windowIcon().isNull());
    }
}

// Dialogs that cannot grow have no maximise (or minimise) button, are wide enough for their whole
// title in every language, and hide passwords like every other program does (no "#").
TEST_P(SmallDialogs, FixedFrameWholeTitleAndOneWayOfHidingPasswords) {
    // Giving the admin dialog a station produces its full title, so the width check below measures
    // a real title.
    TadminPassForm a;
    a.station = t(29);
    TserverNameFormular n;
    TserverPathFormular p;
    TZugangAbfrage z;
    TvideoWaehl v;
    for (BannerDialog* d : std::initializer_list<BannerDialog*>{&a, &n, &p, &z, &v}) {
        // Labels each failure with the dialog's object name, so it is clear which of the five
        // dialogs failed.
        SCOPED_TRACE(d->objectName().toStdString());
        d->show();
        EXPECT_FALSE(d->windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_FALSE(d->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_TRUE(d->windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_GE(d->width(), widthForTitle(d->windowTitle()));
        // A password field passes only with an empty style sheet, leaving the masking to the line
        // edit's own Password echo mode.
        for (QLineEdit* e : d->findChildren<QLineEdit*>()) {
            if (e->echoMode() == QLineEdit::Password) {
                EXPECT_TRUE(e->styleSheet().isEmpty());
            }
        }
    }
    QMessageBox* seen = nullptr;
    Qt::WindowFlags flags;
    // inform blocks in a modal message box. This zero-delay timer fires inside that box's event
    // loop, records the box's flags and accepts it so that inform returns. If no message box is
    // modal, seen stays null and the assertion below fails.
    QTimer::singleShot(0, [&] {
        seen = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (seen) {
            flags = seen->windowFlags();
            seen->accept();
        }
    });
    prompts().inform(nullptr, QStringLiteral("Varnek Portvue"), t(26));
    ASSERT_NE(seen, nullptr);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
}

// Runs every SmallDialogs test once per language, and languageName gives each run its readable
// name.
INSTANTIATE_TEST_SUITE_P(AllLanguages, SmallDialogs, ::testing::Values(lang_de, lang_en, lang_fr, lang_nl),
                         languageName);

TEST(SmallDialog, MessagesAndBannersShowTextNeverMarkup) {
    // A message that carries a device's words, and a banner that names a camera.
    QString shown;
    // The format starts out as RichText, so the check below passes only if the box really reports
    // PlainText.
    Qt::TextFormat format = Qt::RichText;
    // A failed ASSERT inside the lambda only leaves the lambda; the outer expectations then fail
    // on their unchanged values.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shown = box->text();
        format = box->textFormat();
        box->button(QMessageBox::Ok)->click();
    });
    QtPrompts qt;
    // The call goes through a Prompts reference, so it is dispatched through the base interface,
    // and the markup must appear literally in the box.
    static_cast<Prompts&>(qt).critical(nullptr, QString(), QStringLiteral("refused: <b>500</b>"));
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown, QStringLiteral("refused: <b>500</b>"));

    TZugangAbfrage access;
    access.videoName = QStringLiteral("<i>Porch</i>\r\nBack");
    access.show();
    EXPECT_EQ(access.banner()->textFormat(), Qt::PlainText);
    // The markup in the camera name stays literal, and the carriage return and line feed are each
    // replaced by the escaped character shown, not kept as a line break; the prefix is the current
    // language's UserDataFor text.
    EXPECT_EQ(access.bannerText(),
              msg(txt::UserDataFor) + QString::fromUtf8("<i>Porch</i>\xef\xbf\xbd\xef\xbf\xbd"
                                                        "Back"));
}

// Clicking OK with an empty edit replaces the earlier value "stale" with an empty password instead
// of keeping it.
TEST(SmallDialog, EmptyEntryWithOkGivesEmptyPassword) {
    TadminPassForm d;
    d.password = QStringLiteral("stale");
    d.show();
    d.okButton()->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(d.password.isEmpty());
}

// exec runs a modal loop. The timer types some text and then closes the dialog either through the
// close box or through Cancel. Both ways must give Rejected, and the typed text must not reach
// password.
TEST(SmallDialog, CloseBoxAndCancelLeaveThePasswordUntouched) {
    for (bool viaCloseBox : {true, false}) {
        TadminPassForm d;
        QTimer::singleShot(0, [&] {
            d.adminPassEdit()->setText(QStringLiteral("typed"));
            if (viaCloseBox)
                d.close();
            else
                d.cancelButton()->click();
        });
        EXPECT_EQ(d.exec(), QDialog::Rejected);
        EXPECT_TRUE(d.password.isEmpty());
    }
}

// The dialog is built while English is current and shown while Dutch is current; a title in Dutch
// proves the texts are read when the dialog is shown. The original language is restored at the
// end.
TEST(SmallDialog, TextsFollowTheLanguageAtShowTime) {
    const TSprachenTyp before = currentLanguage();
    setCurrentLanguage(lang_en);
    TvideoWaehl d;  // created in English ...
    setCurrentLanguage(lang_nl);
    d.show();  // ... shown in Dutch
    EXPECT_EQ(d.windowTitle(), catalogueText(33, lang_nl));
    setCurrentLanguage(before);
}

}  // namespace
}  // namespace portvue
