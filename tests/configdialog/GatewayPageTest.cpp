// The gateway page against the simulator in a private network namespace: the gateways the gateway
// search finds through the simulated configuration service, pairing by name with the video server
// page, and "Assign videoserver" finding the video server whose picture follows the bus's video.
// The pairing search's own timing is checked on the fake clock.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include "KonfigFixture.h"
#include "SimScript.h"
#include "configdialog/GatewayPage.h"
#include "configdialog/PairingSearch.h"
#include "devices/moxaGWSuche.h"
#include "dialogs/adminPass.h"
#include "net/UdpSender.h"
#include "platform/Clock.h"
#include "support/NetNamespace.h"

namespace portvue::test {
namespace {

// ---- the search's rhythm on the fake clock ---------------------------------------------------------------

TEST(PairingSearch, LooksOnlyAfterEachFullWaitAndAlwaysEndsWithVideoMode3) {
    // The search reads this fake clock on its poll timer, so time only moves when the test calls
    // advance.
    FakeClock clock;
    // Every telegram the search hands to send, in order, so the whole sequence can be compared at
    // the end.
    QList<QByteArray> sent;
    // Three servers: "a" follows the bus, "b" always shows a picture, "c" is always black.
    bool busVideoOn = true;
    // Stands in for the preview check: it returns the keys whose picture state, as worked out on
    // the next line, equals withPicture.
    auto filter = [&](const QStringList& keys, bool withPicture) {
        QStringList out;
        for (const QString& k : keys) {
            const bool picture = k == "b" || (k == "a" && busVideoOn);
            if (picture == withPicture) out << k;
        }
        return out;
    };
    // Every telegram must go to the search's own address; sent keeps the order of sending.
    auto send = [&](const QByteArray& t, const QString& address) {
        EXPECT_EQ(address, "10.0.0.9");
        sent << t;
        // A telegram with 'V' as its second byte sets the simulated bus video, on only when its
        // third byte is 2. So status 1 turns "a" black and status 2 gives it a picture.
        if (t[1] == 'V') busVideoOn = t[2] == 2;
    };
    // Only the poll interval is shortened to 1 ms. The step wait keeps its default, which the
    // asserts below expect to be 8400 ms: after 8399 ms nothing has been looked at.
    PairingTimings timings;
    timings.pollMs = 1;
    // The arguments are the gateway address, the sender, the lister of all server keys, the
    // picture filter and the timings.
    TPairingSearch search(
        "10.0.0.9", send,
        [] {
            return QStringList{"a", "b", "c"};
        },
        filter, timings);
    // The "none" sentinel tells a search that never finished apart from one that finished with an
    // empty key.
    QString result = "none";
    QObject::connect(&search, &TPairingSearch::finished, [&](const QString& key) { result = key; });
    // The search looks at the clock on its poll timer: once it has read the clock again after the
    // clock moved, it has seen the new time.
    auto settle = [&clock] {
        const quint64 before = clock.reads();
        EXPECT_TRUE(waitUntil([&] { return clock.reads() > before; }, 10000));
    };

    // start sends status 1 at once and reports 10 percent before any wait has passed.
    search.start();
    EXPECT_EQ(sent, QList<QByteArray>{videoStatusTelegram(1)});
    EXPECT_EQ(search.progress(), 10);
    // One millisecond short of the step wait: the search must not have looked yet, so only the
    // first telegram has been sent.
    clock.advance(8399);
    settle();
    EXPECT_EQ(sent.size(), 1) << "looked before the wait was over";
    clock.advance(1);
    settle();
    // The first look runs with the bus video off. The keys without a picture are kept, "a" and
    // "c", and progress moves to 33.
    EXPECT_EQ(search.progress(), 33);
    EXPECT_EQ(search.candidates(), (QStringList{"a", "c"}));
    // Status 2 was sent after the first look, so "a" now shows a picture and "c" stays black,
    // which leaves only "a".
    clock.advance(8400);
    settle();
    EXPECT_EQ(search.candidates(), QStringList{"a"});
    // The third full wait ends the search with the one remaining key and sends mode 3 last.
    clock.advance(8400);
    settle();
    EXPECT_EQ(result, "a");
    EXPECT_EQ(sent, (QList<QByteArray>{videoStatusTelegram(1), videoStatusTelegram(2), videoStatusTelegram(1),
                                       videoModeTelegram(3)}));

    // Cancelled or destroyed half-way: no result, and the bus still ends in mode 3.
    for (const bool destroy : {false, true}) {
        sent.clear();
        result = "none";
        auto s = std::make_unique<TPairingSearch>(
            "10.0.0.9", send, [] { return QStringList{"a"}; }, filter, timings);
        QObject::connect(s.get(), &TPairingSearch::finished, [&](const QString& key) { result = key; });
        s->start();
        // Exactly one step wait passes, so the search is mid-way when it is stopped.
        clock.advance(8400);
        settle();
        if (destroy)
            s.reset();
        else
            s->cancel();
        EXPECT_EQ(sent.last(), videoModeTelegram(3)) << destroy;
        EXPECT_EQ(sent.count(videoModeTelegram(3)), 1) << destroy;
        // Only the cancelled search is checked for finished with an empty key. The destroyed one
        // is gone and is not asked.
        if (!destroy) {
            EXPECT_EQ(result, "");
        }
    }
}

TEST(GatewayTelegrams, CarryTheXorOfTheirBytes) {
    // Each telegram built by the helpers is paired with its full expected four bytes.
    const struct {
        QByteArray telegram;
        QByteArray bytes;
    } cases[] = {{videoStatusTelegram(1), QByteArray("\x1F\x56\x01\x48", 4)},
                 {videoStatusTelegram(2), QByteArray("\x1F\x56\x02\x4B", 4)},
                 {videoModeTelegram(2), QByteArray("\x1F\x4C\x02\x51", 4)},
                 {videoModeTelegram(3), QByteArray("\x1F\x4C\x03\x50", 4)}};
    // Comparing hex strings makes a failing case print readable bytes instead of raw characters.
    for (const auto& c : cases) EXPECT_EQ(c.telegram.toHex(), c.bytes.toHex());
}

TEST(GatewayPage, PictureChooserOffersWhatCanBeShownButNoMetafiles) {
    // The extensions are given in a mixed order and include the two metafile formats, emf and wmf.
    const QString filter =
        pictureFileFilter({"bmp", "emf", "ico", "jpeg", "jpg", "png", "wmf", "gif"}, "All pictures (%1)");
    // Entries of a Qt file filter are separated by ";;", and the first entry is the combined one.
    const QStringList entries = filter.split(";;");
    // The combined entry has its own fixed order, jpg jpeg bmp ico png gif, not the order of the
    // input list. Both metafiles are left out.
    EXPECT_EQ(entries.value(0), "All pictures (*.jpg *.jpeg *.bmp *.ico *.png *.gif)");
    EXPECT_TRUE(entries.contains("JPEG (*.jpg *.jpeg)"));
    EXPECT_FALSE(filter.contains("emf", Qt::CaseInsensitive));
    EXPECT_FALSE(filter.contains("wmf", Qt::CaseInsensitive));
    // A format the system cannot read is not offered.
    EXPECT_FALSE(pictureFileFilter({"jpeg"}, "All (%1)").contains("ico"));
}

// ---- against the simulator --------------------------------------------------------------------------------

class GatewayHost : public TestHost {
  public:
    // Stays null until the fixture sets it. The page reaches the gateway search only through
    // gatewaySearch.
    moxaThread* gateways = nullptr;
    QList<QByteArray> sent;
    uint16_t gatewayPort = 0;
    net::UdpSender sender;
    moxaThread* gatewaySearch() override { return gateways; }
    // Each telegram is recorded and also sent over UDP, so tests can check both the sequence and
    // what the simulated gateway received.
    void sendeString(const QByteArray& telegram, const QString& destination) override {
        sent << telegram;
        // The sender is opened on first use, bound to loopback, and reused after that.
        if (!sender.isOpen()) sender.open(QStringLiteral("127.0.0.1"));
        // The destination address comes from the page, but the port is always the one the
        // simulated gateways listen on.
        sender.sendTo(telegram, destination, gatewayPort);
    }
};

class GatewaySim : public KonfigFixture {
  protected:
    void SetUp() override {
        // The skip comes before the base SetUp, so no dialog fixture is built when the private
        // network namespace could not be made.
        if (!ns.ok()) GTEST_SKIP() << ns.error().toStdString();
        KonfigFixture::SetUp();
        // Separate free ports for the simulated gateways and for their listener, so parallel runs
        // do not collide.
        targets.gatewayPort = freeUdpPort();
        targets.gatewayListenPort = freeUdpPort();
        gwHost.cfg = config.get();
        gwHost.such = listener.get();
        gwHost.gatewayPort = targets.gatewayListenPort;
        // The simulator's log lines are collected under logMutex. saw reads them under the same
        // lock.
        script = std::make_unique<sim::SimScript>(targets, [this](const QString& l) {
            std::lock_guard g(logMutex);
            log << l;
        });
        const uint16_t service = freeUdpPort();
        // Three video servers, the last one always black, a gateway "Bus" whose video follows
        // "Eingang", a gateway "Leer" with no video, and the configuration service at a fresh
        // port. Any line the script refuses fails the setup.
        for (const QString& line : {QStringLiteral("videoserver Eingang 127.0.0.5 0 size 160x120 fps 5"),
                                    QStringLiteral("videoserver Garten 127.0.0.6 0 size 160x120 fps 5"),
                                    QStringLiteral("videoserver Dunkel 127.0.0.7 0 size 160x120 fps 5 black"),
                                    QStringLiteral("gateway Bus 127.0.0.9 video Eingang"),
                                    QStringLiteral("gateway Leer 127.0.0.10"),
                                    QStringLiteral("gwconfig 127.0.0.1 %1").arg(service)})
            ASSERT_TRUE(script->run(line)) << line.toStdString();
        // The gateway search asks the simulated configuration service on loopback at that port.
        search = std::make_unique<moxaThread>(
            QPointer<QObject>(), std::make_unique<SimGatewayLibrary>("127.0.0.1", service, 500), 50);
        gwHost.gateways = search.get();
        // Discovery as the listener does it: every server's record again and again, each time with a
        // fresh preview.
        discovery.setInterval(100);
        QObject::connect(&discovery, &QTimer::timeout, [this] { announceAll(); });
    }
    void TearDown() override {
        discovery.stop();
        if (dialog) dialog->hide();
        dialog.reset();
        search.reset();
        script.reset();
        KonfigFixture::TearDown();
    }
    // Each call builds a new server object from each server's current record, so the stored
    // preview matches the picture the simulator shows now. A record that does not parse is
    // skipped.
    void announceAll() {
        for (const char* name : {"Eingang", "Garten", "Dunkel"}) {
            const std::optional<paket> p = parsePaket(script->videoServer(name)->record());
            if (!p) continue;
            storeServerObject(*listener,
                              std::make_unique<serverObjekt>(script->videoServer(name)->state().address, *p),
                              {}, config.get());
        }
    }
    // The pairing wait is cut to 700 ms and polling to 20 ms so a full search fits in the test
    // waits. Servers are announced and one search round runs before show, so the page opens with
    // both lists filled.
    TkonfigForm& openWithGateways() {
        KonfigTimings t = fast();
        t.pairing.stepWaitMs = 700;
        t.pairing.pollMs = 20;
        dialog = std::make_unique<TkonfigForm>(gwHost, t);
        configDialogOpen = true;
        announceAll();
        search->searchOnce();
        dialog->show();
        return *dialog;
    }
    // Assumes the form has a gateway page. qobject_cast gives null on any other page type.
    TGatewayPage& gwPage() { return *qobject_cast<TGatewayPage*>(dialog->page(KonfigTab::Gateways)); }
    // Column 1 holds the gateway name. The result is -1 when no row has that name.
    int rowOf(const QString& name) {
        for (int r = 0; r < gwPage().MoxaGrid->rowCount(); ++r)
            if (gwPage().MoxaGrid->item(r, 1)->text() == name) return r;
        return -1;
    }
    bool saw(const QString& line) {
        std::lock_guard g(logMutex);
        return log.contains(line);
    }
    // The key the server list uses for the simulated server of that name.
    QString serverKey(const char* name) { return keyOf(*script->videoServer(name)); }

