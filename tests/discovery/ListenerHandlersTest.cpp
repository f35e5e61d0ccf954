/*
 * Checks how the listener handles incoming UDP telegrams. Door-station telegrams go to
 * UDPEmpfaengerReadTel and state-change telegrams to UDPEmpfaengerRead2, each with the sender's
 * address. In every shown case a telegram posts no message or exactly one, and MessageCollector
 * gathers the messages. A table of scenarios feeds steps in order and states, for each step,
 * whether it posts and with what payload. This covers per-sender sequence numbers shared by both
 * kinds, cleanup of the number, lengths, checksums and unknown codes. Further tests check the
 * stored station copies and the size limits of SequenceTable, HoldOffTable and the station table.
 */
#include <gtest/gtest.h>

#include "ListenerTestSupport.h"
#include "discovery/Telegrams.h"
#include "platform/Clock.h"

using namespace portvue;
using namespace portvue::test;
using telegram::buildDoorStationTelegram;
using telegram::buildStateChangeTelegram;

namespace {

enum class Kind { Door, State };

// status and nummer are checked only for door steps that post. sender defaults to one address, so
// all steps share one sequence counter unless another sender is given.
struct Step {
    Kind kind;
    QByteArray bytes;
    bool posted;                   // a message with a payload follows
    TTelefonStatus status = Idle;  // door-station steps that post
    QString nummer = {};
    QString sender = QStringLiteral("192.168.1.40");
};

// The default length of 32 fits short numbers; scenarios pass 36 for a 28-digit number or to build
// a door telegram of another length.
QByteArray door(int seq, int code, const QByteArray& payload = {}, int length = 32) {
    return buildDoorStationTelegram(seq, code, payload, length);
}
// Builds a state-change telegram with status1 set and status2 clear, for the given command.
QByteArray state(int seq, const QByteArray& command = "A1") {
    return buildStateChangeTelegram(seq, command, true, false);
}

struct Scenario {
    const char* name;
    QList<Step> steps;
};
void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

class ListenerHandlers : public ::testing::TestWithParam<Scenario> {};

// take empties the collector after every step, so each step's messages are judged on their own,
// and SCOPED_TRACE names the failing step by its index.
TEST_P(ListenerHandlers, PostsExactlyTheAcceptedTelegrams) {
    MessageCollector window;
    suchThread listener(&window, directMode(), loopbackOptions());
    int index = 0;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE(index++);
        if (step.kind == Kind::Door)
            listener.UDPEmpfaengerReadTel(step.bytes, step.sender);
        else
            listener.UDPEmpfaengerRead2(step.bytes, step.sender);
        const QList<Message> got = window.take();
        if (!step.posted) {
            EXPECT_TRUE(got.isEmpty());
            continue;
        }
        ASSERT_EQ(got.size(), 1);
        if (step.kind == Kind::Door) {
            ASSERT_EQ(got[0].code, WMTELUPDATEEVENT);
            ASSERT_TRUE(got[0].tel);
            EXPECT_EQ(got[0].tel->status(), step.status);
            EXPECT_EQ(got[0].tel->nummer(), step.nummer);
            EXPECT_EQ(got[0].tel->adresse(), step.sender);
        } else {
            ASSERT_EQ(got[0].code, WMSTATECHANGEDEVENT);
            ASSERT_TRUE(got[0].state);
            EXPECT_EQ(got[0].state->adresse(), step.sender);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Telegrams, ListenerHandlers,
    ::testing::Values(
        Scenario{"new_station_repeat_next",
                 {{Kind::Door, door(0x11, 0x01, "123"), true, Verbindung, "123"},
                  {Kind::Door, door(0x11, 0x01, "123"), false},
                  {Kind::Door, door(0x12, 0x01, "123"), true, Verbindung, "123"}}},
        // Numbers below 10 are always new, so even an exact repeat of one is heard again.
        Scenario{"repeat_below_ten_accepted",
                 {{Kind::Door, door(0x01, 0x01, "123"), true, Verbindung, "123"},
                  {Kind::Door, door(0x01, 0x01, "123"), true, Verbindung, "123"},
                  {Kind::Door, door(0x02, 0x01, "123"), true, Verbindung, "123"}}},
        Scenario{"wrap_below_ten",
                 {{Kind::Door, door(0xFF, 0x02), true, Idle},
                  {Kind::Door, door(0x00, 0x02), true, Idle},
                  {Kind::Door, door(0x05, 0x02), true, Idle},
                  {Kind::Door, door(0x05, 0x02), true, Idle}}},
        Scenario{"older_number_dropped",
                 {{Kind::Door, door(0x0B, 0x02), true, Idle}, {Kind::Door, door(0x0A, 0x01, "1"), false}}},
        Scenario{"senders_counted_apart",
                 {{Kind::Door, door(0x30, 0x02), true, Idle},
                  {Kind::Door, door(0x20, 0x02), true, Idle, {}, "192.168.1.41"}}},
        Scenario{"shared_sequence_door_then_state",
                 {{Kind::Door, door(0x20, 0x02), true, Idle},
                  {Kind::State, state(0x1F), false},
                  {Kind::State, state(0x21), true}}},
        Scenario{"shared_sequence_state_then_door",
                 {{Kind::State, state(0x40), true}, {Kind::Door, door(0x40, 0x01, "9"), false}}},
        Scenario{"blanks_in_number", {{Kind::Door, door(0x11, 0x05, " 1 2 3"), true, Verbindung, "123"}}},
        Scenario{"video_only", {{Kind::Door, door(0x11, 0x5D, "7 7"), true, Video, "77"}}},
        Scenario{"long_telegram",
                 {{Kind::Door, door(0x11, 0x07, "1234567890123456789012345678", 36), true, Verbindung,
                   "1234567890123456789012345678"}}},
        Scenario{"register_answer_posts_nothing", {{Kind::Door, door(0x11, 0x32, "C0A80114b17"), false}}},
        Scenario{"unknown_code_posts_nothing_but_counts",
                 {{Kind::Door, door(0x11, 0x40), false},
                  {Kind::Door, door(0x11, 0x01, "5"), false},
                  {Kind::Door, door(0x12, 0x01, "5"), true, Verbindung, "5"}}},
        Scenario{"unknown_state_command_counts",
                 {{Kind::State, state(0x50, "A3"), false},
                  {Kind::State, state(0x50, "A1"), false},
                  {Kind::State, state(0x51, "A2"), true}}},
        Scenario{"sender_any_address_dropped",
                 {{Kind::Door, door(0x01, 0x01, "1"), false, Idle, {}, "0.0.0.0"},
                  {Kind::State, state(0x01), false, Idle, {}, "0.0.0.0"}}},
        Scenario{"bad_checksum_not_counted",
                 {{Kind::Door, door(0x33, 0x01, "1").replace(31, 1, "0"), false},
                  {Kind::Door, door(0x33, 0x01, "1"), true, Verbindung, "1"}}},
        Scenario{"wrong_lengths",
                 {{Kind::Door, door(0x01, 0x01, "1").left(31), false},
                  {Kind::State, door(0x01, 0x01, "1", 36), false}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// The return value is true when the telegram was dropped, for a repeat or for input that is too
// short, and false when a new number was accepted, even if nothing is posted.
TEST(DoorStationHandler, ReportsWhetherTheTelegramWasDropped) {
    MessageCollector window;
    suchThread listener(&window, directMode(), loopbackOptions());
    EXPECT_FALSE(listener.UDPEmpfaengerReadTel(door(0x21, 0x01, "1"), "10.0.0.1"));
    EXPECT_TRUE(listener.UDPEmpfaengerReadTel(door(0x21, 0x01, "1"), "10.0.0.1"));  // repeat
    EXPECT_TRUE(listener.UDPEmpfaengerReadTel("short", "10.0.0.1"));
    // A valid telegram without a state is not a dropped one.
    EXPECT_FALSE(listener.UDPEmpfaengerReadTel(door(0x22, 0x32, "x"), "10.0.0.1"));
}

// Code 0x14 stores the name in the station table, but the posted copy carries status NameSt,
// statusnummer 0x14 and an empty name.
TEST(DoorStationHandler, NameIsStoredButNotPosted) {
    MessageCollector window;
    suchThread listener(&window, directMode(), loopbackOptions());
    listener.UDPEmpfaengerReadTel(door(0x01, 0x14, "Haus 1"), "10.0.0.7");
    const auto got = window.takeCode(WMTELUPDATEEVENT);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].tel->status(), NameSt);
    EXPECT_EQ(got[0].tel->name(), "");
    EXPECT_EQ(got[0].tel->statusnummer, 0x14);
    const auto stations = listener.telefonCopies();
    ASSERT_EQ(stations.size(), 1);
    EXPECT_EQ(stations[0].name(), "Haus 1");
    EXPECT_EQ(stations[0].adresse(), "10.0.0.7");
}

// A later telegram from the same address updates status, nummer and statusnummer of the stored
// station and keeps its name.
TEST(DoorStationHandler, KnownStationKeepsItsNameAcrossLaterTelegrams) {
    MessageCollector window;
    suchThread listener(&window, directMode(), loopbackOptions());
    listener.UDPEmpfaengerReadTel(door(0x01, 0x14, "Gate"), "10.0.0.7");
    listener.UDPEmpfaengerReadTel(door(0x02, 0x01, "42"), "10.0.0.7");
    const auto stations = listener.telefonCopies();
    ASSERT_EQ(stations.size(), 1);
    EXPECT_EQ(stations[0].name(), "Gate");
    EXPECT_EQ(stations[0].status(), Verbindung);
    EXPECT_EQ(stations[0].nummer(), "42");
    EXPECT_EQ(stations[0].statusnummer, 0x01);
}

// The station is known from the first telegram. The type telegram "R" then sets the stored type to
// VarnekV2, while both the stored and the posted status stay Idle.
TEST(DoorStationHandler, TypeTelegramForAKnownStation) {
    MessageCollector window;
    suchThread listener(&window, directMode(), loopbackOptions());
    listener.UDPEmpfaengerReadTel(door(0x01, 0x02), "10.0.0.8");
    window.take();
    listener.UDPEmpfaengerReadTel(door(0x02, 0x0A, "R"), "10.0.0.8");
    const auto got = window.takeCode(WMTELUPDATEEVENT);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].tel->status(), Idle);
    EXPECT_EQ(got[0].tel->typ(), telUnknown);  // the copy never carries the type
    const auto stations = listener.telefonCopies();
    ASSERT_EQ(stations.size(), 1);
    EXPECT_EQ(stations[0].typ(), VarnekV2);
    EXPECT_EQ(stations[0].status(), Idle);
}

// For an address not heard before, the type telegram "V" creates a station with type VarnekV1 and
// status TelTyp, and posts that status.
TEST(DoorStationHandler, TypeTelegramForAnUnknownStation) {
    MessageCollector window;
    suchThread listener(&window, directMode(), loopbackOptions());
    listener.UDPEmpfaengerReadTel(door(0x02, 0x0A, "V"), "10.0.0.9");
    const auto got = window.takeCode(WMTELUPDATEEVENT);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].tel->status(), TelTyp);
    const auto stations = listener.telefonCopies();
    ASSERT_EQ(stations.size(), 1);
    EXPECT_EQ(stations[0].typ(), VarnekV1);
    EXPECT_EQ(stations[0].status(), TelTyp);
}

