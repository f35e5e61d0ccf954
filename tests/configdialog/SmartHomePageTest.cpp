// The "Smart home" page of the configuration dialog: what it stores and when, the command switches
// that need a login, refused entries, "Test connection" against a real broker (a wrong password is
// said in the dialog), and in every language unique access keys and a name for every control.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include "KonfigFixture.h"
#include "configdialog/SmartHomePage.h"
#include "smarthome/SmartHomeSettings.h"
#include "support/BrokerSupport.h"

namespace portvue::test {
namespace {

using smarthome::loadSmartHomeSettings;

class SmartHomePage : public KonfigFixture {
  protected:
    void SetUp() override {
        KonfigFixture::SetUp();
        addRecord("EntranceCam", "Entrance", AxisCam);
        addRecord("Gate", "", VarnekServer);
    }
    void addRecord(const QString& name, const QString& common, TVideoServerType typ) {
        auto r = std::make_unique<TSingleConfig>();
        r->Name = name;
        r->commonName = common;
        r->typ = typ;
        r->Ip = "127.0.0.3";
        r->Port = QString::number(8000 + config->getCount());
        config->addConfig(std::move(r));
    }
    TSmartHomePage& smartHome() { return *qobject_cast<TSmartHomePage*>(dialog->page(KonfigTab::SmartHome)); }
    const TSmartHomePage::DoorRow& row(const QString& name) {
        for (const auto& r : smartHome().doorRows)
            if (r.name == name) return r;
        ADD_FAILURE() << "no row for " << name.toStdString();
        return smartHome().doorRows.first();
    }
    void fillIn(uint16_t port, const QString& user, const QString& password) {
        TSmartHomePage& p = smartHome();
        p.enabledBox->setChecked(true);
        p.hostEdit->setText("127.0.0.1");
        p.portEdit->setValue(port);
        p.userEdit->setText(user);
        p.passwordEdit->setText(password);
    }
};

TEST_F(SmartHomePage, OffByDefaultStoredOnOkWhicheverPageIsShownAndReadBack) {
    open();
    TSmartHomePage& p = smartHome();
    EXPECT_FALSE(p.enabledBox->isChecked());
    EXPECT_FALSE(p.connectionGroup->isEnabled());
    EXPECT_FALSE(p.changed());
    ASSERT_EQ(p.doorRows.size(), 2);
    EXPECT_EQ(row("EntranceCam").label->text(), "Entrance");
    EXPECT_EQ(row("Gate").label->text(), "Gate");

    fillIn(1884, "anna", "s3cret");
    p.prefixEdit->setText("home/portvue");
    row("EntranceCam").openDoor->setChecked(true);
    row("EntranceCam").light->setChecked(true);
    EXPECT_TRUE(p.changed());
    dialog->showPage(KonfigTab::Common);
    dialog->okButtonClick();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(host.smartHomeChanges, 1);

    const smarthome::TSmartHomeSettings s = loadSmartHomeSettings(config->registryFile());
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.broker.host, "127.0.0.1");
    EXPECT_EQ(s.broker.port, 1884);
    EXPECT_EQ(s.broker.user, "anna");
    EXPECT_EQ(s.broker.password, "s3cret");
    EXPECT_EQ(s.prefix, "home/portvue");
    EXPECT_EQ(s.switchesOf("EntranceCam"), (smarthome::TDoorCommandSwitches{"EntranceCam", true, true}));
    EXPECT_FALSE(s.switchesOf("Gate").openDoor);

