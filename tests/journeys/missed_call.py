"""Journey: a ring while nobody is at the desk.

The station "Entrance" rings; the door window pops up and records the call, but nobody acts, and
the call ends. The window that stands in for the tray (this desktop has none) says "1 missed call";
the desktop's notification server (dunst) shows a notification of it, and its default action, "Show",
opens the "Calls" window at that call, which clears the count. "Play recording" opens the call's
recording in the player.
"""

import os
import re
import subprocess

import journey


def notification_server_up(s):
    r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                        "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                        "string:org.freedesktop.Notifications"], env=s.env, capture_output=True, timeout=5)
    return r.returncode == 0 and b"boolean true" in r.stdout


def dunstctl(s, *args):
    r = subprocess.run(["dunstctl", *args], env=s.env, capture_output=True, timeout=5)
    return r.stdout.decode().strip()


with journey.Session("missed-call") as s:
    s.write_settings(journey.registry([
        ("", journey.program_settings(storeVideo=1, storeFirstPict=1, firstPictPath=s.pictures)),
        ("Configurations\\0", {
            "Typ": 4, "Ip": "127.0.0.3", "Port": "8080", "Name": "EntranceCam", "commonName": "Entrance",
            "TelefonIP": "127.0.0.2", "TelefonName": "Entrance", "NeedCredentials": 0, "Dhcp": 0,
            "tuerCode": "1234", "tuerDauer": 5,
        }),
    ]))
    os.makedirs(s.pictures, exist_ok=True)
    s._spawn("dunst", ["dunst"])
    journey.wait_until("the notification server", lambda: notification_server_up(s), 10)
    sim = s.start_sim("door Entrance 127.0.0.2\n"
                      "camera EntranceCam 127.0.0.3 8080 size 640x480 fps 15\n")
    program = s.start_program("app/portvue")
    app = s.application(program)
    s.wait_listening()
    tray = s.window(app, "Varnek Portvue")

    s.step("ring while away")
    sim.send("ring Entrance 12")
    door = s.window(app, "Entrance")
    s.wait_live_picture(s.find(door, None, "Show video"))
    sim.wait_for(r"^camera EntranceCam streaming to 127\.0\.0\.1$")

    s.step("the call ends unanswered")
    sim.send("idle Entrance")
    journey.wait_until("the door window to close", lambda: not s.showing(door), 10)

    s.step("the missed call in place of the tray")
    status = s.find(tray, "label", "1 missed call")

    s.step("the notification, and its Show")
    journey.wait_until("the notification", lambda: dunstctl(s, "count", "displayed") == "1", 10)
    dunstctl(s, "action", "0")
    calls = s.window(app, "Calls - Varnek Portvue")
    s.find(calls, None, "Call list")
    s.find(calls, "table cell", re.compile(r"^Missed"))
    journey.wait_until("the count to be cleared", lambda: not s.showing(status), 10)

    s.step("open the call's recording")
    s.act(s.find(calls, "push button", "Play recording"))
    player = s.window(app, "Recordings")
    position = s.find(player, "slider", "Position")
    journey.wait_until("the recording to be open", lambda: position.queryValue().maximumValue > 0, 10)
