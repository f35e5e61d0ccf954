"""Journey 2: a camera dropped on an occupied surveillance tile, then Cancel.

The surveillance window shows "Yard" and "Drive". The user opens the configuration dialog from the
program's window (there is no notification area), drags the video server "Porch" from the device
list onto Yard's tile, looks, and presses Cancel: the tile shows Yard again, Yard streams again,
and the stored surveillance settings are what they were before.
"""

import re

import journey


def surveillance_settings(stored):
    return {k: v for k, v in stored.items() if k == "Surveillance" or k.startswith("Surveillance\\")}


with journey.Session("surveillance-drop") as s:
    s.write_settings(journey.registry([
        ("", journey.program_settings(surveillance=1)),
        ("Surveillance", journey.surveillance_window()),
        ("Surveillance\\0", journey.surveillance_camera("Yard", "127.0.0.4")),
        ("Surveillance\\1", journey.surveillance_camera("Drive", "127.0.0.11")),
    ]))
    sim = s.start_sim("camera Yard 127.0.0.4 8080 size 640x480 fps 10\n"
                      "camera Drive 127.0.0.11 8080 size 640x480 fps 10\n"
                      "videoserver Porch 127.0.0.12 8080 size 640x480 fps 10 announce 1\n")
    program = s.start_program("app/portvue")
    app = s.application(program)

    surveillance = s.window(app, "Surveillance")

    def tile():
        # Found afresh each time: the window may rebuild its tiles.
        return s.find(surveillance, "image", "Camera tile 1")

    def shows(name):
        journey.wait_until(f"{name} in tile 1", lambda: tile().description == name, 10)

    shows("Yard")
    s.wait_live_picture(tile())
    sim.wait_for(r"^camera Yard streaming to ")
    yard_streams = len(sim.lines(r"^camera Yard streaming to "))

    s.step("open the configuration dialog from the program's window")
    menu = s.window(app, "Varnek Portvue")
    s.click(s.find(menu, "push button", "Configure"))
    dialog = s.window(app, "Portvue configuration")
    s.act(s.find(dialog, "page tab", "IP door intercoms"))
    devices = s.find(dialog, "list", "Cameras and video servers found")
    porch = s.find(devices, "list item", re.compile(r"^127\.0\.0\.12:8080\b.*\bPorch$"), timeout=15)

    # As they are when the user drops (the dialog writes the surveillance defaults it shows).
    before = surveillance_settings(s.settings())

    s.step("drop Porch on Yard's tile")
    s.drag(porch, tile(), covering=[dialog])
    shows("Porch")
    sim.wait_for(r"^camera Yard client \S+ closed after")
    s.wait_live_picture(tile())

    s.step("Cancel")
    s.click(s.find(dialog, "push button", "Cancel"))
    journey.wait_until("the dialog to close", lambda: not s.showing(dialog), 10)
    shows("Yard")
    sim.wait_for(r"^camera Yard streaming to ", count=yard_streams + 1)
    s.wait_live_picture(tile())
    after = surveillance_settings(s.settings())
    if after != before:
        raise journey.JourneyFailure(f"the stored surveillance settings changed:\nbefore {before}\nafter  {after}")
