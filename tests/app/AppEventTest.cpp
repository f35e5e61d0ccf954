/*
 * Tests for the application's posted messages: each message code's event type, who frees a payload
 * in every delivery path, and which events are recognised as application events. Probe counts its
 * own destruction through a shared integer, so each test reads from one counter whether a payload
 * was freed, and when. Receiver stands in for a window: it handles application events, records
 * what arrived and takes the payload only when asked. Delivery is forced with
 * QCoreApplication::sendPostedEvents, so no event loop has to run. The last tests check which
 * fields the Assign methods of the telegram payloads copy.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

#include "appmsg/AppEvent.h"
#include "appmsg/AppPayloads.h"
#include "platform/Clock.h"

namespace portvue {
namespace {

// A payload that reports when it is freed.
struct Probe {
    explicit Probe(int* freed) : freed(freed) {}
    // Every Probe destroyed adds one to the caller's counter, so a count of 1 means freed exactly
    // once and 0 means still owned somewhere.
    ~Probe() { ++*freed; }
    int* freed;
};

class Receiver : public QObject {
  public:
    // Returning true marks the application event handled; takePayload moves the Probe out of the
    // event, so after delivery the Receiver owns it.
    bool event(QEvent* e) override {
        if (AppEvent* ae = AppEvent::from(e)) {
            ++received;
            lastMessage = ae->message();
            lastParam = ae->param();
            if (take) taken = ae->takePayload<Probe>();
            return true;
        }
        return QObject::event(e);
    }
    bool take = true;
    int received = 0;
    // These defaults differ from what the tests post (WMTELUPDATEEVENT, parameter 7), so a passing
    // comparison proves the delivery overwrote them.
    AppMessage lastMessage = AppMessage::WMTASKBAREVENT;
    int lastParam = -1;
    std::unique_ptr<Probe> taken;
};

TEST(AppEvent, CodesFollowTheUserRangeNumbering) {
    struct Case {
        AppMessage m;
        int offset;
    };
    // Each message maps to QEvent::User plus a fixed offset; offsets 3, 9 and 14 have no entry in
    // this table.
    const Case cases[] = {
        {AppMessage::WMTASKBAREVENT, 1},        {AppMessage::WMUPDATEEVENT, 2},
        {AppMessage::WMMOXAEVENT, 4},           {AppMessage::WMTELUPDATEEVENT, 5},
        {AppMessage::WMENDPROGRAM, 6},          {AppMessage::WMTCPUPDATEEVENT, 7},
        {AppMessage::WMSTATECHANGEDEVENT, 8},   {AppMessage::WMSURVEILLANCECFGCHANGE, 10},
        {AppMessage::WMSURVEILLANCESINGLE, 11}, {AppMessage::WMSURVEILLANCESINGLEACCEPTED, 12},
        {AppMessage::WMTUERCLOSE, 13},          {AppMessage::WMSECVIDEOCLOSE, 15}};
    for (const Case& c : cases) EXPECT_EQ(static_cast<int>(appEventType(c.m)), QEvent::User + c.offset);
}

TEST(AppEvent, HandlerTakesThePayloadAndOwnsIt) {
    int freed = 0;
    Receiver r;
    postAppMessage(QPointer<QObject>(&r), AppMessage::WMTELUPDATEEVENT, std::make_unique<Probe>(&freed), 7);
    // Delivers the posted event at once and only to r, so the handler has run when this returns.
    QCoreApplication::sendPostedEvents(&r);
    EXPECT_EQ(r.received, 1);
    EXPECT_EQ(r.lastMessage, AppMessage::WMTELUPDATEEVENT);
    EXPECT_EQ(r.lastParam, 7);
    ASSERT_NE(r.taken, nullptr);
    EXPECT_EQ(freed, 0);  // delivered, not freed: the handler has it now
    // Dropping the handler's pointer is what frees the payload: the counter goes from 0 to 1 here
    // and not before.
    r.taken.reset();
    EXPECT_EQ(freed, 1);
}

TEST(AppEvent, PayloadLeftInTheEventIsFreedWithIt) {
    int freed = 0;
    Receiver r;
    // The handler sees the event but leaves the payload in it, so the payload is freed together
    // with the event after delivery.
    r.take = false;
    postAppMessage(QPointer<QObject>(&r), AppMessage::WMSTATECHANGEDEVENT, std::make_unique<Probe>(&freed));
    QCoreApplication::sendPostedEvents(&r);
    EXPECT_EQ(r.received, 1);
    EXPECT_EQ(freed, 1);
}

TEST(AppEvent, ReceiverGoneBeforeDeliveryFreesThePayload) {
    int freed = 0;
    auto r = std::make_unique<Receiver>();
    postAppMessage(QPointer<QObject>(r.get()), AppMessage::WMUPDATEEVENT, std::make_unique<Probe>(&freed));
    // The receiver is destroyed while its event is still queued; the payload must still be freed
    // once and never reach a dead object.
    r.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(freed, 1);
}

TEST(AppEvent, PostingToNoReceiverFreesThePayloadAtOnce) {
    int freed = 0;
    // A null QPointer means no receiver at all: the payload is freed during the call, with no
    // event posted and none to deliver.
    postAppMessage(QPointer<QObject>(), AppMessage::WMTELUPDATEEVENT, std::make_unique<Probe>(&freed));
    EXPECT_EQ(freed, 1);
}

TEST(AppEvent, WrongPayloadTypeIsNotHandedOut) {
    int freed = 0;
    AppEvent e(AppMessage::WMTELUPDATEEVENT, std::make_unique<Probe>(&freed));
    EXPECT_TRUE(e.hasPayload());
    EXPECT_FALSE(e.holds<telefonObjekt>());
    // Asking for the wrong type yields null and leaves the payload in place; a failed take neither
    // frees nor loses it.
    EXPECT_EQ(e.takePayload<telefonObjekt>(), nullptr);
    EXPECT_TRUE(e.hasPayload());  // still there, still owned by the event
    EXPECT_EQ(freed, 0);
    e.releasePayload();
    EXPECT_EQ(freed, 1);
    EXPECT_FALSE(e.hasPayload());
}

TEST(AppEvent, OnlyAppEventsAreRecognised) {
    QEvent plain(QEvent::User);
    EXPECT_EQ(AppEvent::from(&plain), nullptr);
    // User+2 is WMUPDATEEVENT's code in the table above, yet a plain QEvent of that type is not
    // taken for an application event: from() looks at more than the type number.
    QEvent user2(static_cast<QEvent::Type>(QEvent::User + 2));
    EXPECT_EQ(AppEvent::from(&user2), nullptr);
    AppEvent ae(AppMessage::WMMOXAEVENT);
    EXPECT_EQ(AppEvent::from(&ae), &ae);
}

TEST(TelefonObjekt, ConstructorStampsTheClock) {
    // The fake clock sets the time that telefonObjekt's constructor stamps, so timing() returns
    // exactly 123456.
    FakeClock clock(123456);
    telefonObjekt t;
    EXPECT_EQ(t.timing(), 123456u);
}

TEST(TelefonObjekt, AssignTakesTheTelegramButKeepsTypeNameAndAge) {
    FakeClock clock(1000);
    telefonObjekt target;
    target.setTyp(VarnekV2);
    target.setName(QStringLiteral("Haustür"));
    target.setStatus(Idle);
    // The source is made 500 later than the target, so the target keeping 1000 shows that Assign
    // does not copy the age.
    clock.advance(500);
    telefonObjekt source;
    source.setStatus(Verbindung);
    source.setTyp(VarnekV1);
    source.setNummer(QStringLiteral("21"));
    source.setAdresse(QStringLiteral("127.0.0.5"));
    source.setName(QStringLiteral("Hoftor"));
    source.setPacket(QStringLiteral("raw"));
    source.statusnummer = 4;

    target.Assign(source);
    EXPECT_EQ(target.status(), Verbindung);
    EXPECT_EQ(target.nummer(), QStringLiteral("21"));
    EXPECT_EQ(target.adresse(), QStringLiteral("127.0.0.5"));
    EXPECT_EQ(target.packet(), QStringLiteral("raw"));
    EXPECT_EQ(target.statusnummer, 4);
    // Typ and name stay the target's (VarnekV2, the first name); status, number, address, packet
    // and statusnummer come from the source.
    EXPECT_EQ(target.typ(), VarnekV2);
    EXPECT_EQ(target.name(), QStringLiteral("Haustür"));
    EXPECT_EQ(target.timing(), 1000u);
}

TEST(StateChangeObjekt, AssignCopiesEverythingButTheName) {
    stateChangeObjekt target;
    target.setName(QStringLiteral("Garage"));
    stateChangeObjekt source;
    source.setStatus1(true);
    source.setStatus2(true);
    source.setAdresse(QStringLiteral("127.0.0.9"));
    source.setPort(QStringLiteral("8080"));
    source.setName(QStringLiteral("Einfahrt"));
    target.Assign(source);
    EXPECT_TRUE(target.status1());
    EXPECT_TRUE(target.status2());
    EXPECT_EQ(target.adresse(), QStringLiteral("127.0.0.9"));
    EXPECT_EQ(target.port(), QStringLiteral("8080"));
    EXPECT_EQ(target.name(), QStringLiteral("Garage"));
}

}  // namespace
}  // namespace portvue
