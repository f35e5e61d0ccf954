"""Journey: a door call that the smart home follows, and a door the smart home opens.

A broker (mosquitto, with a login) and a home-automation client (the Mosquitto command-line clients)
run beside the program in the journey's private network; the program's smart-home settings point at
the broker and allow "Open door" for the station "Entrance". Somebody rings: the door window pops up
with the live picture, and the client sees "ringing" and the call's first picture (a JPEG). The
client publishes "Open door" with the door's code: the station receives the door opener once, and
the door window, which shows the call, says that it was confirmed. A command with a wrong code is
refused and opens nothing. The call ends: "ringing" goes off.
"""

import os
import pwd
import subprocess

import journey

BROKER = ["-h", "127.0.0.1", "-p", "1883", "-u", "home", "-P", "secret"]
DOOR = "pv/desk/door/entrancecam"

with journey.Session("smart-home") as s:
    s.step("a broker and a home-automation client")
    passwd = os.path.join(s.tmp, "passwd")
    subprocess.run(["mosquitto_passwd", "-b", "-c", passwd, "home", "secret"], check=True, env=s.env)
    conf = os.path.join(s.tmp, "mosquitto.conf")
    with open(conf, "w") as f:
        f.write("listener 1883 127.0.0.1\npersistence false\nallow_anonymous false\n"
                f"password_file {passwd}\nuser {pwd.getpwuid(os.getuid()).pw_name}\n")
    s._spawn("mosquitto", ["mosquitto", "-c", conf])
    journey.wait_until("the broker to listen", lambda: subprocess.run(
        ["mosquitto_pub", *BROKER, "-t", "probe", "-n"], env=s.env, capture_output=True).returncode == 0, 10)
    # What the home automation sees: the text topics line by line, the picture as a file.
    client = s._spawn("client", ["mosquitto_sub", *BROKER, "-t", "pv/desk/status", "-t", DOOR + "/ringing",
                                 "-t", DOOR + "/ring", "-t", DOOR + "/command_result", "-F", "%t %p"],
                      cls=journey.Sim)
    picture = os.path.join(s.tmp, "picture.jpg")
    with open(picture, "wb") as out:
        picture_client = subprocess.Popen(["mosquitto_sub", *BROKER, "-t", DOOR + "/picture", "-C", "1", "-N"],
                                          env=s.env, stdout=out)
    s.processes.append(journey.Process("picture-client", picture_client, picture))

    s.write_settings(journey.registry([
        ("", journey.program_settings()),
        ("Configurations\\0", {
            "Typ": 4, "Ip": "127.0.0.3", "Port": "8080", "Name": "EntranceCam", "commonName": "Entrance",
            "TelefonIP": "127.0.0.2", "TelefonName": "Entrance", "NeedCredentials": 0, "Dhcp": 0,
            "tuerCode": "1234", "tuerDauer": 5,
        }),
        ("SmartHome", {
            "enabled": 1, "host": "127.0.0.1", "port": 1883, "clientId": "portvue-desk", "user": "home",
            "password": "secret", "prefix": "pv/desk", "discovery": 1,
        }),
        ("SmartHome\\Doors\\0", {"Name": "EntranceCam", "openDoor": 1, "light": 0}),
    ]))
    sim = s.start_sim("door Entrance 127.0.0.2\n"
                      "camera EntranceCam 127.0.0.3 8080 size 640x480 fps 15\n")
    program = s.start_program("app/portvue")
    app = s.application(program)
    s.wait_listening()
    client.wait_for(r"^pv/desk/status online$")

    s.step("ring: the door window and the smart home")
    sim.send("ring Entrance 12")
    door = s.window(app, "Entrance")
    s.wait_live_picture(s.find(door, None, "Show video"))
    client.wait_for(r'^pv/desk/door/entrancecam/ring \{"event_type":"ring","number":"12"')
    client.wait_for(r"^pv/desk/door/entrancecam/ringing ON$")
    journey.wait_until("the call's first picture at the client", lambda: picture_client.poll() is not None, 10)
    with open(picture, "rb") as f:
        jpeg = f.read()
    if not (jpeg.startswith(b"\xff\xd8") and jpeg.rstrip(b"\n").endswith(b"\xff\xd9")):
        raise journey.JourneyFailure(f"the picture is no JPEG ({len(jpeg)} bytes)")

    s.step("a wrong code opens nothing")
    subprocess.run(["mosquitto_pub", *BROKER, "-t", DOOR + "/open/set", "-m", '{"code":"9999"}'], check=True,
                   env=s.env)
    client.wait_for(r'^pv/desk/door/entrancecam/command_result .*"reason":"code_wrong"')
    if sim.lines(r"^door Entrance opener "):
        raise journey.JourneyFailure("a wrong code opened the door")

    # The wrong code started the hold-off: one attempt per door every 5 s. The client tries again
    # every second until the bridge takes it.
    s.step("Open door with the code")
    def open_with_code():
        subprocess.run(["mosquitto_pub", *BROKER, "-t", DOOR + "/open/set", "-m", '{"code":"1234"}'], check=True,
                       env=s.env)
        return bool(client.lines(r'^pv/desk/door/entrancecam/command_result .*"result":"accepted"'))
    journey.wait_until("the opener command to be accepted", open_with_code, 15, interval=1.0)
    sim.wait_for(r"^door Entrance opener 1051234$")
    s.find(door, "label", "Door opener confirmed")
    openers = sim.lines(r"^door Entrance opener ")
    if openers != ["door Entrance opener 1051234"]:
        raise journey.JourneyFailure(f"the station received {openers}, not the opener once")

    s.step("the call ends")
    sim.send("idle Entrance")
    journey.wait_until("the door window to close", lambda: not s.showing(door), 10)
    client.wait_for(r"^pv/desk/door/entrancecam/ringing OFF$")
