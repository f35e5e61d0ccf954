// The special functions dialog: its register values, and reading, changing and writing a simulated
// door station's registers in a private network namespace, with the listener passing the station's
// answers on as the program does; closing while the station stays silent.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include "KonfigFixture.h"
#include "SimScript.h"
#include "configdialog/telKonfig.h"
#include "discovery/suchThread.h"
#include "net/UdpReceiver.h"
#include "support/NetNamespace.h"

namespace portvue::test {
namespace {

TEST(SonderRegisters, SelectorsAndAnswersBecomeTheValuesTheStationKnows) {
    const struct {
        QString item;
        int written;
    } toStation[] = {{"-", 255}, {"F", 70}, {"0", 0}, {"7", 7}, {"9", 9}};
    for (const auto& c : toStation) EXPECT_EQ(selectorToValue(c.item), c.written) << c.item.toStdString();

    const struct {
        int read;
        QString item;
    } fromStation[] = {{0, "0"}, {9, "9"}, {70, "F"}, {10, "-"}, {255, "-"}, {17, "-"}};
    for (const auto& c : fromStation) EXPECT_EQ(selectorFromValue(c.read), c.item) << c.read;

    const struct {
        QString answer;
        std::optional<int> value;
    } answers[] = {{"05", 5},          {"46", 70},          {"FF", 255},          {"11xyz", 17},
                   {"", std::nullopt}, {"5", std::nullopt}, {"G1", std::nullopt}, {"-1", std::nullopt}};
    for (const auto& c : answers)
        EXPECT_EQ(registerValueFromAnswer(c.answer), c.value) << c.answer.toStdString();

    // The hang-up bits and the dial tone's value survive a read and a write.
    SonderSettings s;
    applyRegister(s, 0x604, 0b1010);
    EXPECT_FALSE(s.rufAbbr);
    EXPECT_TRUE(s.verbEnd && s.relais2 && !s.relais1);
    EXPECT_EQ(registerValue(s, 0x604), 0b1010);
    applyRegister(s, 0x61C, 17);
    EXPECT_EQ(registerValue(s, 0x61C), 17);
    applyRegister(s, 0x602, 7);
    EXPECT_EQ(s.callLogic, -1);
    EXPECT_EQ(registerValue(s, 0x602), 0);
}

class SonderSim : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!ns.ok()) GTEST_SKIP() << ns.error().toStdString();
        setCurrentLanguage(lang_en);
        ListenerOptions o;
        o.bindAddress = "127.0.0.1";
        o.portDoorStation = freeUdpPort();
        o.portStateChange = freeUdpPort();
        o.portPcEditReply = freeUdpPort();
        o.portPcEditReplyAlt = freeUdpPort();
        o.portIpReply = freeUdpPort();
        o.senderAddresses = QList<net::LocalIPv4>{};
        o.startupDelayMs = 0;
        o.passIntervalMs = 20;
        listener = std::make_unique<suchThread>(
            QPointer<QObject>(), [] { return RelaySettings{}; }, o);
        listener->start();
        ASSERT_TRUE(waitUntil([&] { return listener->ipActivated(); }));
        sim::SimTargets t;
        t.doorPort = o.portDoorStation;
        t.stationCommandPort = commandPort;
        script = std::make_unique<sim::SimScript>(t, [this](const QString& l) {
            std::lock_guard g(logMutex);
            log << l;
        });
        ASSERT_TRUE(script->run("door Hall 127.0.0.7 code 37"));
        timing.answerWaitMs = 300;
        timing.resetPauseMs = 300;
    }
    void TearDown() override {
        dialog.reset();
        script.reset();
        if (listener) {
            listener->stop();
            listener->wait();
        }
    }
    void setRegister(int reg, const char* value) {
        script->door("Hall")->setRegister(reg, QString::fromLatin1(value));
    }
    bool finishes(bool expected) {
        QSignalSpy done(dialog.get(), &TsonderKonfig::operationFinished);
        if (!waitUntil([&] { return !done.isEmpty(); }, 20000)) return false;
        return done.first().first().toBool() == expected;
    }
    bool saw(const QString& line) {
        std::lock_guard g(logMutex);
        return log.contains(line);
    }

    ThreadNetNamespace ns{"sonder"};
    const uint16_t commandPort = freeUdpPort("127.0.0.7");
    std::unique_ptr<suchThread> listener;
    std::unique_ptr<sim::SimScript> script;
    StationConfigTiming timing;
    std::unique_ptr<TsonderKonfig> dialog;
    ScriptedPrompts asked;
    ScopedPrompts scoped{asked};
    std::mutex logMutex;
    QStringList log;
};