    ThreadNetNamespace ns{"gwpage"};
    sim::SimTargets targets;
    GatewayHost gwHost;
    std::unique_ptr<sim::SimScript> script;
    std::unique_ptr<moxaThread> search;
    QTimer discovery;
    std::mutex logMutex;
    QStringList log;
};

TEST_F(GatewaySim, PageAppearsWithTheFirstGatewayAndPairsByNameBothWays) {
    // A stored record named "Garten" with an input text, so the page has something to fill in once
    // the gateway "Garten" is selected.
    auto record = std::make_unique<TSingleConfig>();
    record->Name = QStringLiteral("Garten");
    record->eingang = true;
    record->eingangSchriftEin = QStringLiteral("auf");
    config->addConfig(std::move(record));
    TkonfigForm& form = openWithGateways();
    // The search has not found anything yet.
    EXPECT_FALSE(form.tabShown(KonfigTab::Gateways));
    // Both gateways are registered with the simulated configuration service. The second is named
    // "Garten" but sits at the address of the simulated bus "Leer".
    ASSERT_TRUE(script->run("gwdevice 1 Bus 127.0.0.9"));
    ASSERT_TRUE(script->run("gwdevice 2 Garten 127.0.0.10 pass geheim"));
    search->searchOnce();
    // The search result reaches the page only through this event handler, so the test calls it
    // directly after each round.
    gwPage().WMMOXAEVENT();
    ASSERT_TRUE(form.tabShown(KonfigTab::Gateways));
    ASSERT_EQ(gwPage().MoxaGrid->rowCount(), 2);
    // In the order of the addresses as numbers.
    EXPECT_EQ(gwPage().MoxaGrid->item(0, 0)->text(), "127.0.0.9");
    EXPECT_EQ(gwPage().MoxaGrid->item(1, 0)->text(), "127.0.0.10");
    // Column 5 reads "Yes" for the gateway that was registered with a password.
    EXPECT_EQ(gwPage().MoxaGrid->item(rowOf("Garten"), 5)->text(), "Yes");
    EXPECT_EQ(gwPage().MoxaGrid->item(rowOf("Bus"), 4)->text(), "No");

    // A gateway selected by the user selects the video server of its name.
    gwPage().MoxaGrid->selectRow(rowOf("Bus"));
    // No video server is named "Bus", so selecting that gateway leaves the server list without a
    // selection.
    EXPECT_EQ(page().ListView1->selectedKey(), "");
    gwPage().MoxaGrid->selectRow(rowOf("Garten"));
    EXPECT_EQ(page().ListView1->selectedKey(), serverKey("Garten"));
    EXPECT_EQ(gwPage().moxaName->text(), "Garten");
    // Because the selected gateway has a password, the password box is checked and its edit is
    // enabled.
    EXPECT_TRUE(gwPage().moxaUsePass->isChecked());
    EXPECT_TRUE(gwPage().moxaPassEdit->isEnabled());

    // And back: the gateway follows a server selection, and a gateway without a namesake stays put.
    gwPage().MoxaGrid->selectRow(rowOf("Bus"));
    select(serverKey("Garten"));
    EXPECT_EQ(gwPage().moxaName->text(), "Garten");
    // There is no gateway named "Eingang", so the gateway selection stays on "Garten".
    select(serverKey("Eingang"));
    EXPECT_EQ(gwPage().moxaName->text(), "Garten");

    // What the user types survives the next list refresh.
    ASSERT_EQ(gwPage().einEdit->text(), "auf");
    // Typed keys are appended to "auf", and the refresh must leave "aufen" in place.
    QTest::keyClicks(gwPage().einEdit, "en");
    search->searchOnce();
    gwPage().WMMOXAEVENT();
    EXPECT_EQ(gwPage().einEdit->text(), "aufen");

    // The video mode goes to the selected gateway (the simulated bus "Leer" at its address) at once.
    form.modified = false;
    gwPage().videoEinRadio->click();
    gwPage().videoAnrufRadio->click();
    // Each radio sends its mode on the click, in click order: "Ein" gives mode 2 and "Anruf" gives
    // mode 3.
    EXPECT_EQ(gwHost.sent, (QList<QByteArray>{videoModeTelegram(2), videoModeTelegram(3)}));
    EXPECT_TRUE(form.modified);
    EXPECT_TRUE(waitUntil([&] { return saw("gateway Leer video mode 3"); }));

    // The grid speaks the dialog's language.
    form.setSprache(lang_de);
    // The grid's text is rebuilt when the dialog language changes.
    EXPECT_EQ(gwPage().MoxaGrid->item(rowOf("Garten"), 5)->text(), "Ja");
}

TEST_F(GatewaySim, AssignVideoserverFindsTheServerThatFollowsTheBusOrLeavesTheNameAlone) {
    const struct {
        const char* gateway;
        const char* address;
        const char* nameAfter;
    } cases[] = {{"Bus", "127.0.0.9", "Eingang"}, {"Leer", "127.0.0.10", "Leer"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gateway);
        // Each case registers its own gateway under number 1 and then opens a fresh dialog.
        ASSERT_TRUE(script->run(QStringLiteral("gwdevice 1 %1 %2").arg(c.gateway, c.address)));
        TkonfigForm& form = openWithGateways();
        ASSERT_TRUE(form.tabShown(KonfigTab::Gateways));
        ASSERT_EQ(gwPage().moxaName->text(), c.gateway);
        form.showPage(KonfigTab::Gateways);
        // The previews must keep changing during the search, or the filter would see stale
        // pictures.
        discovery.start();
        gwHost.sent.clear();

        gwPage().testButton->click();
        EXPECT_TRUE(gwPage().pairingRunning());
        EXPECT_TRUE(form.busy());
        EXPECT_TRUE(gwPage().wartenLabel->isVisibleTo(&gwPage()));
        // The window keeps answering meanwhile: the bar moves through its steps.
        EXPECT_TRUE(waitUntil([&] { return gwPage().serverBar->value() == 66; }, 10000));
        ASSERT_TRUE(waitUntil([&] { return !form.busy(); }, 10000));
        discovery.stop();

        EXPECT_EQ(gwPage().moxaName->text(), c.nameAfter);
        EXPECT_FALSE(gwPage().wartenLabel->isVisibleTo(&gwPage()));
        ASSERT_FALSE(gwHost.sent.isEmpty());
        EXPECT_EQ(gwHost.sent.last(), videoModeTelegram(3));
        EXPECT_TRUE(waitUntil([&] { return saw(QStringLiteral("gateway %1 video mode 3").arg(c.gateway)); }));
        // Only a found server moves the server selection and marks the form modified.
        if (QString(c.nameAfter) == "Eingang") {
            EXPECT_EQ(page().ListView1->selectedKey(), serverKey("Eingang"));
            EXPECT_TRUE(form.modified);
        }
        // The dialog is destroyed before the next case, so each case opens a new one.
        dialog->hide();
        dialog.reset();
    }
}

TEST_F(GatewaySim, ClosingTheDialogDuringTheSearchEndsItWithVideoMode3) {
    ASSERT_TRUE(script->run("gwdevice 1 Bus 127.0.0.9"));
    TkonfigForm& form = openWithGateways();
    form.showPage(KonfigTab::Gateways);
    gwHost.sent.clear();
    gwPage().testButton->click();
    ASSERT_TRUE(form.busy());
    // Closing mid-search must end it: only the first status telegram and then mode 3 are sent, and
    // the name is not changed.
    form.reject();
    ASSERT_TRUE(waitUntil([&] { return !form.isVisible(); }));
    EXPECT_FALSE(form.busy());
    EXPECT_EQ(gwHost.sent, (QList<QByteArray>{videoStatusTelegram(1), videoModeTelegram(3)}));
    EXPECT_EQ(gwPage().moxaName->text(), "Bus");
}

}  // namespace
}  // namespace portvue::test

