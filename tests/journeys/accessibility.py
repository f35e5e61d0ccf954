"""Journey 5: every control of the windows a user passes can be named and used by a screen reader.

The program runs with a door station, a camera assigned to it, the surveillance window and a
recording. In the program's window, every page of the configuration dialog, the surveillance
window, the door window of a call and the player, every control a screen reader presents must have a
name, every button, box and tab an accessible action, and pages that are not shown must not be
offered. The actions must do what a click does: "Suspend" suspends door calls, the dialog's check
boxes and page tabs switch, the player's Play plays and its speed buttons choose the speed as a
click does. Every problem found is listed at the end.
"""

import re

import journey

# Roles a screen reader presents as something to read or use, and those it can act on.
NAMED = {"push button", "toggle button", "check box", "radio button", "combo box", "text", "password text",
         "spin button", "slider", "list", "table", "tree", "tree table", "page tab", "page tab list",
         "menu item", "check menu item", "radio menu item", "link", "list item", "image", "progress bar",
         "dialog", "alert"}
ACTING = {"push button", "toggle button", "check box", "radio button", "page tab", "menu item", "link",
          "combo box"}

problems = []


def problem(text):
    print("PROBLEM:", text, flush=True)
    problems.append(text)


def audit(s, window, where):
    """Names and actions of every control shown in the window."""
    for acc in s.walk(window):
        try:
            role = acc.getRoleName()
            if role not in NAMED:
                continue
            name = (acc.name or "").strip()
            if not name:
                problem(f"{where}: a {role} without a name")
                continue
            if role in ACTING and not s.actions(acc) and s.state(acc, "enabled"):
                problem(f'{where}: the {role} "{name}" offers no action')
        except Exception as e:  # gone while we looked: the next audit sees its successor
            print(f"(an object went away: {e})")


def toggles_like_a_click(s, box, where, effect=None):
    """The accessible Toggle/Press of a check box switches it (and its effect) as a click does, and
    a click switches it back."""
    before = s.state(box, "checked")
    actions = s.actions(box)
    action = "Toggle" if "Toggle" in actions else actions[0] if actions else None
    if action is None:
        problem(f'{where}: "{box.name}" offers no action')
        return
    s.act(box, action)
    try:
        journey.wait_until(f'"{box.name}" to switch', lambda: s.state(box, "checked") != before, 5)
        if effect:
            journey.wait_until(f'what "{box.name}" does', lambda: effect(not before), 5)
    except journey.JourneyFailure as e:
        problem(f'{where}: the action "{action}" of "{box.name}" does not do what a click does ({e})')
    s.click(box)
    journey.wait_until(f'"{box.name}" to switch back by a click', lambda: s.state(box, "checked") == before, 5)
    if effect:
        journey.wait_until(f'"{box.name}" undone by a click', lambda: effect(before), 5)