// Code 0x1E posts status ACK and copies the payload into packet unchanged.
TEST(DoorStationHandler, AcknowledgementCarriesThePacket) {
    MessageCollector window;
    suchThread listener(&window, directMode(), loopbackOptions());
    listener.UDPEmpfaengerReadTel(door(0x03, 0x1E, "BSREMC0A8011400F5A37FF3D"), "10.0.0.9");
    const auto got = window.takeCode(WMTELUPDATEEVENT);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].tel->status(), ACK);
    EXPECT_EQ(got[0].tel->packet(), "BSREMC0A8011400F5A37FF3D");
}

// Code 0x32 without a configuration object neither posts a message nor adds a station.
TEST(DoorStationHandler, RegisterAnswerWithoutConfigurationObjectChangesNothing) {
    MessageCollector window;
    suchThread listener(&window, directMode(), loopbackOptions());
    listener.UDPEmpfaengerReadTel(door(0x03, 0x32, "C0A80114b17"), "10.0.0.9");
    EXPECT_TRUE(window.take().isEmpty());
    EXPECT_TRUE(listener.telefonCopies().isEmpty());
}

// The posted object carries the flags from the telegram, port "80", the sender's address and an
// empty name.
TEST(StateChangeHandler, FillsTheInputChange) {
    MessageCollector window;
    suchThread listener(&window, directMode(), loopbackOptions());
    listener.UDPEmpfaengerRead2(buildStateChangeTelegram(0x21, "A2", true, false), "10.1.1.1");
    const auto got = window.takeCode(WMSTATECHANGEDEVENT);
    ASSERT_EQ(got.size(), 1);
    ASSERT_TRUE(got[0].state);
    EXPECT_TRUE(got[0].state->status1());
    EXPECT_FALSE(got[0].state->status2());
    EXPECT_EQ(got[0].state->port(), "80");
    EXPECT_EQ(got[0].state->adresse(), "10.1.1.1");
    EXPECT_EQ(got[0].state->name(), "");
}