TEST_F(SonderSim, ReadsChangesAndWritesTheRegistersThenRestartsTheStation) {
    setRegister(0x602, "02");
    setRegister(0x603, "01");
    setRegister(0x604, "05");
    setRegister(0x605, "00");
    setRegister(0x606, "01");
    setRegister(0x617, "03");
    setRegister(0x618, "46");
    setRegister(0x619, "FF");
    setRegister(0x61A, "09");
    setRegister(0x61C, "11");

    dialog = std::make_unique<TsonderKonfig>(nullptr, "127.0.0.7", "37", commandPort, timing);
    EXPECT_FALSE(dialog->schreibenButton->isEnabled());
    dialog->show();  // a code is given: it reads at once
    ASSERT_TRUE(finishes(true));
    EXPECT_EQ(dialog->vorgangPanel->text(), "success");
    EXPECT_TRUE(dialog->schreibenButton->isEnabled());
    EXPECT_TRUE(dialog->RadioButton[2]->isChecked());
    EXPECT_TRUE(dialog->sendCodeBox->isChecked());
    EXPECT_TRUE(dialog->rufAbbrBox->isChecked() && dialog->relais1Box->isChecked());
    EXPECT_FALSE(dialog->verbEndBox->isChecked() || dialog->relais2Box->isChecked());
    EXPECT_FALSE(dialog->relayDTMFBox->isChecked());
    EXPECT_TRUE(dialog->displayCheck->isChecked());
    EXPECT_TRUE(dialog->waehlBox->isChecked());
    EXPECT_EQ(dialog->ComboBox[0]->currentText(), "3");
    EXPECT_EQ(dialog->ComboBox[1]->currentText(), "F");
    EXPECT_EQ(dialog->ComboBox[2]->currentText(), "-");
    EXPECT_EQ(dialog->ComboBox[3]->currentText(), "9");
    EXPECT_FALSE(dialog->geaendert);

    // The user changes things; the station gets exactly what the controls say.
    dialog->ComboBox[0]->setCurrentText("F");
    dialog->ComboBox[1]->setCurrentText("-");
    dialog->ComboBox[2]->setCurrentText("0");
    dialog->RadioButton[0]->click();
    dialog->rufAbbrBox->click();  // neither hang-up choice left: the relay choices go too
    EXPECT_FALSE(dialog->relais1Box->isChecked());
    EXPECT_FALSE(dialog->relais1Box->isEnabled());
    dialog->waehlBox->click();
    EXPECT_TRUE(dialog->geaendert);
    dialog->schreibenButton->click();
    EXPECT_EQ(dialog->vorgangPanel->text(), "in progress");
    EXPECT_TRUE(waitUntil([&] { return dialog->vorgangPanel->text() == "Reboot..."; }, 20000));
    EXPECT_TRUE(dialog->waitBar->isVisible());
    ASSERT_TRUE(finishes(true));
    EXPECT_FALSE(dialog->geaendert);
    const struct {
        int reg;
        const char* value;
    } written[] = {{0x602, "00"}, {0x603, "01"}, {0x604, "00"}, {0x605, "00"}, {0x606, "01"},
                   {0x617, "46"}, {0x618, "FF"}, {0x619, "00"}, {0x61A, "09"}, {0x61C, "00"}};
    for (const auto& w : written)
        EXPECT_EQ(script->door("Hall")->registerValue(w.reg), w.value) << std::hex << w.reg;
    EXPECT_TRUE(saw("door Hall reset"));
    EXPECT_EQ(dialog->vorgangPanel->text(), "success");
}

TEST_F(SonderSim, ASilentStationFailsAndClosingDuringAReadEndsItAtOnce) {
    // A station that takes the packets but never answers.
    std::atomic<int> received{0};
    net::UdpReceiver silent;
    ASSERT_TRUE(silent.activate("127.0.0.8", commandPort, [&](const net::Datagram&) {
        ++received;
        return std::chrono::milliseconds(0);
    }));
    timing.answerWaitMs = 1000;
    dialog = std::make_unique<TsonderKonfig>(nullptr, "127.0.0.8", "", commandPort, timing);
    dialog->show();
    dialog->lesenButton->click();
    EXPECT_TRUE(dialog->busy());
    EXPECT_FALSE(dialog->lesenButton->isEnabled());
    EXPECT_NE(telefonKonfig::current(), nullptr);

    // A change, then "Close": the question comes first; "No" keeps the window and the read going.
    dialog->displayCheck->click();
    asked.answers = {QMessageBox::No, QMessageBox::Yes};
    dialog->schliessenButton->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->busy());
    dialog->schliessenButton->click();
    EXPECT_FALSE(dialog->isVisible());
    // The read was ended, not waited for: its repetitions stopped, and no worker and no station
    // object are left behind.
    EXPECT_FALSE(dialog->busy());
    EXPECT_EQ(telefonKonfig::current(), nullptr);
    const int atClose = received.load();
    EXPECT_LT(atClose, timing.maxRepeats + 1);
    waitUntil([] { return false; }, timing.answerWaitMs + 200);
    EXPECT_EQ(received.load(), atClose);
    ASSERT_EQ(asked.shown.size(), 2);
    EXPECT_EQ(asked.shown[0].text, msg(txt::AskCloseUnwrittenChanges));
}

TEST_F(SonderSim, AReadThatGetsNoAnswerReportsFailed) {
    timing.answerWaitMs = 50;
    timing.maxRepeats = 1;
    dialog = std::make_unique<TsonderKonfig>(nullptr, "127.0.0.8", "37", commandPort, timing);
    dialog->show();
    ASSERT_TRUE(finishes(false));
    EXPECT_EQ(dialog->vorgangPanel->text(), "failed");
    EXPECT_FALSE(dialog->schreibenButton->isEnabled());
    EXPECT_TRUE(dialog->lesenButton->isEnabled());
}

}  // namespace
}  // namespace portvue::test
