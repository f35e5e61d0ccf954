/*
 * Checks the application message layer: each message code is a fixed offset from QEvent::User, and
 * postAppMessage queues an AppEvent that may own a payload. The tests follow the payload when it
 * is taken, when it is left in the event, and when the receiver is gone before posting or before
 * delivery. Probe counts live instances, so each test sees exactly when a payload is freed. The
 * Assign copy rules of telefonObjekt and stateChangeObjekt are checked at the end.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "discovery/AppMessages.h"
#include "platform/Clock.h"

using namespace portvue;

namespace {

struct Probe {
    // Every test that creates a Probe expects this count to be back at zero before it finishes.
    static inline int alive = 0;
    Probe() { ++alive; }
    ~Probe() { --alive; }
};

class Receiver : public QObject {
public:
    // Records the code and wParam of every application message. When keep is set, the payload is
    // moved into kept; events that are not application messages go to QObject.
    bool event(QEvent* e) override {
        if (!AppEvent::isAppMessage(e)) return QObject::event(e);
        auto* a = static_cast<AppEvent*>(e);
        codes << a->code();
        wParams << a->wParam();
        if (keep) kept = a->takePayload<Probe>();
        return true;
    }
    QList<int> codes;
    QList<qintptr> wParams;
    bool keep = false;
    std::unique_ptr<Probe> kept;
};

}  // namespace

// Offsets 3, 9 and 14 are used by none of the codes checked here.
TEST(AppMessages, CodesKeepTheirOffsets) {
    EXPECT_EQ(WMTASKBAREVENT - QEvent::User, 1);
    EXPECT_EQ(WMUPDATEEVENT - QEvent::User, 2);
    EXPECT_EQ(WMMOXAEVENT - QEvent::User, 4);
    EXPECT_EQ(WMTELUPDATEEVENT - QEvent::User, 5);
    EXPECT_EQ(WMENDPROGRAM - QEvent::User, 6);
    EXPECT_EQ(WMTCPUPDATEEVENT - QEvent::User, 7);
    EXPECT_EQ(WMSTATECHANGEDEVENT - QEvent::User, 8);
    EXPECT_EQ(WMSURVEILLANCECFGCHANGE - QEvent::User, 10);
    EXPECT_EQ(WMSURVEILLANCESINGLE - QEvent::User, 11);
    EXPECT_EQ(WMSURVEILLANCESINGLEACCEPTED - QEvent::User, 12);
    EXPECT_EQ(WMTUERCLOSE - QEvent::User, 13);
    EXPECT_EQ(WMSECVIDEOCLOSE - QEvent::User, 15);
}

// The message arrives only when posted events are sent. Once taken, the Probe lives on in kept
// until reset frees it.
TEST(AppMessages, PayloadTravelsToTheReceiver) {
    Receiver r;
    r.keep = true;
    ASSERT_TRUE(postAppMessage(&r, WMUPDATEEVENT, std::make_unique<Probe>()));
    EXPECT_TRUE(r.codes.isEmpty());  // posted, not sent
    QCoreApplication::sendPostedEvents(&r);
    ASSERT_EQ(r.codes, QList<int>{WMUPDATEEVENT});
    EXPECT_TRUE(r.kept);
    EXPECT_EQ(Probe::alive, 1);
    r.kept.reset();
    EXPECT_EQ(Probe::alive, 0);
}

// The receiver does not take the payload, so it stays in the event and is freed when Qt deletes
// the event after delivery.
TEST(AppMessages, PayloadNotTakenIsFreedWithTheEvent) {
    Receiver r;
    postAppMessage(&r, WMTELUPDATEEVENT, std::make_unique<Probe>());
    QCoreApplication::sendPostedEvents(&r);
    EXPECT_EQ(Probe::alive, 0);
}

// The QPointer is null once the receiver is destroyed. Posting to it returns false and the payload
// is still freed.
TEST(AppMessages, ReceiverGoneBeforePostingFreesThePayload) {
    QPointer<QObject> gone;
    {
        auto r = std::make_unique<Receiver>();
        gone = r.get();
    }
    EXPECT_FALSE(postAppMessage(gone, WMTELUPDATEEVENT, std::make_unique<Probe>()));
    EXPECT_EQ(Probe::alive, 0);
}

// Destroying the receiver also discards its pending posted event, and the payload goes with it.
TEST(AppMessages, ReceiverGoneBeforeDeliveryFreesThePayload) {
    auto r = std::make_unique<Receiver>();
    ASSERT_TRUE(postAppMessage(r.get(), WMSTATECHANGEDEVENT, std::make_unique<Probe>()));
    EXPECT_EQ(Probe::alive, 1);
    r.reset();
    EXPECT_EQ(Probe::alive, 0);
}

// TcpConnected arrives as wParam 2, and a message posted without a number arrives with 0; the
// messages arrive in the order they were posted.
TEST(AppMessages, NumberOnlyMessages) {
    Receiver r;
    postAppMessage(&r, WMTCPUPDATEEVENT, TcpConnected);
    postAppMessage(&r, WMTELUPDATEEVENT);
    QCoreApplication::sendPostedEvents(&r);
    EXPECT_EQ(r.codes, (QList<int>{WMTCPUPDATEEVENT, WMTELUPDATEEVENT}));
    EXPECT_EQ(r.wParams, (QList<qintptr>{2, 0}));
}

// Asking for a type the payload does not have returns null, and a failed take leaves the payload
// in place, as the last check shows.
TEST(AppMessages, WrongPayloadTypeIsNotHandedOut) {
    AppEvent e(WMUPDATEEVENT, std::make_unique<Probe>());
    EXPECT_EQ(e.payload<telefonObjekt>(), nullptr);
    EXPECT_EQ(e.takePayload<telefonObjekt>(), nullptr);
    EXPECT_NE(e.payload<Probe>(), nullptr);
}

// The target is built at tick 4252 and keeps that stamp after Assign. Assign copies status,
// nummer, adresse, packet and statusnummer, but not typ (which stays telUnknown) and not the name.
TEST(TelefonObjekt, StampedAtCreationAndAssignCopiesTheEventFields) {
    FakeClock clock(4242);
    telefonObjekt source;
    EXPECT_EQ(source.timing(), 4242u);
    source.setStatus(Verbindung);
    source.setTyp(VarnekV2);
    source.setNummer("12");
    source.setAdresse("10.0.0.1");
    source.setName("Gate");
    source.setPacket("P");
    source.statusnummer = 7;
    clock.advance(10);
    telefonObjekt target;
    target.setName("Kept");
    target.Assign(&source);
    EXPECT_EQ(target.status(), Verbindung);
    EXPECT_EQ(target.nummer(), "12");
    EXPECT_EQ(target.adresse(), "10.0.0.1");
    EXPECT_EQ(target.packet(), "P");
    EXPECT_EQ(target.statusnummer, 7);
    EXPECT_EQ(target.typ(), telUnknown);
    EXPECT_EQ(target.name(), "Kept");
    EXPECT_EQ(target.timing(), 4252u);
}

// Copies both status flags, the address and the port, while the target's name stays empty.
TEST(StateChangeObjekt, AssignCopiesAllButTheName) {
    stateChangeObjekt source;
    source.setStatus1(true);
    source.setStatus2(true);
    source.setAdresse("10.0.0.2");
    source.setPort("80");
    source.setName("cam");
    stateChangeObjekt target;
    target.Assign(&source);
    EXPECT_TRUE(target.status1());
    EXPECT_TRUE(target.status2());
    EXPECT_EQ(target.adresse(), "10.0.0.2");
    EXPECT_EQ(target.port(), "80");
    EXPECT_EQ(target.name(), "");
    // A source of another class leaves the target as it is.
    telefonObjekt other;
    target.Assign(&other);
    EXPECT_EQ(target.adresse(), "10.0.0.2");
}