with journey.Session("accessibility") as s:
    day = s.day_folder("Entrance")
    s.write_settings(journey.registry([
        ("", journey.program_settings(surveillance=1, storeVideo=1, firstPictPath=s.pictures)),
        ("Configurations\\0", {
            "Typ": 4, "Ip": "127.0.0.3", "Port": "8080", "Name": "EntranceCam", "commonName": "Entrance",
            "TelefonIP": "127.0.0.2", "TelefonName": "Entrance", "NeedCredentials": 0, "Dhcp": 0,
            "tuerCode": "1234", "tuerDauer": 5,
        }),
        ("Surveillance", journey.surveillance_window()),
        ("Surveillance\\0", journey.surveillance_camera("Yard", "127.0.0.4", recording=2)),
    ]))
    s.record(day + "10-00-00.vvd", 60, "320x240")
    sim = s.start_sim("door Entrance 127.0.0.2\n"
                      "camera EntranceCam 127.0.0.3 8080 size 640x480 fps 15\n"
                      "camera Yard 127.0.0.4 8080 size 640x480 fps 10\n")
    program = s.start_program("app/portvue")
    app = s.application(program)

    s.step("the program's window")
    menu = s.window(app, "Varnek Portvue")
    audit(s, menu, "program window")
    status = lambda: " ".join(s.text(l) for l in s.find_all(menu, "label"))  # noqa: E731
    toggles_like_a_click(s, s.find(menu, "check box", "Suspend"), "program window",
                         lambda on: ("suspended" in status()) == on)

    s.step("the surveillance window")
    surveillance = s.window(app, "Surveillance")
    s.find(surveillance, "image", "Camera tile 1")
    audit(s, surveillance, "surveillance window")

    s.step("every page of the configuration dialog")
    s.click(s.find(menu, "push button", "Configure"))
    dialog = s.window(app, "Portvue configuration")
    tabs = s.find(dialog, "page tab list", re.compile(r"."))
    offered = [t.name for t in s.find_all(tabs, "page tab")]
    # No gateway and no video server of the maker were found: their pages are not shown.
    for hidden in ("Gateways", "Videoserver setup"):
        if hidden in offered:
            problem(f'configuration dialog: the page "{hidden}" is not shown but offered as a tab')
    for name in offered:
        if name in ("Gateways", "Videoserver setup"):
            continue
        s.act(s.find(tabs, "page tab", name))
        journey.wait_until(f'the page "{name}"', lambda: tabs.name == name, 5)
        audit(s, dialog, f'configuration dialog, page "{name}"')
    s.act(s.find(tabs, "page tab", "Common setup"))
    toggles_like_a_click(s, s.find(dialog, "check box", "Splash Screen"), "configuration dialog")
    s.click(s.find(dialog, "push button", "Cancel"))
    journey.wait_until("the dialog to close", lambda: not s.showing(dialog), 10)

    s.step("a door call")
    s.wait_listening()
    sim.send("ring Entrance 12")
    door = s.window(app, "Entrance")
    s.find(door, "image", "Show video")
    audit(s, door, "door window")
    sim.send("idle Entrance")
    journey.wait_until("the door window to close", lambda: not s.showing(door), 10)

    s.step("the player")
    s.click(s.find(menu, "push button", "Recordings..."))
    player = s.window(app, "Recordings")
    tree = s.find(player, "tree", "Cameras")
    s.click(s.find(tree, "table cell", "Entrance"))
    s.key("asterisk")
    s.click(s.find(tree, "table cell", "05 - Monday"))
    s.click(s.find(player, "list item", "10-00-00.vvd"))
    play = s.find(player, "check box", "Play")
    journey.wait_until("the recording to open", lambda: s.state(play, "enabled"), 10)
    audit(s, player, "player")

    def frame():
        labels = [s.text(l) for l in s.find_all(player, "label")]
        shown = [int(m.group(1)) for m in (re.match(r"^(\d+) / \d+$", t) for t in labels) if m]
        if not shown:
            raise journey.JourneyFailure(f'no label reads "frame / count" (labels read {labels})')
        return shown[0]

    try:
        first = frame()
        s.act(play, "Toggle" if "Toggle" in s.actions(play) else None)
        journey.wait_until("Play's action to play", lambda: frame() > first, 5)
    except journey.JourneyFailure as e:
        problem(f'player: the action of "Play" does not play as a click does ({e})')
    s.click(s.find(player, "push button", "Stop"))
    faster, normal = s.find(player, "check box", "x 2"), s.find(player, "check box", "x 1")
    s.act(faster, "Toggle" if "Toggle" in s.actions(faster) else None)
    try:
        journey.wait_until('"x 2" chosen and "x 1" no longer',
                           lambda: s.state(faster, "checked") and not s.state(normal, "checked"), 5)
    except journey.JourneyFailure as e:
        problem(f'player: the action of "x 2" does not choose the speed as a click does ({e})')
    s.key("Escape")

    if problems:
        raise journey.JourneyFailure(f"{len(problems)} controls a screen reader cannot name or use:\n  " +
                                     "\n  ".join(problems))
    s.step(f"{len(s.checked_controls)} controls named and usable")
