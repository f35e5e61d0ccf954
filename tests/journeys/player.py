"""Journey 3: the player on a day folder that holds hostile entries beside good recordings.

The day folder has two recordings and a door picture, and beside them a FIFO, a symbolic link to
/dev/zero and a symbolic link loop, all named like recordings and pictures. The user opens
"Recordings..." from the program's window, opens the day in the folder tree, plays a recording,
clicks into the position bar, exports the frame shown as JPEG and the recording as AVI, reading the
message that names each file; then starts another video export, cancels it, and finds the
recording still open and playing.
"""

import os
import re
import subprocess

import journey

FRAMES = 40
LONG = 600


def frame_label(s, player):
    """The label that shows "frame / count", and the frame it shows."""
    label = s.find(player, "label", re.compile(r"^\d+ / \d+$"), timeout=1)
    m = re.match(r"^(\d+) / (\d+)$", s.text(label))
    return label, int(m.group(1)), int(m.group(2))


def shown_frame(s, player):
    return frame_label(s, player)[1]


def message_naming(s, app, path, timeout=20):
    """The message that names `path`, in a message box (closed with its OK button) or in the player
    itself."""
    def look():
        for w in s.windows(app):
            for label in s.find_all(w, "label"):
                if path in s.text(label):
                    return w
        return None
    where = journey.wait_until(f"a message naming {path}", look, timeout)
    if where.getRoleName() in ("dialog", "alert") and where.name != "Recordings":
        s.click(s.find(where, "push button", "OK"))
        journey.wait_until("the message to close", lambda: not s.showing(where), 10)


def save_as(s, app, title, path):
    chooser = s.window(app, title)
    s.focus_and_type(s.find(chooser, "text", "File name:"), path)
    s.click(s.find(chooser, "push button", "Save"))


with journey.Session("player") as s:
    day = s.day_folder("Entrance")
    s.write_settings(journey.registry([("", journey.program_settings(storeVideo=1, firstPictPath=s.pictures))]))
    # A short recording, and a long one whose export lasts long enough to be cancelled. Written
    # while the program starts.
    writers = [s.record(day + name + ".vvd", frames, start="2026-01-05T" + name.replace("-", ":"), wait=False)
               for name, frames in (("10-00-00", FRAMES), ("10-05-00", LONG))]
    # What must neither freeze nor fool the player.
    os.mkfifo(day + "10-01-00.vvd")
    os.symlink("/dev/zero", day + "10-02-00.jpg")
    os.symlink("10-03-00.vvd", day + "10-03-00.vvd")

    program = s.start_program("app/portvue")
    app = s.application(program)
    for w in writers:
        if w.wait(30) != 0:
            raise journey.JourneyFailure("portvue-vvd could not write the recordings")
    subprocess.run([os.path.join(journey.build_dir(), "tools", "vvd", "portvue-vvd"), "frame",
                    day + "10-00-00.vvd", "3", day + "10-00-01.jpg"], env=s.env, check=True,
                   stdout=subprocess.DEVNULL)
    s.click(s.find(s.window(app, "Varnek Portvue"), "push button", "Recordings..."))
    player = s.window(app, "Recordings")

    s.step("open the day folder")
    tree = s.find(player, "tree", "Cameras")
    s.click(s.find(tree, "table cell", "Entrance"))
    s.key("asterisk")  # opens every folder below
    s.click(s.find(tree, "table cell", "05 - Monday"))
    previews = s.find(player, "list", "Preview")
    for name in ("10-00-00.vvd", "10-05-00.vvd", "10-00-01.jpg"):
        s.find(previews, "list item", name, timeout=10)

    s.step("play")
    s.click(s.find(previews, "list item", "10-00-00.vvd"))
    journey.wait_until("the recording's first frame", lambda: frame_label(s, player)[1:] == (1, FRAMES), 10)
    s.click(s.find(player, "check box", "Play"))
    journey.wait_until("the recording to play", lambda: shown_frame(s, player) >= 5, 10)
    s.click(s.find(player, "push button", "Stop"))
    journey.wait_until("the first frame after Stop", lambda: shown_frame(s, player) == 1, 10)

    s.step("click-seek")
    # A click into the bar three quarters along shows the frame there (give or take the handle).
    position = s.find(player, "slider", "Position")
    _, _, width, height = s.extents(position)
    s.click(position, at=(width * 3 // 4, height // 2))
    journey.wait_until("the frame three quarters in", lambda: abs(shown_frame(s, player) - FRAMES * 3 // 4) <= 3,
                       10)
    journey.wait_until("the position bar to follow", lambda: abs(s.value(position) - FRAMES * 3 // 4) <= 4, 10)

    s.step("export the frame as JPEG")
    jpeg = os.path.join(s.tmp, "exported frame.jpg")
    s.click(s.find(player, "push button", "export current frame"))
    save_as(s, app, "export current frame", jpeg)
    message_naming(s, app, jpeg)
    with open(jpeg, "rb") as f:
        if f.read(3) != b"\xff\xd8\xff":
            raise journey.JourneyFailure(f"{jpeg} is no JPEG")

    s.step("export the recording as AVI")
    avi = os.path.join(s.tmp, "exported video.avi")
    s.click(s.find(player, "push button", "Export Video"))
    codec = s.window(app, "Choose Video-codec")
    s.click(s.find(codec, "push button", "OK"))
    save_as(s, app, "Export Video", avi)
    message_naming(s, app, avi)
    with open(avi, "rb") as f:
        head = f.read(12)
    if head[:4] != b"RIFF" or head[8:12] != b"AVI ":
        raise journey.JourneyFailure(f"{avi} is no AVI file")

    s.step("cancel an export")
    s.click(s.find(previews, "list item", "10-05-00.vvd"))
    journey.wait_until("the long recording", lambda: frame_label(s, player)[1:] == (1, LONG), 10)
    s.click(s.find(player, "push button", "Export Video"))
    s.click(s.find(s.window(app, "Choose Video-codec"), "push button", "OK"))
    save_as(s, app, "Export Video", os.path.join(s.tmp, "cancelled.avi"))
    s.click(s.find(player, "push button", "Cancel"))
    journey.wait_until("the export to end", lambda: s.state(s.find(player, "push button", "Export Video"), "enabled"),
                       10)
    # The recording is still open where it was, and plays on.
    journey.wait_until("the recording still open", lambda: frame_label(s, player)[2] == LONG, 10)
    before = shown_frame(s, player)
    s.click(s.find(player, "check box", "Play"))
    journey.wait_until("the recording to play again", lambda: shown_frame(s, player) != before, 10)
