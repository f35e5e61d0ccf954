"""Journey: a door call with a door that is already set up.

Somebody rings at the station "Entrance"; the door window pops up with the live picture of its
camera; the user presses Ctrl+Shift+O. The station receives the door opener once (it acknowledges
it, so nothing is repeated) and the window says "Door opener confirmed". The light button is
pressed through its accessible action: the camera's light request arrives.
"""

import journey

with journey.Session("door-call") as s:
    s.write_settings(journey.registry([
        ("", journey.program_settings()),
        ("Configurations\\0", {
            "Typ": 4, "Ip": "127.0.0.3", "Port": "8080", "Name": "EntranceCam", "commonName": "Entrance",
            "TelefonIP": "127.0.0.2", "TelefonName": "Entrance", "NeedCredentials": 0, "Dhcp": 0,
            "tuerCode": "1234", "tuerDauer": 5,
        }),
    ]))
    sim = s.start_sim("door Entrance 127.0.0.2\n"
                      "camera EntranceCam 127.0.0.3 8080 size 640x480 fps 15\n")
    program = s.start_program("app/portvue")
    app = s.application(program)
    s.wait_listening()

    s.step("ring")
    sim.send("ring Entrance 12")
    door = s.window(app, "Entrance")
    s.find(door, "label", "  Entrance")
    s.wait_live_picture(s.find(door, None, "Show video"))
    sim.wait_for(r"^camera EntranceCam streaming to 127\.0\.0\.1$")

    s.step("open the door with Ctrl+Shift+O")
    s.key("ctrl+shift+o")
    s.find(door, "label", "Door opener confirmed")
    # Five seconds door time and the code 1234; acknowledged at once, so sent once.
    openers = sim.lines(r"^door Entrance opener ")
    if openers != ["door Entrance opener 1051234"]:
        raise journey.JourneyFailure(f"the station received {openers}, not the opener once")

    s.step("light through its accessible action")
    s.act(s.find(door, "push button", "Light"))
    sim.wait_for(r"^camera EntranceCam request GET /axis-cgi/io/lightcontrol\.cgi")

    s.step("the call ends")
    sim.send("idle Entrance")
    journey.wait_until("the door window to close", lambda: not s.showing(door), 10)
