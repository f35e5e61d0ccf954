#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <mutex>

#include "ListenerTestSupport.h"
#include "discovery/Telegrams.h"
#include "discovery/telefonKonfig.h"
#include "net/UdpSender.h"

using namespace portvue;
using namespace portvue::test;

namespace {

// A door station on 127.0.0.1: receives configuration packets on its own port and answers (when the
// test says so) with door-station telegrams to the listener's door-station port, as a real one does.
class FakeStation {
  public:
    using Answer = std::function<std::optional<QByteArray>(const QByteArray& packet, int index)>;

    FakeStation(uint16_t listenerPort, Answer answer)
        : m_listenerPort(listenerPort), m_answer(std::move(answer)) {
        m_sender.open("127.0.0.1");
        m_receiver.activate("127.0.0.1", 0, [this](const net::Datagram& d) {
            int index;
            {
                std::lock_guard lock(m_mutex);
                if (d.data == kMarker) {
                    ++m_markers;
                    return std::chrono::milliseconds(0);
                }
                index = int(m_packets.size());
                m_packets.append(d.data);
            }
            if (auto reply = m_answer(d.data, index)) m_sender.sendTo(*reply, "127.0.0.1", m_listenerPort);
            return std::chrono::milliseconds(0);
        });
    }
    uint16_t port() const { return m_receiver.localPort(); }
    QList<QByteArray> packets() {
        std::lock_guard lock(m_mutex);
        return m_packets;
    }
    // Everything an operation sent, once it has returned: the last datagram may still be on its way
    // then. A marker sent after it on loopback arrives after it, so once the marker is in, nothing
    // the operation sent is missing.
    QList<QByteArray> packetsAfterTheOperation() {
        int markersBefore;
        {
            std::lock_guard lock(m_mutex);
            markersBefore = m_markers;
        }
        net::UdpSender marker;
        marker.open("127.0.0.1");
        marker.sendTo(kMarker, "127.0.0.1", port());
        QElapsedTimer t;
        t.start();
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                if (m_markers > markersBefore || t.elapsed() > 5000) return m_packets;
            }
            QThread::msleep(2);
        }
    }

  private:
    static inline const QByteArray kMarker = QByteArrayLiteral("end of operation");
    uint16_t m_listenerPort;
    Answer m_answer;
    net::UdpSender m_sender;
    std::mutex m_mutex;
    QList<QByteArray> m_packets;
    int m_markers = 0;
    net::UdpReceiver m_receiver;
};

// The station numbers its answers below 10, which the listener always takes as new.
QByteArray registerAnswer(const QByteArray& ipHex, char letter, const QByteArray& value) {
    return telegram::buildDoorStationTelegram(1, 0x32, ipHex + letter + value.leftJustified(15, ' '));
}

// A write step is echoed: the letter at packet offset 20 and the data at 21..24.
std::optional<QByteArray> echo(const QByteArray& packet) {
    return registerAnswer("7F000001", packet[20], packet.mid(21, 4));
}

class TelefonKonfigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        options = loopbackOptions();
        listener = std::make_unique<suchThread>(&window, directMode(), options);
        ASSERT_TRUE(listener->activateIP());
    }
    void TearDown() override {
        telefonKonfig::release();
        listener->deactivateIP();
    }
    // Answered operations return as soon as the answer is in, so their wait can be generous (a busy
    // machine must not turn a late answer into a repetition); unanswered ones wait briefly.
    std::shared_ptr<telefonKonfig> make(FakeStation& station, int answerWaitMs = 1000) {
        StationConfigTiming timing;
        timing.answerWaitMs = answerWaitMs;
        timing.resetPauseMs = 0;
        return telefonKonfig::create("127.0.0.1", "37", station.port(), timing);
    }

    MessageCollector window;
    ListenerOptions options;
    std::unique_ptr<suchThread> listener;
};

}  // namespace

TEST_F(TelefonKonfigTest, ReadGetsTheRegisterValue) {
    FakeStation station(options.portDoorStation,
                        [](const QByteArray&, int) { return registerAnswer("7F000001", 'b', "17"); });
    auto k = make(station);
    ASSERT_TRUE(k->isInit());
    EXPECT_EQ(k->deviceIPHex(), "7F000001");
    EXPECT_EQ(k->leseAdresse(1538), "17");
    const auto sent = station.packets();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0], telegram::buildCommandPacket("7F000001", 0, "37FF", 'a', "0602"));
    EXPECT_EQ(k->baudischSequenz(), 1);
}

TEST_F(TelefonKonfigTest, AnswersOfAnotherStationAreIgnored) {
    FakeStation station(options.portDoorStation,
                        [](const QByteArray&, int) { return registerAnswer("C0A80114", 'b', "17"); });
    auto k = make(station, 40);
    EXPECT_EQ(k->leseAdresse(1538), "");
    EXPECT_TRUE(k->lastTimedOut());
    EXPECT_EQ(station.packetsAfterTheOperation().size(), 7);
}

TEST_F(TelefonKonfigTest, UnansweredWriteSendsOnlyTheFirstStepSevenTimes) {
    FakeStation station(options.portDoorStation, [](const QByteArray&, int) { return std::nullopt; });
    auto k = make(station, 40);
    EXPECT_FALSE(k->schreibeDaten(1540, 5));
    const auto sent = station.packetsAfterTheOperation();
    ASSERT_EQ(sent.size(), 7);
    // The repetitions of one step carry the same sequence number.
    for (const QByteArray& p : sent)
        EXPECT_EQ(p, telegram::buildCommandPacket("7F000001", 0, "37FF", 'e', "AA00"));
    EXPECT_EQ(k->baudischSequenz(), 1);
}