    // Opened again, it shows what was stored and has nothing to store.
    open();
    EXPECT_TRUE(smartHome().enabledBox->isChecked());
    EXPECT_EQ(smartHome().passwordEdit->text(), "s3cret");
    EXPECT_EQ(smartHome().passwordEdit->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(row("EntranceCam").openDoor->isChecked());
    EXPECT_FALSE(smartHome().changed());
    dialog->okButtonClick();
    EXPECT_EQ(host.smartHomeChanges, 1);
}

TEST_F(SmartHomePage, CommandsNeedALoginAndTheLightACameraWithOne) {
    open();
    TSmartHomePage& p = smartHome();
    fillIn(1883, "", "");
    EXPECT_FALSE(row("EntranceCam").openDoor->isEnabled());
    EXPECT_FALSE(p.loginHint->isHidden());
    p.userEdit->setText("anna");
    EXPECT_FALSE(row("EntranceCam").openDoor->isEnabled());
    p.passwordEdit->setText("pw");
    EXPECT_TRUE(row("EntranceCam").openDoor->isEnabled());
    EXPECT_TRUE(row("EntranceCam").light->isEnabled());
    EXPECT_TRUE(row("Gate").openDoor->isEnabled());
    EXPECT_FALSE(row("Gate").light->isEnabled());  // no light on a video server
    EXPECT_TRUE(p.loginHint->isHidden());
    // A client certificate is a login too.
    p.userEdit->clear();
    p.tlsBox->setChecked(true);
    p.certEdit->setText("/etc/c.pem");
    p.keyEdit->setText("/etc/c.key");
    EXPECT_TRUE(row("Gate").openDoor->isEnabled());
    EXPECT_TRUE(p.caEdit->isEnabled());
}

TEST_F(SmartHomePage, EntriesThatCannotWorkAreRefusedOnThisPage) {
    open();
    TSmartHomePage& p = smartHome();
    p.enabledBox->setChecked(true);
    dialog->showPage(KonfigTab::Common);
    dialog->okButtonClick();  // no broker address
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->currentPage(), &p);
    ASSERT_FALSE(asked.shown.isEmpty());
    EXPECT_EQ(asked.shown.last().text, "The broker address is missing.");
    p.hostEdit->setText("broker.local");
    p.prefixEdit->setText("home/#");
    dialog->okButtonClick();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(asked.shown.last().text.startsWith("The topic prefix must not be empty"));
    EXPECT_FALSE(loadSmartHomeSettings(config->registryFile()).enabled);
    p.prefixEdit->setText("home/portvue");
    dialog->okButtonClick();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(loadSmartHomeSettings(config->registryFile()).enabled);
}

TEST_F(SmartHomePage, TestConnectionSaysWhatHappenedAsTyped) {
    TestBroker broker(TestBroker::Options::login("anna", "right"));
    ASSERT_TRUE(broker.start());
    open();
    TSmartHomePage& p = smartHome();
    dialog->showPage(KonfigTab::SmartHome);
    struct Case {
        QString password;
        uint16_t port;
        QString says;
    } cases[] = {
        {"wrong", broker.port(), "The broker refused the login"},
        {"right", broker.port(), "Connected: the broker accepted the connection."},
        {"right", freeTcpPort(), "The broker cannot be reached"},
    };
    for (const Case& c : cases) {
        fillIn(c.port, "anna", c.password);
        p.testButton->click();
        EXPECT_EQ(p.testResult->text(), "Testing the connection…");
        EXPECT_FALSE(p.testButton->isEnabled());
        ASSERT_TRUE(eventually([&] { return !p.testResultText().isEmpty(); })) << c.says.toStdString();
        EXPECT_TRUE(p.testResultText().startsWith(c.says)) << p.testResultText().toStdString();
        EXPECT_FALSE(p.testResultText().contains(c.password + "\"")) << "the password is never shown";
        EXPECT_TRUE(p.testButton->isEnabled());
    }
    // Nothing was stored by testing.
    EXPECT_FALSE(loadSmartHomeSettings(config->registryFile()).enabled);
    // The answer follows the language.
    dialog->setSprache(lang_de);
    EXPECT_TRUE(p.testResultText().startsWith("Der Broker ist nicht erreichbar"))
        << p.testResultText().toStdString();
}

TEST_F(SmartHomePage, UniqueAccessKeysAndANameForEveryControlInEveryLanguage) {
    open();
    dialog->showPage(KonfigTab::SmartHome);
    smartHome().enabledBox->setChecked(true);
    smartHome().tlsBox->setChecked(true);
    for (TSprachenTyp lang : {lang_de, lang_en, lang_fr, lang_nl}) {
        SCOPED_TRACE(int(lang));
        dialog->setSprache(lang);
        QMap<QString, QString> keys;  // access key -> text
        auto note = [&](const QString& text) {
            const QKeySequence k = QKeySequence::mnemonic(text);
            if (k.isEmpty()) return;
            const QString key = k.toString().toUpper();
            EXPECT_FALSE(keys.contains(key))
                << key.toStdString() << ": " << keys.value(key).toStdString() << " / " << text.toStdString();
            keys[key] = text;
        };
        for (QAbstractButton* b : {dialog->okButton(), dialog->abbruchButton(), dialog->uebernehmenBtn()})
            note(b->text());
        for (QLabel* l : smartHome().findChildren<QLabel*>()) note(l->text());
        for (QAbstractButton* b : smartHome().findChildren<QAbstractButton*>()) note(b->text());
        // The page's own keys: every label and box has one.
        EXPECT_GE(keys.size(), 15);
        for (QWidget* w : smartHome().findChildren<QWidget*>()) {
            if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QAbstractButton*>(w) &&
                !qobject_cast<QSpinBox*>(w))
                continue;
            if (qobject_cast<QLineEdit*>(w) && qobject_cast<QSpinBox*>(w->parentWidget())) continue;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            ASSERT_NE(a, nullptr);
            EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << w->objectName().toStdString();
        }
    }
    // The door switches say which door they belong to.
    dialog->setSprache(lang_en);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(row("EntranceCam").openDoor);
    EXPECT_EQ(a->text(QAccessible::Name), "Entrance: Open door");
}

}  // namespace
}  // namespace portvue::test
