// What a door call shows and does, for both door views at once: every device type through the door
// window and the embedded frame (stream path, name, watchdog, recording, secondary camera), the
// door-opener panel per station, and the credentials sent to the camera.

#include <gtest/gtest.h>

#include "doorwindow/DoorCallPlan.h"
#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"

namespace portvue {
namespace {

// Fills every field with a distinct value, so each expectation shows which field it came from. A
// set secondary IP means every plan made from it has a secondary camera unless a test clears that
// IP.
TSingleConfig station(TVideoServerType type) {
    TSingleConfig r;
    r.typ = type;
    r.Name = QStringLiteral("Gate");
    r.commonName = QStringLiteral("Front gate");
    r.Ip = QStringLiteral("127.0.0.5");
    r.Port = QStringLiteral("8080");
    r.resString = QStringLiteral("?resolution=640x480");
    r.secondaryIp = QStringLiteral("127.0.0.6");
    r.secondaryPort = QStringLiteral("81");
    // The secondary is a VarnekServer2, so the window's secondary stream path below is that type's
    // default, "/cgi-bin/video.cgi?msubmenu=mjpg", whatever the main type is.
    r.secondaryType = VarnekServer2;
    r.secondaryName = QStringLiteral("Yard");
    return r;
}

// With storeVideo on but the folder unusable, the window plans no recording while the frame still
// records, so the two views' flags differ in every row. appId "11111" reappears in the
// VarnekCam1000duro path as "?appid=11111".
DoorCallInputs inputs(DoorView view) {
    DoorCallInputs in;
    in.view = view;
    in.appId = QStringLiteral("11111");
    in.secondaryAppId = QStringLiteral("22222");
    in.storeVideo = true;
    in.pictureFolderUsable = false;  // shows which view looks at the folder
    return in;
}

TEST(DoorCallPlan, EveryDeviceTypeInBothViews) {
    const struct {
        TVideoServerType type;
        QString windowPath;  // the door window, record without a path of its own
        QString framePath;   // the frame, record with the path "/own"
        bool windowClosesOnStall;
    } table[] = {
        {VarnekServer, "/GetData.cgi", "/GetData.cgi", true},
        {BaudischCam, "/mjpg/video.mjpg", "/mjpg/video.mjpg", false},
        {MobotixCam, "/control/faststream.jpg?stream=full&error=picture&fps=10&needlength",
         "/control/faststream.jpg?stream=full&error=picture&fps=10&needlength", true},
        {VarnekCam, "/ipcam/mjpeg.cgi", "/ipcam/mjpeg.cgi", true},
        {AxisCam, "/axis-cgi/mjpg/video.cgi?resolution=640x480",
         "/axis-cgi/mjpg/video.cgi?resolution=640x480", false},
        {VarnekServer2, "/cgi-bin/video.cgi?msubmenu=mjpg", "/own", true},
        {VarnekCam1000duro, "/axis-cgi/mjpg/video.cgi?appid=11111", "/axis-cgi/mjpg/video.cgi?appid=11111",
         false},
        {HikVision, "/ISAPI/streaming/channels/101/httppreview", "/ISAPI/streaming/channels/101/httppreview",
         true},
        {ViperCam, "/?mjpg&key=", "/?mjpg&key=", true},
        {unknown, "", "/own", true},
    };
    // Each row is planned three ways: the window without a configured path, the window with
    // "/own", and the frame with "/own".
    for (const auto& row : table) {
        // Names the device type in any failure, since every row runs the same expectations.
        SCOPED_TRACE(testing::Message() << "type " << int(row.type));
        TSingleConfig r = station(row.type);

        // The record has no videoPath yet, so the window uses the type's own path; for unknown
        // that is the empty string.
        const DoorCallPlan window = planDoorCall(r, inputs(DoorView::Window));
        EXPECT_EQ(window.main.Path, row.windowPath);
        EXPECT_EQ(window.name, "Front gate");
        EXPECT_EQ(window.main.CameraName, "Front gate");
        EXPECT_EQ(window.closeOnStall, row.windowClosesOnStall);
        EXPECT_FALSE(window.main.aufzeichnen) << "the window records only into a folder that is there";
        EXPECT_FALSE(window.storeFirstPictureAllowed);
        EXPECT_TRUE(window.reportUnusablePictureFolder);
        // Asserted first because the next lines dereference the optional.
        ASSERT_TRUE(window.secondary.has_value());
        EXPECT_EQ(window.secondary->Path, "/cgi-bin/video.cgi?msubmenu=mjpg");
        EXPECT_TRUE(window.secondary->ueberwachung);
        // The secondary camera runs in surveillance mode at frame rate 1, while the main stream
        // stays at 0 and not in surveillance (see the shared checks below).
        EXPECT_EQ(window.secondary->frameRate, 1);
        EXPECT_FALSE(window.closeButton);
        // Only AxisCam gets the Axis panel with the default station; PanelFollowsWhatTheStationHas
        // covers the Input panel.
        EXPECT_EQ(window.panel, row.type == AxisCam ? DoorPanelKind::Axis : DoorPanelKind::Plain);

        // Set only after the window checks, so the first window plan saw no path. The window now
        // takes "/own" for every type, while the frame keeps the device path for all types except
        // VarnekServer2 and unknown.
        r.videoPath = QStringLiteral("/own");
        EXPECT_EQ(planDoorCall(r, inputs(DoorView::Window)).main.Path, "/own")
            << "the window's path is the user's";
        const DoorCallPlan frame = planDoorCall(r, inputs(DoorView::Frame));
        EXPECT_EQ(frame.main.Path, row.framePath);
        // The frame is titled by Name ("Gate"), the window by commonName ("Front gate").
        EXPECT_EQ(frame.name, "Gate");
        EXPECT_FALSE(frame.closeOnStall) << "the frame has no picture watchdog";
        EXPECT_TRUE(frame.main.aufzeichnen);
        EXPECT_TRUE(frame.storeFirstPictureAllowed);
        EXPECT_FALSE(frame.reportUnusablePictureFolder);
        EXPECT_FALSE(frame.secondary.has_value());
        // Both views pick the same panel for the same record.
        EXPECT_EQ(frame.panel, window.panel);

        // What both views share.
        for (const DoorCallPlan* p : {&window, &frame}) {
            EXPECT_EQ(p->main.IP, "127.0.0.5");
            EXPECT_EQ(p->main.Port, 8080);
            EXPECT_EQ(p->main.ServerTyp, row.type);
            EXPECT_FALSE(p->main.ueberwachung);
            EXPECT_EQ(p->main.frameRate, 0);
            EXPECT_TRUE(p->wakeScreen);
        }
    }
}

TEST(DoorCallPlan, OwnResolutionPreviewsAndCallsThatEndByThemselves) {
    TSingleConfig axis = station(AxisCam);
    DoorCallInputs in = inputs(DoorView::Window);
    // The camera's own resolution drops resString only in the window; the frame still appends
    // "?resolution=640x480".
    in.useCameraResolution = true;
    EXPECT_EQ(planDoorCall(axis, in).main.Path, "/axis-cgi/mjpg/video.cgi");
    in.view = DoorView::Frame;
    EXPECT_EQ(planDoorCall(axis, in).main.Path, "/axis-cgi/mjpg/video.cgi?resolution=640x480");

    // A preview shows black pictures, closes with its picture and says so in its caption.
    TSingleConfig server = station(BaudischCam);
    // A station phone IP makes the window stay open when the picture stalls (BaudischCam's row
    // already shows false without it); a preview turns closing on a stall back on.
    server.telefonIP = QStringLiteral("127.0.0.9");
    in = inputs(DoorView::Window);
    EXPECT_FALSE(planDoorCall(server, in).closeOnStall) << "a station's call ends by its telegram";
    in.preview = true;
    const DoorCallPlan preview = planDoorCall(server, in);
    EXPECT_TRUE(preview.closeOnStall);
    EXPECT_TRUE(preview.main.zeigeImmer);
    EXPECT_TRUE(preview.secondary->zeigeImmer);
    // The caption is commonName with the localized preview suffix appended.
    EXPECT_EQ(preview.title, "Front gate" + msg(txt::PreviewSuffix));

    // Gateway calls keep their window too.
    TSingleConfig gateway = station(VarnekServer);
    // VarnekServer would close on a stall in the table above; routing through the gateway keeps
    // its window open.
    gateway.moxa = true;
    gateway.moxaIP = QStringLiteral("127.0.0.7");
    const DoorCallPlan viaGateway = planDoorCall(gateway, inputs(DoorView::Window));
    EXPECT_FALSE(viaGateway.closeOnStall);
    EXPECT_EQ(viaGateway.moxaIP, "127.0.0.7") << "the bus telegram goes to the gateway";
    gateway.telefonIP = QStringLiteral("127.0.0.9");
    // Once telefonIP is set, it replaces moxaIP as the telegram target.
    EXPECT_EQ(planDoorCall(gateway, inputs(DoorView::Window)).moxaIP, "127.0.0.9");

    // Video-only calls close after the door time, when there is one; other calls have no such time.
    TSingleConfig videoOnly = station(VarnekServer);
    videoOnly.videoOnly = true;
    // The door time is in seconds: 7 gives videoOnlyMs = 7 * 1000 = 7000.
    videoOnly.tuerDauer = 7;
    EXPECT_EQ(planDoorCall(videoOnly, inputs(DoorView::Frame)).videoOnlyMs, 7000);
    videoOnly.videoOnly = false;
    EXPECT_FALSE(planDoorCall(videoOnly, inputs(DoorView::Frame)).videoOnlyMs.has_value());
    videoOnly.videoOnly = true;
    // A door time of 0 leaves no limit, even for a video-only station.
    videoOnly.tuerDauer = 0;
    EXPECT_FALSE(planDoorCall(videoOnly, inputs(DoorView::Window)).videoOnlyMs.has_value());

    // No secondary camera configured: none shown; the frame's close button for cameras without intercom.
    TSingleConfig single = station(AxisCam);
    // Clearing the IP alone removes the secondary camera; the other secondary fields stay set.
    single.secondaryIp.clear();
    single.ohneBT = true;
    EXPECT_FALSE(planDoorCall(single, inputs(DoorView::Window)).secondary.has_value());
    EXPECT_FALSE(planDoorCall(single, inputs(DoorView::Window)).closeButton);
    // ohneBT gives a close button only in the frame, never in the window.
    EXPECT_TRUE(planDoorCall(single, inputs(DoorView::Frame)).closeButton);
}

TEST(DoorCallPlan, PanelFollowsWhatTheStationHas) {
    const QString buzzer = msg(txt::ReleaseBuzzer);
    // Each row sets the station flags and expects the panel kind, what it shows, the opener
    // caption and the geometry. Offsets differ by view only for non-Axis panels: a plain panel
    // sits 25 from the bottom in the window and 26 in the frame.
    const struct {
        const char* what;
        TVideoServerType type;
        bool input, output, camOutput, globalCode;
        QString code;
        DoorPanelKind panel;
        bool panelVisible, openerVisible, light;
        QString caption;
        int windowOffset, frameOffset, height;
    } table[] = {
        {"nothing", VarnekServer, false, false, false, false, "", DoorPanelKind::Plain, false, false, false,
         "", 25, 26, 26},
        {"output", VarnekServer, false, true, false, false, "", DoorPanelKind::Plain, true, true, false,
         "Out", 25, 26, 26},
        {"camera output wins", VarnekCam, false, true, true, false, "", DoorPanelKind::Plain, true, true,
         false, "Cam", 25, 26, 26},
        {"door code only", VarnekServer, false, false, false, false, "1234", DoorPanelKind::Plain, true, true,
         false, buzzer, 25, 26, 26},
        {"code for all", VarnekServer, false, true, false, true, "", DoorPanelKind::Plain, true, true, false,
         buzzer, 25, 26, 26},
        {"input", VarnekServer, true, true, false, false, "", DoorPanelKind::Input, true, true, false, "Out",
         64, 64, 65},
        {"axis, light only", AxisCam, false, false, false, false, "", DoorPanelKind::Axis, true, false, true,
         "", 25, 25, 25},
        {"axis with output", AxisCam, false, false, true, false, "", DoorPanelKind::Axis, true, true, true,
         "Cam", 52, 52, 52},
        {"axis with input", AxisCam, true, false, false, false, "", DoorPanelKind::Input, true, false, false,
         "", 64, 64, 65},
    };
    // Every row is checked in both views with identical expectations, except the bottom offset.
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        TSingleConfig r = station(row.type);
        r.eingang = row.input;
        r.ausgang = row.output;
        r.camAusgang = row.camOutput;
        // Both captions are set on every row, so the expected caption shows which output the plan
        // chose: with both outputs "Cam" wins, and a door code or codeOpensDoor makes it the
        // buzzer text.
        r.ausgangSchrift = QStringLiteral("Out");
        r.camAusgangSchrift = QStringLiteral("Cam");
        r.tuerCode = row.code;
        for (DoorView view : {DoorView::Window, DoorView::Frame}) {
            DoorCallInputs in = inputs(view);
            in.codeOpensDoor = row.globalCode;
            const DoorCallPlan p = planDoorCall(r, in);
            EXPECT_EQ(p.panel, row.panel);
            EXPECT_EQ(p.panelVisible, row.panelVisible);
            EXPECT_EQ(p.openerVisible, row.openerVisible);
            EXPECT_EQ(p.lightVisible, row.light);
            EXPECT_EQ(p.inputVisible, row.input);
            // The caption is compared only when the opener is shown; hidden rows leave it
            // unspecified.
            if (row.openerVisible) {
                EXPECT_EQ(p.openerCaption, row.caption);
            }
            EXPECT_EQ(p.panelBottomOffset, view == DoorView::Window ? row.windowOffset : row.frameOffset);
            EXPECT_EQ(p.panelHeight, row.height);
            // The main stream is marked as a gateway stream exactly when the station has an input.
            EXPECT_EQ(p.main.isMoxa, row.input);
        }
    }
}

TEST(DoorCallPlan, CredentialsOnlyWhenTheDeviceNeedsThem) {
    // Row by row: no credentials needed sends none; set ones pass through; an empty user falls
    // back to "administrator" with AdminPass; a user with an empty password is sent as is, without
    // the admin fallback.
    const struct {
        bool need;
        QString user, password;
        QString sentUser, sentPassword;
    } table[] = {
        {false, "anna", "secret", "", ""},
        {true, "anna", "secret", "anna", "secret"},
        {true, "", "", "administrator", "admin-pass"},
        {true, "anna", "", "anna", ""},
    };
    for (const auto& row : table) {
        TSingleConfig r = station(VarnekServer);
        r.NeedCredentials = row.need;
        r.UserName = row.user;
        r.Passwort = row.password;
        // AdminPass is set on every row but is expected only in the row with an empty user name.
        r.AdminPass = QStringLiteral("admin-pass");
        r.secondaryUserName = QStringLiteral("yard-user");
        r.secondaryPassword = QStringLiteral("yard-pass");
        for (DoorView view : {DoorView::Window, DoorView::Frame}) {
            const DoorCallPlan p = planDoorCall(r, inputs(view));
            EXPECT_EQ(p.main.UserName, row.sentUser);
            EXPECT_EQ(p.main.Password, row.sentPassword);
        }
        // The secondary camera always gets its own.
        const DoorCallPlan w = planDoorCall(r, inputs(DoorView::Window));
        // Expected even in the row with NeedCredentials false, since the secondary camera's
        // credentials do not depend on it.
        EXPECT_EQ(w.secondary->UserName, "yard-user");
        EXPECT_EQ(w.secondary->Password, "yard-pass");
    }
}

}  // namespace
}  // namespace portvue
