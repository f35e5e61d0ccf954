"""Journey 4: switching to German while windows are open.

The program speaks English; the surveillance window is open. The user opens the configuration
dialog, chooses "Deutsch" and applies it: the dialog, the surveillance window and the program's own
window speak German at once. The folder chooser the dialog opens is German too. After OK the
player opened from the program's window is German, and so are its save dialog and the question the
program asks before it ends. No window on the way shows a text of the catalogue in English, nor one
of Qt's standard dialog texts in English.

(The configuration dialog and the player are both modal, so they are not open at the same time: the
player is opened right after the dialog.)
"""

import json
import os
import re
import subprocess

import journey

# Qt's own words in its standard dialogs (file dialog, message box buttons), as they read in
# English; "OK", "Name" and "Computer" read the same in German.
QT_ENGLISH = {
    "Cancel", "Save", "Open", "Choose", "Yes", "No", "Close", "Apply", "Discard", "Help", "Reset",
    "File name:", "Files of type:", "Look in:", "Directory:", "Back", "Forward", "Parent Directory",
    "Create New Folder", "List View", "Detail View", "Size", "Type", "Date Modified", "Files",
    "Sidebar", "All Files (*)", "Folder", "New Folder", "Show hidden files",
}


def normal(text):
    text = " ".join(text.replace("&", "").split())
    return re.sub(r"\s*(:|\.\.\.|…)$", "", text).casefold()


def catalogue():
    exe = os.path.join(journey.build_dir(), "tests", "journeys", "journey-catalogue")
    lines = subprocess.run([exe], capture_output=True, text=True, check=True).stdout.splitlines()
    return [json.loads(line) for line in lines]


def texts_of(s, window):
    """Every text a person or a screen reader meets in the window: names, label and field texts."""
    out = set()
    for acc in s.walk(window):
        try:
            for t in (acc.name, acc.description, s.text(acc) if acc.getRoleName() in ("label", "text") else ""):
                if t and t.strip():
                    out.add(t.strip())
        except Exception:
            continue
    return out


with journey.Session("language") as s:
    entries = catalogue()
    english = {normal(e[2]) for e in entries if "%" not in e[2] and normal(e[2]) != normal(e[1])}
    english |= {normal(t) for t in QT_ENGLISH}
    german_of = {}
    for e in entries:
        german_of.setdefault(e[2], e[1])

    def check_german(window, what):
        left = sorted(t for t in texts_of(s, window) if normal(t) in english)
        if left:
            raise journey.JourneyFailure(f"English left in {what}: {left}")

    day = s.day_folder("Yard")
    s.write_settings(journey.registry([
        ("", journey.program_settings(surveillance=1, storeVideo=1, firstPictPath=s.pictures)),
        ("Surveillance", journey.surveillance_window()),
        ("Surveillance\\0", journey.surveillance_camera("Yard", "127.0.0.4")),
    ]))
    s.record(day + "10-00-00.vvd", 20, "320x240")
    s.start_sim("camera Yard 127.0.0.4 8080 size 640x480 fps 10\n")
    program = s.start_program("app/portvue")
    app = s.application(program)
    surveillance = s.window(app, "Surveillance")

    s.step("choose Deutsch in the configuration dialog and apply it")
    s.click(s.find(s.window(app, "Varnek Portvue"), "push button", "Configure"))
    dialog = s.window(app, "Portvue configuration")
    s.click(s.find(dialog, "combo box", "English"))
    s.click(s.find(dialog, "list item", "Deutsch"))
    s.click(s.find(dialog, "push button", "Save configuration"))

    s.step("the open windows speak German at once")
    journey.wait_until("the dialog's German title", lambda: dialog.name == german_of["Portvue configuration"], 5)
    s.find(dialog, "page tab", german_of["Common setup"])
    check_german(dialog, "the configuration dialog")
    journey.wait_until("the surveillance window's German title",
                       lambda: normal(surveillance.name) not in english, 5)
    check_german(surveillance, "the surveillance window")
    menu = s.window(app, "Varnek Portvue")
    s.find(menu, "push button", german_of["Recordings..."], timeout=5)
    check_german(menu, "the program's window")

    s.step("the folder chooser")
    s.click(s.find(dialog, "push button", re.compile("^" + re.escape(german_of["Select Folder:"]))))
    chooser = journey.wait_until("the folder chooser", lambda: next(
        (w for w in s.windows(app) if w.getRoleName() == "dialog" and w.name not in (dialog.name,)), None), 10)
    s.find(chooser, "label", re.compile(r"."))
    check_german(chooser, f'the folder chooser "{chooser.name}"')
    s.click(s.find(chooser, "push button", "Abbrechen"))
    journey.wait_until("the folder chooser to close", lambda: not s.showing(chooser), 10)

    s.step("OK")
    s.click(s.find(dialog, "push button", "OK"))
    journey.wait_until("the dialog to close", lambda: not s.showing(dialog), 10)
    check_german(menu, "the program's window")
    check_german(surveillance, "the surveillance window")

    s.step("the player")
    s.click(s.find(menu, "push button", german_of["Recordings..."]))
    player = s.window(app, german_of["Recordings"])
    tree = s.find(player, "tree", re.compile(r"."))
    s.click(s.find(tree, "table cell", "Yard"))
    s.key("asterisk")
    s.click(s.find(tree, "table cell", "05 - Monday"))
    s.click(s.find(player, "list item", "10-00-00.vvd"))
    export_frame = s.find(player, "push button", german_of["export current frame"])
    journey.wait_until("the recording to open", lambda: s.state(export_frame, "enabled"), 10)
    check_german(player, "the player")
    s.click(export_frame)
    saver = s.window(app, german_of["export current frame"])
    s.find(saver, "push button", "Abbrechen")
    check_german(saver, "the player's save dialog")
    s.click(s.find(saver, "push button", "Abbrechen"))
    journey.wait_until("the save dialog to close", lambda: not s.showing(saver), 10)
    s.key("Escape")
    journey.wait_until("the player to close", lambda: not s.showing(player), 10)

    s.step("the question before the program ends")
    s.click(s.find(menu, "push button", german_of["Close"]))
    question = journey.wait_until("the question", lambda: next(
        (w for w in s.windows(app) if w.getRoleName() in ("dialog", "alert")), None), 10)
    s.find(question, "push button", "Nein")
    check_german(question, "the question before the program ends")
    s.click(s.find(question, "push button", "Nein"))
    journey.wait_until("the question to close", lambda: not s.showing(question), 10)
    if not program.alive():
        raise journey.JourneyFailure('"Nein" ended the program')
