"""Journey 1: the first start of a new user, up to the first door opened.

Empty settings. The program asks for the language (English) and whether it should start with the
session (Yes), and opens the configuration dialog by itself. The user enters the workstation's
number, adopts the video server the program found under a name with a blank and an accent, assigns
it to the door station that has announced itself, with a release-buzzer code, and presses OK.
Somebody rings: the door window shows the server's live picture; Ctrl+Shift+O opens the door: the
station receives the opener once and the window says "Door opener confirmed".
"""

import os
import re

import journey

CODE = "1234"

with journey.Session("first-start") as s:
    # The video server's camera shows its picture when the door station switches it on (a picture
    # announced by a server without a door station would pop up a window of its own meanwhile).
    sim = s.start_sim("door Entrance 127.0.0.2\n"
                      "videoserver Hof 127.0.0.17 8080 size 640x480 fps 10 black announce 1\n")
    program = s.start_program("app/portvue")
    app = s.application(program)

    s.step("language")
    language = s.window(app, "Sprache wählen / Choose your language")
    s.click(s.find(language, "radio button", "English"))
    s.click(s.find(language, "push button", "OK"))

    s.step("autostart question")
    autostart = s.window(app, "Start Varnek Portvue automatically")
    s.click(s.find(autostart, "radio button", "Yes"))
    s.click(s.find(autostart, "push button", "OK"))
    entry = os.path.join(s.config, "autostart", "portvue.desktop")
    journey.wait_until("the autostart entry", lambda: os.path.exists(entry), 5)

    s.step("the configuration dialog opens by itself")
    dialog = s.window(app, "Portvue configuration")
    s.focus_and_type(s.find(dialog, "text", "Workstation-ID (i.e. telephone number):"), "12")

    # The station makes itself known once the program listens.
    s.wait_listening()
    sim.send("name Entrance Entrance")

    s.step("adopt the found video server")
    s.act(s.find(dialog, "page tab", "Videoserver setup", timeout=15))
    servers = s.find(dialog, "list", "Video servers found")
    s.click(s.find(servers, "list item", re.compile(r"^127\.0\.0\.17:8080\b.*\bHof$"), timeout=15))
    name = s.find(dialog, "text", "Name of video-server:")
    journey.wait_until("the server's name in the name field", lambda: s.text(name) == "Hof", 5)
    # Blanks and umlauts become what the device accepts, as the user types.
    s.focus_and_type(name, "Café Süd 2", expect="Café_Sued_2")
    save = s.find(dialog, "push button", "Save configuration")
    s.click(save)
    # The device is renamed ...
    sim.wait_for(r"^videoserver \S+ command SetIP\.cgi CameraName=Café_Sued_2 -> 200$", timeout=10)
    # ... and the dialog takes its buttons back when the writing is over.
    journey.wait_until("the dialog to finish writing", lambda: s.state(save, "enabled") and s.showing(save), 15)

    s.step("assign it to the door station with a release-buzzer code")
    s.act(s.find(dialog, "page tab", "IP door intercoms"))
    devices = s.find(dialog, "list", "Cameras and video servers found")
    s.click(s.find(devices, "list item", re.compile(r"^127\.0\.0\.17:8080\b.*\bCafé_Sued_2$"), timeout=15))
    stations = s.find(dialog, "table", "Door intercoms found")
    s.click(s.find(stations, "table cell", "127.0.0.2"))
    s.focus_and_type(s.find(dialog, "text", "Release buzzer code:"), CODE)
    s.click(save)
    assigned = s.find(dialog, "table", "Cameras assigned")
    s.find(assigned, "table cell", "Café_Sued_2")
    s.find(assigned, "table cell", "Entrance")

    s.step("OK")
    s.click(s.find(dialog, "push button", "OK"))
    journey.wait_until("the dialog to close", lambda: not s.showing(dialog), 10)
    stored = s.settings()
    records = [v for k, v in stored.items() if k.startswith("Configurations\\")]
    door = [r for r in records if r.get("telefonip") == "127.0.0.2"]
    if len(door) != 1 or door[0].get("name") != "Café_Sued_2" or door[0].get("tuercode") != CODE or \
            door[0].get("telefonname") != "Entrance" or door[0].get("ip") != "127.0.0.17":
        raise journey.JourneyFailure(f"the stored assignment is not what was entered: {records}")
    if stored[""].get("myid") != "12" or stored[""].get("language") != 1:
        raise journey.JourneyFailure(f"the common settings are not what was entered: {stored['']}")

    s.step("ring")
    sim.send("videoserver Hof black off")
    sim.send("ring Entrance 12")
    window = s.window(app, re.compile(r"Entrance|Café_Sued_2"))
    s.wait_live_picture(s.find(window, "image", "Show video"))

    s.step("Ctrl+Shift+O")
    s.key("ctrl+shift+o")
    s.find(window, "label", "Door opener confirmed")
    openers = sim.lines(r"^door Entrance opener ")
    if openers != ["door Entrance opener 105" + CODE]:
        raise journey.JourneyFailure(f"the station received {openers}, not the opener once")
