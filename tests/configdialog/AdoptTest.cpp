// Adopting a video server through the real dialog, against a simulated device that keeps state:
// what reaches the device, what is stored, when it reboots, and what the user is told.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "KonfigFixture.h"
#include "configdialog/warteReboot.h"
#include "dialogs/adminPass.h"

namespace portvue::test {
namespace {

using sim::SimVideoServer;

// Fixture for adoption tests, built on KonfigFixture, which supplies dialog, config, lock, asked,
// servers and the helpers used below. Each test uses its own loopback addresses for its simulated
// servers.
class Adopt : public KonfigFixture {
  protected:
    // A server found on the network, selected in an open dialog.
    SimVideoServer& found(const QString& name, const QString& address) {
        // The dialog is opened only when none is open yet, so a looping test keeps one dialog. The
        // server is then announced as if discovered and selected through its list key.
        SimVideoServer& s = addServer(name, address);
        if (!dialog) open();
        announce(s);
        select(keyOf(s));
        return s;
    }
    // Looks up the stored record by server name. Null means nothing is stored under that name.
    const TSingleConfig* record(const QString& name) const { return config->getConfigByName(name); }
};

TEST_F(Adopt, ByNameOnlySendsTheBaseSettingsAndTheNameStoresTheRecordAndDoesNotReboot) {
    SimVideoServer& s = found(QStringLiteral("Eingang"), QStringLiteral("127.0.0.21"));
    EXPECT_TRUE(dialog->tabShown(KonfigTab::VideoServer));
    EXPECT_EQ(page().serverNameEdit->text(), QStringLiteral("Eingang"));
    EXPECT_EQ(page().serverPortEdit->text(), QString::number(s.state().port));

    // Typed with a blank and an umlaut, kept as the device can store it.
    page().serverNameEdit->clear();
    // Each piece goes in separately, like keystrokes. The edit turns the blank into an underscore
    // and ü into ue, so the cursor ends at 9, the length of Haus_tuer.
    for (const char16_t* typed : {u"Haus", u" ", u"t", u"\u00fc", u"r"})
        page().serverNameEdit->insert(QString::fromUtf16(typed));
    EXPECT_EQ(page().serverNameEdit->text(), QStringLiteral("Haus_tuer"));
    EXPECT_EQ(page().serverNameEdit->cursorPosition(), 9);
    // A character the edit cannot map is dropped, and the text stays as it was.
    page().serverNameEdit->insert(QString::fromUtf8("\xe2\x82\xac"));  // the device cannot store a euro sign
    EXPECT_EQ(page().serverNameEdit->text(), QStringLiteral("Haus_tuer"));

    dialog->uebernehmenBtnClick();
    EXPECT_TRUE(asked.shown.isEmpty()) << asked.texts().join('|').toStdString();
    EXPECT_FALSE(dialog->FErrorFlag);
    // After the commands every adoption sends, only SetIP.cgi goes out, and it carries nothing but
    // the name. With port and address unchanged, no reboot follows and the video block ends open.
    EXPECT_EQ(commands(s), kBaseCommands + QStringList{"SetIP.cgi"});
    EXPECT_EQ(s.requests().last().keys(), QStringList{"CameraName"});
    EXPECT_EQ(s.state().name, QStringLiteral("Haus_tuer"));
    EXPECT_EQ(s.state().reboots, 0);
    EXPECT_FALSE(lock.bblocked());

    const TSingleConfig* r = record(QStringLiteral("Haus_tuer"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->typ, VarnekServer);
    EXPECT_EQ(r->Ip, QStringLiteral("127.0.0.21"));
    EXPECT_EQ(r->Port, QString::number(s.state().port));
    EXPECT_FALSE(r->NeedCredentials);
    EXPECT_EQ(r->AdminPass, QStringLiteral("7291"));  // the device's default, as no record existed
    // In the settings file, not only in memory.
    TVideoConfig reread(registryFile());
    // A fresh TVideoConfig read from the registry file shows the record was written out.
    EXPECT_NE(reread.getConfigByName(QStringLiteral("Haus_tuer")), nullptr);
    EXPECT_TRUE(page().delConfigBtn->isEnabled());
}

TEST_F(Adopt, NameWithQuerySyntaxAndAccentsReachesTheDeviceAsTyped) {
    SimVideoServer& s = found(QStringLiteral("Eingang"), QStringLiteral("127.0.0.22"));
    // The name mixes &, =, #, % and + with an accented letter, all of which would change a query
    // string if sent raw. The device must still end up with it unchanged.
    const QString typed = QString::fromUtf8("A&b=c#d%e+f\xc3\xa9");
    page().serverNameEdit->setText(typed);
    page().useUserName->setChecked(true);
    const QString user = QString::fromUtf8("J\xc3\xb6rg & Co=1");
    const QString password = QString::fromUtf8("p#ss %41+&Pass=x \xe2\x82\xac");
    page().nameEdit->setText(user);
    page().passEdit->setText(password);
    page().passConfirmEdit->setText(password);
    dialog->uebernehmenBtnClick();
    EXPECT_FALSE(dialog->FErrorFlag) << asked.texts().join('|').toStdString();

    const QList<sim::VideoServerRequest> req = s.requests();
    // Turning the login on adds SetUserCheck.cgi and SetUser.cgi after SetIP.cgi, behind three
    // base commands. So req[3] is the name command and req[5] is the user command.
    ASSERT_EQ(commands(s), kBaseCommands + QStringList({"SetIP.cgi", "SetUserCheck.cgi", "SetUser.cgi"}));
    EXPECT_EQ(req[3].keys(), QStringList{"CameraName"});
    EXPECT_EQ(req[3].value("CameraName"), typed);
    EXPECT_EQ(req[5].keys(), QStringList({"User", "Pass", "PassConfirm"}));
    EXPECT_EQ(req[5].value("User"), user);
    EXPECT_EQ(req[5].value("Pass"), password);
    // The new login is active at once: the user command already carries the administrator's login.
    EXPECT_EQ(req[5].authUser, QStringLiteral("administrator"));
    EXPECT_EQ(s.state().name, typed);
    EXPECT_TRUE(s.state().loginOn);
    EXPECT_EQ(s.state().user, user);
    EXPECT_EQ(s.state().password, password);
    const TSingleConfig* r = record(typed);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->NeedCredentials);
    EXPECT_EQ(r->UserName, user);
    EXPECT_EQ(r->Passwort, password);
}

TEST_F(Adopt, PortChangeDeclinedKeepsThePortAndSendsNoPortCommand) {
    SimVideoServer& s = found(QStringLiteral("Garage"), QStringLiteral("127.0.0.23"));
    const QString oldPort = QString::number(s.state().port);
    page().serverPortEdit->setText(QString::number(freeTcpPort("127.0.0.23")));
    // Cancelling the reboot question resets the port field to the device's port, sends nothing
    // beyond the base commands, and still stores the record.
    asked.answers = {QMessageBox::Cancel};
    dialog->uebernehmenBtnClick();
    EXPECT_EQ(asked.texts(), QStringList{"The videoserver is being rebooted."});
    EXPECT_EQ(page().serverPortEdit->text(), oldPort);
    EXPECT_EQ(commands(s), kBaseCommands);
    EXPECT_EQ(s.state().reboots, 0);
    ASSERT_NE(record(QStringLiteral("Garage")), nullptr);  // nothing changed: the record is stored
    EXPECT_EQ(record(QStringLiteral("Garage"))->Port, oldPort);
    EXPECT_FALSE(lock.bblocked());
}

TEST_F(Adopt, PortChangeAcceptedRebootsWithTheCountdownAndReleasesTheVideoBlock) {
    SimVideoServer& s = found(QStringLiteral("Garage"), QStringLiteral("127.0.0.24"));
    // A short reboot time keeps the waitUntil below brief.
    s.setRebootSeconds(0.3);
    const uint16_t newPort = freeTcpPort("127.0.0.24");
    page().serverPortEdit->setText(QString::number(newPort));
    bool countdownShown = false;
    bool blockedDuringCountdown = false;
    // onModal runs this callback while the countdown form is shown modally inside
    // uebernehmenBtnClick. The video block must be held then and released once the click returns.
    onModal<TrebootForm>([&](TrebootForm* f) {
        countdownShown = f->timerActivate();
        blockedDuringCountdown = lock.bblocked();
        // The user cannot cut it short.
        f->close();
        // Neither close nor Escape hides the countdown form.
        EXPECT_TRUE(f->isVisible());
        QTest::keyClick(f, Qt::Key_Escape);
        EXPECT_TRUE(f->isVisible());
    });
    dialog->uebernehmenBtnClick();
    EXPECT_TRUE(countdownShown);
    EXPECT_TRUE(blockedDuringCountdown);
    EXPECT_FALSE(lock.bblocked());
    // The port change goes out as Cmd.cgi with Port0, req[3], followed by Reboot.cgi. The record
    // takes the new port before the device is even back.
    EXPECT_EQ(commands(s), kBaseCommands + QStringList({"Cmd.cgi", "Reboot.cgi"}));
    EXPECT_EQ(s.requests()[3].value("Port0"), QString::number(newPort));
    ASSERT_NE(record(QStringLiteral("Garage")), nullptr);
    EXPECT_EQ(record(QStringLiteral("Garage"))->Port, QString::number(newPort));
    // The device comes back on the new port.
    EXPECT_TRUE(waitUntil([&] { return !s.state().rebooting && s.state().reboots == 1; }));
    EXPECT_EQ(s.state().port, newPort);
    // forceReselect must be set once adoption rebooted the device.
    EXPECT_TRUE(forceReselect.load());
}

TEST_F(Adopt, LoginSwitchedOnWithANewPortRebootsWithTheNewLoginAndStoresWhatTheDeviceTook) {
    // The first round accepts the reboot and the second has the device answer 401 to it. Each
    // round uses its own address and name, because the first round's server stays alive in the
    // fixture.
    for (const bool refuseReboot : {false, true}) {
        SCOPED_TRACE(refuseReboot);
        // The server's commands are watched as they arrive: the one before the reboot may make the
        // reboot itself be refused.
        // The server outlives this round (the fixture keeps it), so its watcher holds the pointer
        // itself rather than a reference to this round's local.
        const auto watched = std::make_shared<SimVideoServer*>(nullptr);
        const QString address = refuseReboot ? QStringLiteral("127.0.0.35") : QStringLiteral("127.0.0.34");
        const QString name = refuseReboot ? QStringLiteral("Scheune") : QStringLiteral("Garage");
        auto s = std::make_unique<SimVideoServer>(
            name, address, 0, sim::CameraBehaviour{}, [watched, refuseReboot](const QString& line) {
                // Once SetUser.cgi is logged in the refusing round, the server is switched to
                // answering 401. The Reboot.cgi that follows meets that answer.
                if (refuseReboot && *watched && line.contains(QStringLiteral(" command SetUser.cgi ")))
                    (*watched)->setAnswerMode(sim::AnswerMode::Unauthorized401, 1);
            });
        SimVideoServer* server = s.get();
        *watched = server;
        ASSERT_TRUE(s->start());
        s->setRebootSeconds(0.2);
        // The fixture takes ownership, so the raw server pointer stays valid beyond this round.
        servers.push_back(std::move(s));
        open();
        announce(*server);
        select(keyOf(*server));
        const QString oldPort = QString::number(server->state().port);
        const uint16_t newPort = freeTcpPort(address.toLatin1().constData());
        page().serverPortEdit->setText(QString::number(newPort));
        page().useUserName->setChecked(true);
        page().nameEdit->setText(QStringLiteral("anna"));
        page().passEdit->setText(QStringLiteral("pw"));
        page().passConfirmEdit->setText(QStringLiteral("pw"));
        // Messages from the earlier round are cleared so the count of two below sees only this
        // round.
        asked.shown.clear();
        dialog->uebernehmenBtnClick();

        // The port command comes first, then the login commands, then the reboot. The reboot
        // therefore already needs the new login.
        ASSERT_EQ(commands(*server),
                  kBaseCommands + QStringList({"Cmd.cgi", "SetUserCheck.cgi", "SetUser.cgi", "Reboot.cgi"}));
        const sim::VideoServerRequest reboot = server->requests().last();
        // The login is on by then: the reboot carries it.
        EXPECT_EQ(reboot.authUser, QStringLiteral("administrator"));
        const TSingleConfig* r = config->getConfigByName(name);
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(r->NeedCredentials);
        if (!refuseReboot) {
            EXPECT_EQ(reboot.status, 200);
            EXPECT_FALSE(dialog->FErrorFlag) << asked.texts().join('|').toStdString();
            EXPECT_TRUE(
                waitUntil([&] { return server->state().reboots == 1 && !server->state().rebooting; }));
            EXPECT_EQ(server->state().port, newPort);
            EXPECT_EQ(r->Port, QString::number(newPort));
        } else {
            // Refused: the device keeps its port, and so does the record; the user is told why.
            EXPECT_EQ(reboot.status, 401);
            EXPECT_TRUE(dialog->FErrorFlag);
            ASSERT_EQ(asked.texts().size(), 2);  // the reboot question, then the refusal
            EXPECT_EQ(asked.texts().last(), msg(txt::RebootNotDone).arg(msg(txt::AccessDenied)));
            EXPECT_EQ(server->state().reboots, 0);
            // On refusal the record and the field go back to the old port. NeedCredentials stays
            // set from the login commands that succeeded.
            EXPECT_EQ(r->Port, oldPort);
            EXPECT_EQ(page().serverPortEdit->text(), oldPort);
        }
        EXPECT_FALSE(lock.bblocked());
        dialog->hide();
        // The dialog is destroyed so the next round's open builds a fresh one.
        dialog.reset();
    }
}

TEST_F(Adopt, PortOutsideTheRangeIsRefusedAndNothingIsStored) {
    // 0 and 70000 are refused as out of range, and 80a as not a number. All three get the same
    // message and leave nothing stored or sent.
    for (const char* port : {"0", "70000", "80a"}) {
        SimVideoServer& s = found(QStringLiteral("Hof"), QStringLiteral("127.0.0.25"));
        page().serverPortEdit->setText(QString::fromLatin1(port));
        asked.shown.clear();
        dialog->uebernehmenBtnClick();
        EXPECT_EQ(asked.texts(), QStringList{"The Port-Number must be a number between 0 and 65535"}) << port;
        EXPECT_TRUE(dialog->FErrorFlag);
        EXPECT_EQ(record(QStringLiteral("Hof")), nullptr);
        EXPECT_EQ(commands(s), kBaseCommands);
        EXPECT_FALSE(lock.bblocked());
        // The error flag is reset and this round's server dropped. The next round's found then
        // adds a fresh server at the same address into the still-open dialog.
        dialog->FErrorFlag = false;
        servers.pop_back();
    }
}

TEST_F(Adopt, FixedAddressToDhcpSendsTheDhcpFormWithTheDevicesAddress) {
    SimVideoServer& s = addServer(QStringLiteral("Tor"), QStringLiteral("127.0.0.26"));
    s.setNetwork(QStringLiteral("255.0.0.0"), QStringLiteral("127.0.0.1"), false);
    s.setRebootSeconds(0.2);
    open();
    announce(s);
    select(keyOf(s));
    EXPECT_TRUE(page().serverIPEdit->isEnabled());
    // Checking DHCP disables the address field. Even so, the DHCP form still carries the device's
    // current address, netmask and gateway, and a reboot applies it.
    page().serverIsDHCP->setChecked(true);
    EXPECT_FALSE(page().serverIPEdit->isEnabled());
    dialog->uebernehmenBtnClick();
    EXPECT_FALSE(dialog->FErrorFlag) << asked.texts().join('|').toStdString();
    ASSERT_EQ(commands(s), kBaseCommands + QStringList({"Cmd.cgi", "Reboot.cgi"}));
    const sim::VideoServerRequest net = s.requests()[3];
    EXPECT_EQ(net.value("IPWay"), QStringLiteral("dhcp"));
    EXPECT_EQ(net.value("IP"), QStringLiteral("127.0.0.26"));
    EXPECT_EQ(net.value("Netmask"), QStringLiteral("255.0.0.0"));
    EXPECT_EQ(net.value("Gateway"), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(waitUntil([&] { return s.state().reboots == 1 && !s.state().rebooting; }));
    EXPECT_TRUE(s.state().dhcp);
    ASSERT_NE(record(QStringLiteral("Tor")), nullptr);
    EXPECT_TRUE(record(QStringLiteral("Tor"))->IsDhcp);
    EXPECT_FALSE(lock.bblocked());
}

TEST_F(Adopt, InvalidFixedAddressIsRefusedAfterTheQuestionAndReleasesTheBlock) {
    SimVideoServer& s = found(QStringLiteral("Tor"), QStringLiteral("127.0.0.27"));
    page().serverIPEdit->setText(QStringLiteral("127.0.0.300"));
    dialog->uebernehmenBtnClick();
    EXPECT_EQ(asked.texts(), QStringList({"The videoserver is being rebooted.",
                                          "One or more of the given IP-Addresses are invalid"}));
    EXPECT_TRUE(dialog->FErrorFlag);
    EXPECT_EQ(commands(s), kBaseCommands);
    EXPECT_EQ(record(QStringLiteral("Tor")), nullptr);
    EXPECT_FALSE(lock.bblocked());
}

TEST_F(Adopt, DuplicateNameOnTheNetworkIsRefusedUntilAnotherNameIsGiven) {
    SimVideoServer& first = addServer(QStringLiteral("Eingang"), QStringLiteral("127.0.0.28"));
    SimVideoServer& second = addServer(QStringLiteral("Eingang"), QStringLiteral("127.0.0.29"));
    open();
    announce(first);
    announce(second);
    // Both servers with the same name are listed as separate entries.
    ASSERT_EQ(page().ListView1->count(), 2);
    select(keyOf(second));
    // Adopting the second server while the first shares its name is refused before any request
    // reaches it, and the name field is cleared.
    dialog->uebernehmenBtnClick();
    EXPECT_EQ(asked.texts(),
              QStringList{"There is another videoserver with the same name in your network. Please "
                          "choose another name for this server."});
    EXPECT_TRUE(page().serverNameEdit->text().isEmpty());
    EXPECT_TRUE(dialog->FErrorFlag);
    EXPECT_TRUE(second.requests().isEmpty());

    page().serverNameEdit->setText(QStringLiteral("Eingang2"));
    dialog->FErrorFlag = false;
    // After a new name is given and the error flag is reset, the adoption goes through. The first
    // device is never contacted.
    dialog->uebernehmenBtnClick();
    EXPECT_FALSE(dialog->FErrorFlag);
    EXPECT_EQ(second.state().name, QStringLiteral("Eingang2"));
    EXPECT_NE(record(QStringLiteral("Eingang2")), nullptr);
    EXPECT_TRUE(first.requests().isEmpty());
}

TEST_F(Adopt, LoginChecksComeBeforeAnyCommand) {
    const struct {
        const char* user;
        const char* pass;
        const char* confirm;
        const char* error;
    } cases[] = {
        {"anna", "one", "two", "Please enter the same password two times."},
        {"", "same", "same", "When turning on User-authorization, a user name must be entered."},
    };
    SimVideoServer& s = found(QStringLiteral("Eingang"), QStringLiteral("127.0.0.30"));
    for (const auto& c : cases) {
        page().useUserName->setChecked(true);
        page().nameEdit->setText(QString::fromLatin1(c.user));
        page().passEdit->setText(QString::fromLatin1(c.pass));
        page().passConfirmEdit->setText(QString::fromLatin1(c.confirm));
        asked.shown.clear();
        // The OK button runs the same login checks. Each failure shows its own message, keeps the
        // dialog open and sends nothing to the device.
        dialog->okButtonClick();
        EXPECT_EQ(asked.texts(), QStringList{c.error});
        EXPECT_TRUE(dialog->isVisible());  // OK keeps the dialog open
        EXPECT_TRUE(s.requests().isEmpty());
    }
    // Neither attempt stores a record.
    EXPECT_EQ(config->getCount(), 0);
}

TEST_F(Adopt, DeviceWithLoginAsksForItsAdministratorPasswordAndUsesIt) {
    SimVideoServer& s = addServer(QStringLiteral("Keller"), QStringLiteral("127.0.0.31"));
    s.setLogin(QStringLiteral("anna"), QStringLiteral("secret"));
    s.setAdminPassword(QStringLiteral("geheim"));
    open();
    announce(s);  // the preview fetch meets a 401: the device needs a login
    select(keyOf(s));
    EXPECT_TRUE(page().useUserName->isChecked());
    page().nameEdit->setText(QStringLiteral("anna"));
    page().passEdit->setText(QStringLiteral("secret"));
    page().passConfirmEdit->setText(QStringLiteral("secret"));
    QString title;
    // The administrator password prompt is answered with the device's password. Its title names
    // the server.
    onModal<TadminPassForm>([&](TadminPassForm* d) {
        title = d->windowTitle();
        d->adminPassEdit()->setText(QStringLiteral("geheim"));
        d->okButton()->click();
    });
    dialog->uebernehmenBtnClick();
    EXPECT_EQ(title, QStringLiteral("Admin-password for Keller"));
    EXPECT_FALSE(dialog->FErrorFlag) << asked.texts().join('|').toStdString();
    // Every request, the base commands included, must carry the administrator login and succeed.
    for (const sim::VideoServerRequest& r : s.requests()) {
        EXPECT_EQ(r.authUser, QStringLiteral("administrator")) << r.cgi.toStdString();
        EXPECT_EQ(r.status, 200) << r.cgi.toStdString();
    }
    const TSingleConfig* r = record(QStringLiteral("Keller"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->AdminPass, QStringLiteral("geheim"));
    EXPECT_EQ(r->UserName, QStringLiteral("anna"));
}

TEST_F(Adopt, RecordOfAnotherPageSurvivesReadoption) {
    SimVideoServer& s = addServer(QStringLiteral("Eingang"), QStringLiteral("127.0.0.32"));
    // A record already exists for this device, holding telefonIP, tuerCode and commonName values
    // that adoption must not lose.
    auto existing = std::make_unique<TSingleConfig>();
    existing->Name = QStringLiteral("Eingang");
    existing->Ip = QStringLiteral("127.0.0.32");
    existing->Port = QString::number(s.state().port);
    existing->telefonIP = QStringLiteral("127.0.0.40");
    existing->tuerCode = QStringLiteral("1234");
    existing->commonName = QStringLiteral("Front door");
    existing->AdminPass = QStringLiteral("7291");
    config->addConfig(std::move(existing));
    open();
    announce(s);
    select(keyOf(s));
    EXPECT_TRUE(page().delConfigBtn->isEnabled());
    page().serverNameEdit->setText(QStringLiteral("Vorne"));
    dialog->uebernehmenBtnClick();
    // Renaming replaces the record instead of adding one. The count stays 1, the old name is gone,
    // and the other fields carry over.
    EXPECT_EQ(config->getCount(), 1);
    const TSingleConfig* r = record(QStringLiteral("Vorne"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->telefonIP, QStringLiteral("127.0.0.40"));
    EXPECT_EQ(r->tuerCode, QStringLiteral("1234"));
    EXPECT_EQ(r->commonName, QStringLiteral("Front door"));
    EXPECT_EQ(record(QStringLiteral("Eingang")), nullptr);
}

TEST_F(Adopt, DeletingTheRecordKeepsTheServerListedAndReselectingShowsTheDevice) {
    SimVideoServer& s = addServer(QStringLiteral("Eingang"), QStringLiteral("127.0.0.33"));
    auto existing = std::make_unique<TSingleConfig>();
    existing->Name = QStringLiteral("Eingang");
    config->addConfig(std::move(existing));
    open();
    announce(s);
    select(keyOf(s));
    page().serverNameEdit->setText(QStringLiteral("typed but not saved"));
    // Deleting drops the record and the typed but unsaved name, but keeps the server listed and
    // disables the delete button.
    page().delConfigBtn->click();
    EXPECT_EQ(config->getCount(), 0);
    EXPECT_FALSE(page().delConfigBtn->isEnabled());
    EXPECT_EQ(page().ListView1->count(), 1);
    select(keyOf(s));
    // Reselecting fills the page from the device again, so its own name reappears.
    EXPECT_EQ(page().serverNameEdit->text(), QStringLiteral("Eingang"));
}

}  // namespace
}  // namespace portvue::test