TEST_F(TelefonKonfigTest, ConfirmedWriteSendsThreeSteps) {
    FakeStation station(options.portDoorStation, [](const QByteArray& p, int) { return echo(p); });
    auto k = make(station);
    EXPECT_TRUE(k->schreibeDaten(1540, 5));
    const auto sent = station.packets();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0], telegram::buildCommandPacket("7F000001", 0, "37FF", 'e', "AA00"));
    EXPECT_EQ(sent[1], telegram::buildCommandPacket("7F000001", 1, "37FF", 'c', "0604"));
    EXPECT_EQ(sent[2], telegram::buildCommandPacket("7F000001", 2, "37FF", 'd', "0500"));
}

TEST_F(TelefonKonfigTest, WrongEchoStopsTheWrite) {
    FakeStation station(options.portDoorStation, [](const QByteArray& p, int) -> std::optional<QByteArray> {
        if (p[20] == 'c') return registerAnswer("7F000001", 'c', "9999");
        return echo(p);
    });
    auto k = make(station, 200);
    EXPECT_FALSE(k->schreibeDaten(1540, 5));
    const auto sent = station.packetsAfterTheOperation();
    ASSERT_EQ(sent.size(), 1 + 7);
    for (int i = 1; i < sent.size(); ++i) EXPECT_EQ(sent[i][20], 'c');
}

// An answer that only comes to a late repetition still counts: the read returns the value.
TEST_F(TelefonKonfigTest, AnswerToTheSixthSendIsNotReportedAsTimeout) {
    FakeStation station(options.portDoorStation,
                        [](const QByteArray&, int index) -> std::optional<QByteArray> {
                            if (index == 5) return registerAnswer("7F000001", 'b', "42");
                            return std::nullopt;
                        });
    auto k = make(station, 300);
    EXPECT_EQ(k->leseAdresse(1), "42");
    EXPECT_FALSE(k->lastTimedOut());
    // Normally the answer to the sixth send arrives before a seventh is due; on a very busy machine
    // a seventh may go out, which is still within the limit.
    const int sends = int(station.packets().size());
    EXPECT_GE(sends, 6);
    EXPECT_LE(sends, 7);
}

TEST_F(TelefonKonfigTest, ResetAcknowledgedByEchoOfTheResetPacket) {
    FakeStation station(options.portDoorStation, [](const QByteArray& p, int) {
        return telegram::buildDoorStationTelegram(2, 0x1E, p);
    });
    auto k = make(station);
    EXPECT_TRUE(k->reset());
    const auto sent = station.packets();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0], telegram::buildResetPacket("7F000001", 0, "37FF"));
    // The acknowledgement is also an ordinary station telegram.
    EXPECT_EQ(countCode(window.take(), WMTELUPDATEEVENT), 1);
}

TEST_F(TelefonKonfigTest, UnacknowledgedResetFails) {
    FakeStation station(options.portDoorStation, [](const QByteArray&, int) { return std::nullopt; });
    auto k = make(station, 40);
    EXPECT_FALSE(k->reset());
}

TEST(TelefonKonfig, InvalidAddressNeverSends) {
    auto k = telefonKonfig::create("192.168.1.256", "1234");
    EXPECT_FALSE(k->isInit());
    EXPECT_EQ(k->leseAdresse(1), "");
    EXPECT_FALSE(k->schreibeDaten(1, 1));
    EXPECT_FALSE(k->reset());
    EXPECT_EQ(k->baudischSequenz(), 0);
    telefonKonfig::release();
}

TEST(TelefonKonfig, OneCurrentObjectAtATime) {
    EXPECT_EQ(telefonKonfig::current(), nullptr);
    auto first = telefonKonfig::create("192.168.1.20", "37");
    EXPECT_EQ(telefonKonfig::current(), first);
    EXPECT_EQ(first->deviceIPHex(), "C0A80114");
    EXPECT_EQ(first->code(), "37FF");
    auto second = telefonKonfig::create("192.168.1.21", "12345");
    EXPECT_EQ(telefonKonfig::current(), second);
    EXPECT_EQ(second->code(), "12345");
    telefonKonfig::release();
    EXPECT_EQ(telefonKonfig::current(), nullptr);
}

TEST(TelefonKonfig, SequenceStaysTwoDigitsPastTwoHundredFiftyFive) {
    // No station: every operation times out after its repetitions; a short wait keeps this quick.
    StationConfigTiming timing;
    timing.answerWaitMs = 0;
    timing.maxRepeats = 0;
    uint16_t port;
    {
        net::UdpReceiver sink;
        ASSERT_TRUE(sink.bind("127.0.0.1", 0));
        port = sink.localPort();
    }
    auto k = telefonKonfig::create("127.0.0.1", "37", port, timing);
    for (int i = 0; i < 257; ++i) k->leseAdresse(1);
    EXPECT_EQ(k->baudischSequenz(), 1);
    EXPECT_EQ(k->lastPacket().size(), 27);
    telefonKonfig::release();
}