namespace portvue::test {
namespace {

TEST_F(GatewaySim, AdoptingThePairedServerWritesTheGatewayAndStoresItsOptions) {
    // The gateway is named like the server and already has the password "alt", which matches the
    // stored record.
    ASSERT_TRUE(script->run("gwdevice 1 Eingang 127.0.0.9 pass alt"));
    sim::SimGatewayConfig* service = script->gatewayConfig();
    auto record = std::make_unique<TSingleConfig>();
    record->Name = QStringLiteral("Eingang");
    record->Ip = QStringLiteral("127.0.0.5");
    record->Port = QString::number(script->videoServer("Eingang")->state().port);
    record->Net = QStringLiteral("255.255.255.0");
    record->gateway = QStringLiteral("0.0.0.0");
    record->AdminPass = QStringLiteral("7291");
    record->moxa = true;
    record->moxaNeedCred = true;
    record->moxaPass = QStringLiteral("alt");
    config->addConfig(std::move(record));

    TkonfigForm& form = openWithGateways();
    form.showPage(KonfigTab::Gateways);
    // The one gateway is shown; the user selects its server.
    ASSERT_EQ(gwPage().moxaName->text(), "Eingang");
    select(serverKey("Eingang"));
    // The password edit is filled from the stored record once the server is selected.
    EXPECT_EQ(gwPage().moxaPassEdit->text(), "alt");
    gwPage().inputCheckBox->click();
    gwPage().einEdit->setText("Tor offen");
    // The "off" state shows a picture, chosen through the file chooser.
    asked.openFile = QStringLiteral("/srv/bilder/zu.png");
    gwPage().ausBtn->click();
    // A chosen picture shows as the "<Image>" placeholder, and its path is stored apart from the
    // text.
    EXPECT_EQ(gwPage().ausEdit->text(), "<Image>");
    EXPECT_FALSE(asked.openFilter.contains("wmf", Qt::CaseInsensitive));
    gwPage().tuerCheckBox->click();
    gwPage().tuerEdit->setText("Licht");
    // A fixed address replaces DHCP on the gateway, which is written and restarted at least once.
    gwPage().moxaIPEdit->setText("127.0.0.19");
    gwPage().moxaPassEdit->setText("neu");
    gwPage().moxaPassConfirm->setText("neu");
    EXPECT_TRUE(form.modified);

    form.uebernehmenBtnClick();
    // On failure, the dialog texts that were shown are printed.
    EXPECT_FALSE(form.FErrorFlag) << asked.texts().join('\n').toStdString();
    const sim::SimGatewayConfig::Gateway g = service->gateway(1);
    EXPECT_EQ(g.password, "neu");
    EXPECT_EQ(g.ip, "127.0.0.19");
    EXPECT_FALSE(g.dhcp);
    EXPECT_GE(g.restarts, 1);
    const TSingleConfig* stored = config->getConfigByName("Eingang");
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->moxa);
    EXPECT_TRUE(stored->moxaNeedCred);
    EXPECT_EQ(stored->moxaPass, "neu");
    EXPECT_TRUE(stored->eingang);
    EXPECT_EQ(stored->eingangSchriftEin, "Tor offen");
    EXPECT_EQ(stored->eingangSchriftAus, "<Image>");
    EXPECT_EQ(stored->eingangBildAus, "/srv/bilder/zu.png");
    EXPECT_TRUE(stored->ausgang);
    EXPECT_EQ(stored->ausgangSchrift, "Licht");
    // A successful apply clears the modified flag.
    EXPECT_FALSE(form.modified);
}

TEST_F(GatewaySim, ARefusedAdoptionKeepsWhatWasTypedOnTheGatewayPage) {
    ASSERT_TRUE(script->run("gwdevice 1 Eingang 127.0.0.9"));
    TkonfigForm& form = openWithGateways();
    form.showPage(KonfigTab::Gateways);
    select(serverKey("Eingang"));
    gwPage().inputCheckBox->click();
    gwPage().einEdit->setText("Tor offen");
    gwPage().moxaUsePass->click();
    gwPage().moxaPassEdit->setText("eins");
    // The two password entries differ, so the apply must stop with one message and create no
    // record.
    gwPage().moxaPassConfirm->setText("zwei");
    form.uebernehmenBtnClick();
    EXPECT_TRUE(form.FErrorFlag);
    EXPECT_EQ(asked.texts(), QStringList{msg(txt::EnterSamePasswordTwice)});
    EXPECT_EQ(config->getConfigByName("Eingang"), nullptr);
    // The next search round refreshes the grid, not the page over the user's entries.
    search->searchOnce();
    gwPage().WMMOXAEVENT();
    EXPECT_TRUE(form.modified);
    EXPECT_TRUE(gwPage().inputCheckBox->isChecked());
    EXPECT_EQ(gwPage().einEdit->text(), "Tor offen");
    EXPECT_EQ(gwPage().moxaPassEdit->text(), "eins");
}

TEST_F(GatewaySim, AGatewayThatMissesASearchRoundWhileItsPasswordIsAskedIsStillWrittenSafely) {
    ASSERT_TRUE(script->run("gwdevice 1 Eingang 127.0.0.9 pass alt"));
    TkonfigForm& form = openWithGateways();
    form.showPage(KonfigTab::Gateways);
    select(serverKey("Eingang"));
    ASSERT_NE(gwPage().actGWObject(), nullptr);
    gwPage().moxaIPEdit->setText("127.0.0.19");
    // No record knows the gateway's password: it is asked. Meanwhile the gateway misses a search
    // round (it restarts, or the answer got lost) and the page drops it.
    moxaThread nothingFound(QPointer<QObject>(), std::make_unique<NullGatewayLibrary>());
    nothingFound.searchOnce();
    int asked = 0;
    // This runs while the password dialog is shown. It swaps in the empty search, lets the page
    // drop its gateway, restores the real search, and then answers "alt".
    onModal<TadminPassForm>([&](TadminPassForm* d) {
        ++asked;
        gwHost.gateways = &nothingFound;
        gwPage().WMMOXAEVENT();
        EXPECT_EQ(gwPage().actGWObject(), nullptr);
        gwHost.gateways = search.get();
        d->adminPassEdit()->setText(QStringLiteral("alt"));
        d->okButton()->click();
    });
    form.uebernehmenBtnClick();
    EXPECT_EQ(asked, 1);
    // The local counter shadows the fixture's asked, so its dialog texts are reached through this.
    EXPECT_FALSE(form.FErrorFlag) << this->asked.texts().join('\n').toStdString();
    const sim::SimGatewayConfig::Gateway g = script->gatewayConfig()->gateway(1);
    EXPECT_EQ(g.ip, "127.0.0.19");
    EXPECT_EQ(g.password, "alt");
    const TSingleConfig* stored = config->getConfigByName("Eingang");
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->moxa);
    EXPECT_TRUE(stored->moxaNeedCred);
    EXPECT_EQ(stored->moxaPass, "alt");
}