// "first" is heard at tick 1000 and kMaxEntries other senders follow at later ticks. The table
// stays at kMaxEntries entries, so the least recently heard sender, "first", was dropped and its
// number counts as new again. The last sender was heard most recently and still rejects 0x50.
TEST(SequenceTable, IsBoundedAndForgetsTheLeastRecentlyHeardSender) {
    FakeClock clock(1000);
    SequenceTable table;
    EXPECT_TRUE(table.checkSequence(0x50, "first"));
    clock.advance(1);
    for (int i = 0; i < SequenceTable::kMaxEntries; ++i) {
        table.checkSequence(0x50, QString::number(i));
        clock.advance(1);
    }
    EXPECT_EQ(table.count(), SequenceTable::kMaxEntries);
    // "first" was forgotten: the same number is new again.
    EXPECT_TRUE(table.checkSequence(0x50, "first"));
    // A recently heard sender still remembers its number.
    EXPECT_FALSE(table.checkSequence(0x50, QString::number(SequenceTable::kMaxEntries - 1)));
}

// The first request at 1000 is accepted and one at 5999 is refused, while another address is
// judged separately. At 6000, a full 5000 ms later, the request is accepted again, and that
// acceptance starts a new wait, so an immediate retry is refused.
TEST(HoldOffTable, AcceptsOncePerHoldOffTime) {
    FakeClock clock(1000);
    HoldOffTable table;
    EXPECT_TRUE(table.accept("10.0.0.1", 5000));
    clock.advance(4999);
    EXPECT_FALSE(table.accept("10.0.0.1", 5000));
    EXPECT_TRUE(table.accept("10.0.0.2", 5000));
    clock.advance(1);
    EXPECT_TRUE(table.accept("10.0.0.1", 5000));
    EXPECT_FALSE(table.accept("10.0.0.1", 5000));
}

// i/256 and i%256 form the middle octets, giving kMaxStations + 10 distinct senders. The table
// stops at kMaxStations entries, yet every telegram still posts its message.
TEST(StationTable, IsBounded) {
    MessageCollector window;
    suchThread listener(&window, directMode(), loopbackOptions());
    for (int i = 0; i < suchThread::kMaxStations + 10; ++i)
        listener.UDPEmpfaengerReadTel(door(0x01, 0x02),
                                      QStringLiteral("10.%1.%2.1").arg(i / 256).arg(i % 256));
    EXPECT_EQ(listener.telefonCopies().size(), suchThread::kMaxStations);
    // Every station was still reported.
    EXPECT_EQ(window.takeCode(WMTELUPDATEEVENT).size(), suchThread::kMaxStations + 10);
}