TEST_F(GatewaySim, AGatewayThatRefusesAChangeIsReportedAndKeepsTheStoredPassword) {
    // The readonly gateway refuses every change. The stored record still holds the current
    // password.
    ASSERT_TRUE(script->run("gwdevice 1 Eingang 127.0.0.9 pass alt readonly"));
    auto record = std::make_unique<TSingleConfig>();
    record->Name = QStringLiteral("Eingang");
    record->Ip = QStringLiteral("127.0.0.5");
    record->Port = QString::number(script->videoServer("Eingang")->state().port);
    record->Net = QStringLiteral("255.255.255.0");
    record->gateway = QStringLiteral("0.0.0.0");
    record->AdminPass = QStringLiteral("7291");
    record->moxa = true;
    record->moxaNeedCred = true;
    record->moxaPass = QStringLiteral("alt");
    config->addConfig(std::move(record));
    TkonfigForm& form = openWithGateways();
    form.showPage(KonfigTab::Gateways);
    select(serverKey("Eingang"));
    // Cleared and then typed key by key, so the edits go through the page as user input.
    for (QLineEdit* e : {gwPage().moxaPassEdit, gwPage().moxaPassConfirm}) {
        e->clear();
        QTest::keyClicks(e, "neu");
    }
    form.uebernehmenBtnClick();
    // Said, and the run stops: the record keeps the password the gateway still has.
    EXPECT_TRUE(form.FErrorFlag);
    EXPECT_EQ(asked.texts(), QStringList{msg(txt::GatewayRefused).arg("127.0.0.9")});
    EXPECT_EQ(script->gatewayConfig()->gateway(1).password, "alt");
    EXPECT_EQ(config->getConfigByName("Eingang")->moxaPass, "alt");
    // The settings file read from disk must keep the old password too, not only the configuration
    // in memory.
    EXPECT_EQ(TVideoConfig(registryFile()).getConfigByName("Eingang")->moxaPass, "alt");
    EXPECT_TRUE(form.modified);  // the page keeps what was typed
}

TEST_F(GatewaySim, AGatewayAddressThatIsNoAddressIsNeverWrittenToTheGateway) {
    ASSERT_TRUE(script->run("gwdevice 1 Eingang 127.0.0.9"));
    TkonfigForm& form = openWithGateways();
    select(serverKey("Eingang"));
    // Only three parts, so the address is rejected before anything is sent. The gateway keeps its
    // address and is not restarted.
    gwPage().moxaIPEdit->setText("127.0.0");
    form.uebernehmenBtnClick();
    EXPECT_TRUE(form.FErrorFlag);
    EXPECT_EQ(asked.texts(), QStringList{msg(txt::InvalidIpAddresses)});
    EXPECT_EQ(script->gatewayConfig()->gateway(1).ip, "127.0.0.9");
    EXPECT_EQ(script->gatewayConfig()->gateway(1).restarts, 0);
}

}  // namespace
}  // namespace portvue::test
