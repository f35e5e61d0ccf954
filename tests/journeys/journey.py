"""The driver shared by the journeys: the built programs run as a user runs them, and are used only
through what a person or a screen reader has.

A journey is a Python script (run by /usr/bin/python3, the only interpreter that has Debian's
pyatspi) that does

    with journey.Session("first-start") as s:
        s.start_sim(scenario)
        app = s.start_program("portvue")
        ok = s.find(s.window(app, "Language"), "push button", "OK")
        s.click(ok)

Session sets up, inside a private network namespace (the script re-runs itself under `unshare`), a
private X display (Xvfb -displayfd picks a free number) with openbox, a private session bus, the
accessibility bus, and a temporary HOME / XDG folders. Every process it starts is remembered by its
PID and ended at the end; processes they leave behind (the accessibility registry, a bus daemon's
helpers) come to the journey, the first process of its own process namespace, and are ended by PID
too. Should the journey itself die (a crash, CTest's time-out), the namespace ends with it and takes
every process along. The temporary folder is removed (on a failure, its screenshots and logs stay)
unless PORTVUE_JOURNEY_KEEP is set.

Controls are found by accessible role and name only. Every control a journey finds or uses must
have a name and a role a screen reader can read out, and the accessible action of every control the
journey activates through `act` must do what a click does: the journey checks the effect either way.
A failure prints what the screen showed: the screenshot path and the accessible tree of the windows.

Waiting is always for a condition with a deadline (`wait_until`), never a fixed sleep.
"""

import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

# The exit code CTest reads as "skipped" (SKIP_RETURN_CODE): no private network namespace here.
SKIP = 77

_NETNS_MARK = "PORTVUE_JOURNEY_NETNS"


_UNSHARE = ["unshare", "--net", "--pid", "--fork", "--mount-proc", "--kill-child"]


def _enter_private_network():
    """Re-runs the script in a private network namespace whose only interface is loopback, and in a
    private process namespace: whatever happens to the journey (a crash, CTest's time-out), every
    process it started ends with it."""
    if os.environ.get(_NETNS_MARK) != "1":
        env = dict(os.environ, **{_NETNS_MARK: "1"})
        try:
            probe = subprocess.run(_UNSHARE + ["true"], capture_output=True, timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            probe = None
        if probe is None or probe.returncode != 0:
            print("SKIP: no private network and process namespace (unshare) available", flush=True)
            sys.exit(SKIP)
        os.execvpe("unshare", _UNSHARE + ["--", sys.executable] + sys.argv, env)
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)

    # The journey is the first process of its namespace, which ignores signals it does not handle: a
    # request to stop ends it through its teardown.
    def stop(signum, frame):
        raise JourneyFailure(f"stopped by signal {signum}")
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, stop)


ROOT_KEY = "HKEY_CURRENT_USER\\SOFTWARE\\Varnek\\Portvue"


def registry(sections):
    """The text of a settings file (registry.reg): sections is a list of (subkey, values), subkey ""
    for the program's own key, "Configurations\\0" etc. below it; ints are written as dwords."""
    out = ["Windows Registry Editor Version 5.00", ""]
    for sub, values in sections:
        out.append("[" + ROOT_KEY + ("\\" + sub if sub else "") + "]")
        for k, v in values.items():
            if isinstance(v, bool):
                v = int(v)
            if isinstance(v, int):
                out.append(f'"{k}"=dword:{v:08x}')
            else:
                out.append(f'"{k}"="' + str(v).replace("\\", "\\\\").replace('"', '\\"') + '"')
        out.append("")
    return "\n".join(out)


def program_settings(**values):
    """The program's own settings of a user who has been through the first start: English, no
    autostart question, workstation number 12, no splash panel; `values` add to them or replace them."""
    return dict({"version": 10, "language": 1, "autostart": 1, "myid": "12", "showSplashScreen": 0}, **values)


def surveillance_camera(name, address, recording=0):
    """The settings of one surveillance tile's camera (a subkey "Surveillance\\<tile>")."""
    return {"typ": 9, "name": name, "ipAddr": address, "port": 8080, "user": "", "password": "",
            "path": "/video.mjpg", "recording": recording}


def surveillance_window(layout=0):
    """The settings of the surveillance window (the subkey "Surveillance")."""
    return {"windowTop": 20, "windowleft": 20, "windowWidth": 640, "windowHeight": 480, "layout": layout,
            "frameRate": 1, "showDoor": 0}


def parse_registry(text):
    """The settings file read back: {subkey: {value name: int or str}}, subkeys as in registry();
    value names in lower case (the program compares them without case)."""
    keys, current = {}, None
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            path = line[1:-1]
            sub = path[len(ROOT_KEY) + 1:] if path.lower().startswith(ROOT_KEY.lower() + "\\") else (
                "" if path.lower() == ROOT_KEY.lower() else None)
            current = keys.setdefault(sub, {}) if sub is not None else None
            continue
        m = re.match(r'^"((?:[^"\\]|\\.)*)"=(.*)$', line)
        if not m or current is None:
            continue
        name, raw = m.group(1), m.group(2)
        if raw.startswith("dword:"):
            current[name.lower()] = int(raw[6:], 16)
        elif raw.startswith('"') and raw.endswith('"'):
            current[name.lower()] = re.sub(r"\\(.)", r"\1", raw[1:-1])
    return keys


class JourneyFailure(AssertionError):
    pass


def build_dir():
    d = os.environ.get("PORTVUE_BUILD_DIR")
    if not d:
        here = os.path.dirname(os.path.abspath(__file__))
        d = os.path.join(here, "..", "..", "build")
    return os.path.abspath(d)


def wait_until(what, condition, timeout=10.0, interval=0.05):
    """Calls condition until it returns something true, and returns that; fails after timeout."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            result = condition()
            if result:
                return result
        except Exception as e:  # the tree changes under us: a vanished object is "not yet"
            last_error = e
        if time.monotonic() > deadline:
            extra = f" (last error: {last_error})" if last_error else ""
            raise JourneyFailure(f"timed out after {timeout:.0f} s waiting for {what}{extra}")
        time.sleep(interval)


class Process:
    def __init__(self, name, popen, log):
        self.name = name
        self.popen = popen
        self.pid = popen.pid
        self.log = log

    def alive(self):
        return self.popen.poll() is None

    def output(self):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""


class Sim(Process):
    """The device simulator; its log is what the devices received and answered."""

    def __init__(self, name, popen, log):
        super().__init__(name, popen, log)

    def send(self, command):
        self.popen.stdin.write((command + "\n").encode())
        self.popen.stdin.flush()

    def lines(self, pattern):
        rx = re.compile(pattern)
        return [line for line in self.output().splitlines() if rx.search(line)]

    def wait_for(self, pattern, timeout=10.0, count=1):
        rx = re.compile(pattern)
        return wait_until(
            f"the simulator to log /{pattern}/" + (f" {count} times" if count > 1 else ""),
            lambda: len([l for l in self.output().splitlines() if rx.search(l)]) >= count and True,
            timeout,
        )


# Roles whose objects a screen reader reads as controls. A control found by a journey must have one
# of these (not "unknown", "filler", "panel" ...) and a name.
CONTROL_ROLES = {
    "push button", "toggle button", "check box", "radio button", "combo box", "text", "password text",
    "spin button", "slider", "list", "list item", "table", "table cell", "tree", "tree table",
    "tree item", "page tab", "page tab list", "menu item", "check menu item", "radio menu item",
    "menu", "label", "dialog", "frame", "window", "alert", "scroll bar", "progress bar", "icon",
    "image", "table row", "status bar", "tool bar", "canvas", "heading", "link", "entry",
    "document frame", "column header", "row header", "table column header", "static",
}


class Session:
    """One journey's private desktop: display, window manager, buses, simulator and programs."""

    def __init__(self, name, screen="1280x800x24"):
        self.name = name
        self.screen = screen
        self.processes = []
        self.tmp = None
        self.display = None
        self.failed = False
        self._atspi = None
        self.checked_controls = set()
        self.t0 = time.monotonic()

    # ------------------------------------------------------------------ set-up and teardown

    def __enter__(self):
        _enter_private_network()
        self.tmp = tempfile.mkdtemp(prefix=f"portvue-journey-{self.name}-")
        self.home = os.path.join(self.tmp, "home")
        self.config = os.path.join(self.tmp, "config")
        self.runtime = os.path.join(self.tmp, "run")
        for d in (self.home, self.config, self.runtime, os.path.join(self.config, "portvue")):
            os.makedirs(d, exist_ok=True)
        os.chmod(self.runtime, 0o700)
        self.env = dict(os.environ)
        for k in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY",
                  "SESSION_MANAGER"):
            self.env.pop(k, None)
        self.env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_CACHE_HOME": os.path.join(self.tmp, "cache"),
            "XDG_DATA_HOME": os.path.join(self.tmp, "data"),
            "PORTVUE_NET_INTERFACES": "lo",
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "NO_AT_BRIDGE": "0",
        })
        try:
            self._start_desktop()
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise
        return self

    def __exit__(self, etype, value, tb):
        if etype is not None and not isinstance(value, SystemExit):
            self.failed = True
            self.report_failure(value, tb)
        self.teardown()
        if etype is not None and not isinstance(value, SystemExit):
            sys.exit(1)
        if self.failed:  # a sanitizer's report in a program's output
            sys.exit(1)
        return False

    # What a sanitizer build's programs write when they find a fault; leaks are left to the unit tests.
    SANITIZER_REPORT = re.compile(r"ERROR: AddressSanitizer|: runtime error: |WARNING: ThreadSanitizer")

    def _sanitizer_reports(self):
        found = []
        for p in self.processes:
            out = p.output()
            m = self.SANITIZER_REPORT.search(out)
            if m:
                found.append(f"--- {p.name} ({p.log}):\n" + out[max(0, m.start() - 200):m.start() + 4000])
        return found

    def _spawn(self, name, argv, env=None, stdin=None, pass_fds=(), cls=Process):
        log = os.path.join(self.tmp, f"{name}.log")
        out = open(log, "wb")
        popen = subprocess.Popen(argv, env=env or self.env, stdout=out, stderr=subprocess.STDOUT,
                                 stdin=stdin if stdin is not None else subprocess.DEVNULL,
                                 pass_fds=pass_fds, cwd=self.tmp)
        out.close()
        p = cls(name, popen, log)
        self.processes.append(p)
        return p

    def _spawn_telling(self, name, argv_for_fd, timeout=10):
        """Starts a program that writes one line (a display number, a bus address) to the file
        descriptor it is given, and returns that line."""
        r, w = os.pipe()
        self._spawn(name, argv_for_fd(w), pass_fds=(w,))
        os.close(w)
        line = b""
        deadline = time.monotonic() + timeout
        try:
            while not line.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([r], [], [], left)[0]:
                    break
                chunk = os.read(r, 256)
                if not chunk:
                    break
                line += chunk
        finally:
            os.close(r)
        if not line.strip():
            raise JourneyFailure(f"{name} did not start: " + self.processes[-1].output())
        return line.decode().strip()

    def _start_desktop(self):
        # Xvfb picks a free display number.
        self.display = ":" + self._spawn_telling(
            "xvfb", lambda fd: ["Xvfb", "-displayfd", str(fd), "-screen", "0", self.screen, "-nolisten", "tcp",
                                "+extension", "XTEST"])
        self.env["DISPLAY"] = self.display
        wait_until("the X display to take connections", self._display_up, timeout=20)
        self._start_window_manager()
        # A private session bus whose socket lives in our temporary folder.
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self._spawn_telling(
            "dbus", lambda fd: ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                f"--address=unix:dir={self.runtime}", f"--print-address={fd}"])

        self._spawn("atspi", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        wait_until("the accessibility bus", self._a11y_bus_up, timeout=10)
        # Our own AT-SPI client talks over the same buses.
        for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "HOME"):
            os.environ[k] = self.env[k]
        wait_until("the window manager", self._wm_running, timeout=20)

    def _a11y_bus_up(self):
        r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                            "org.a11y.Bus.GetAddress"], env=self.env, capture_output=True, timeout=5)
        return r.returncode == 0 and b"unix:" in r.stdout

    def _display_up(self):
        return subprocess.run(["xprop", "-root", "-len", "0"], env=self.env, capture_output=True,
                              timeout=10).returncode == 0

    def _start_window_manager(self):
        self.window_manager = self._spawn("openbox", ["openbox", "--sm-disable"])

    def _wm_running(self):
        if not self.window_manager.alive():
            # On a busy machine a window manager may give up on a display it reached too early.
            self._start_window_manager()
            return False
        r = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env, capture_output=True,
                           timeout=5)
        return r.returncode == 0 and b"window id" in r.stdout

    def _descendants(self):
        me = os.getpid()
        children = {}
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat") as f:
                    stat = f.read()
            except OSError:
                continue
            ppid = int(stat[stat.rindex(")") + 2:].split()[1])
            children.setdefault(ppid, []).append(int(entry))
        out, todo = [], [me]
        while todo:
            for c in children.get(todo.pop(), []):
                out.append(c)
                todo.append(c)
        return out

    def end_process(self, p, timeout=5.0):
        """Ends one started process (SIGTERM, then SIGKILL after the deadline) and reaps it."""
        if p.alive():
            try:
                p.popen.send_signal(signal.SIGTERM)
                p.popen.wait(timeout)
            except subprocess.TimeoutExpired:
                p.popen.kill()
                p.popen.wait(5)
            except ProcessLookupError:
                pass
        return p.popen.returncode

    def teardown(self):
        # Programs first (they save their settings and finish recordings), the desktop last.
        for p in reversed(self.processes):
            try:
                self.end_process(p, timeout=5.0)
            except Exception as e:  # keep ending the others
                print(f"journey: could not end {p.name} ({p.pid}): {e}", file=sys.stderr)
        # Whatever they left behind came to us: end it by PID, then reap.
        for attempt in range(2):
            left = self._descendants()
            for pid in left:
                try:
                    os.kill(pid, signal.SIGTERM if attempt == 0 else signal.SIGKILL)
                except ProcessLookupError:
                    pass
            deadline = time.monotonic() + 3
            while left and time.monotonic() < deadline:
                try:
                    pid, _ = os.waitpid(-1, os.WNOHANG)
                except ChildProcessError:
                    break
                if pid == 0:
                    time.sleep(0.02)
                left = [q for q in self._descendants()]
            if not left:
                break
        reports = self._sanitizer_reports() if self.tmp else []
        if reports:
            print("\nJOURNEY FAILED: a sanitizer found a fault in a program on the way", file=sys.stderr)
            print("\n".join(reports), file=sys.stderr)
            self.failed = True
        if not self.tmp:
            return
        if os.environ.get("PORTVUE_JOURNEY_KEEP"):
            print(f"journey: files kept in {self.tmp}", file=sys.stderr)
        elif self.failed:
            # What the failure report points to stays: the screenshots and the programs' output.
            for entry in os.listdir(self.tmp):
                path = os.path.join(self.tmp, entry)
                if os.path.isdir(path):
                    shutil.rmtree(path, ignore_errors=True)
            print(f"journey: screenshots and logs kept in {self.tmp}", file=sys.stderr)
        else:
            shutil.rmtree(self.tmp, ignore_errors=True)

    # ------------------------------------------------------------------ programs

    def write_settings(self, text):
        """Writes registry.reg (the settings file) from its text form."""
        path = os.path.join(self.config, "portvue", "registry.reg")
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
        return path

    def settings(self):
        """The settings file as the program wrote it, read back (see parse_registry)."""
        return parse_registry(self.read_settings())

    def read_settings(self):
        path = os.path.join(self.config, "portvue", "registry.reg")
        with open(path, "rb") as f:
            data = f.read()
        if data.startswith(b"\xff\xfe"):
            return data[2:].decode("utf-16-le").replace("\r\n", "\n")
        return data.decode("utf-8-sig").replace("\r\n", "\n")

    @property
    def pictures(self):
        """The picture folder of the journeys' settings (firstPictPath)."""
        return os.path.join(self.tmp, "Pictures") + "/"

    def day_folder(self, camera):
        """A camera's day folder below the picture folder, as the program names them; made."""
        path = self.pictures + camera + "/2026/01 - January/05 - Monday/"
        os.makedirs(path, exist_ok=True)
        return path

    def record(self, path, frames, size="640x480", start="2026-01-05T10:00:00", wait=True):
        """A recording of moving pictures at 10 frames a second from `start`, written at once by
        portvue-vvd (as the program would have recorded them from a camera). With wait=False the
        writer is returned to be waited for later."""
        os.makedirs(os.path.dirname(path), exist_ok=True)
        writer = subprocess.Popen([os.path.join(build_dir(), "tools", "vvd", "portvue-vvd"), "record", path,
                                   "--frames", str(frames), "--pictures", size, "--fps", "10", "--start", start],
                                  env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if not wait:
            return writer
        if writer.wait(60) != 0:
            raise JourneyFailure(f"portvue-vvd could not write {path}: {writer.stderr.read().decode()}")
        return None

    def start_sim(self, scenario, args=()):
        path = os.path.join(self.tmp, "scenario.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(scenario)
        sim = self._spawn("sim", [os.path.join(build_dir(), "tools", "sim", "portvue-sim"), "--scenario", path,
                                  *args], stdin=subprocess.PIPE, cls=Sim)
        sim.wait_for("^ready$", timeout=10)
        errors = sim.lines("^error ")
        if errors:
            raise JourneyFailure("the simulator refused the scenario: " + "; ".join(errors))
        self.sim = sim
        return sim

    def start_program(self, relative, args=(), extra_env=None):
        """Starts a built program (path relative to the build folder) with accessibility on."""
        env = dict(self.env)
        env.update({"QT_ACCESSIBILITY": "1", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                    "QT_QPA_PLATFORM": "xcb"})
        if extra_env:
            env.update(extra_env)
        exe = os.path.join(build_dir(), relative)
        if not os.access(exe, os.X_OK):
            raise JourneyFailure(f"{exe} has not been built")
        return self._spawn(os.path.basename(relative), [exe, *args], env=env)

    def udp_port_bound(self, port):
        """True when something in this journey's private network binds the UDP port (the namespace is
        ours alone, so that is the program)."""
        want = f":{port:04X}"
        with open("/proc/net/udp") as f:
            return any(line.split()[1].endswith(want) for line in f.readlines()[1:])

    def wait_listening(self, port=8112, timeout=15):
        """Waits until the program listens for door stations (it starts listening a while after its
        start)."""
        return wait_until(f"the program to listen on UDP port {port}", lambda: self.udp_port_bound(port), timeout)

    # ------------------------------------------------------------------ the accessibility tree

    @property
    def atspi(self):
        if self._atspi is None:
            import pyatspi  # noqa: only now: it reads the bus addresses from the environment
            # A program that does not answer (a frozen window, an action that waits for a dialog to
            # close) fails the step in seconds instead of the bus's 25 s.
            pyatspi.setTimeout(5000, 15000)
            self._atspi = pyatspi
        return self._atspi

    def application(self, process, timeout=15):
        """The accessible application of a started process."""
        def find():
            desktop = self.atspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                a = desktop.getChildAtIndex(i)
                try:
                    if a is not None and a.get_process_id() == process.pid:
                        return a
                except Exception:
                    continue
            if not process.alive():
                raise JourneyFailure(f"{process.name} ended: {process.output()[-2000:]}")
            return None
        return wait_until(f"{process.name} on the accessibility bus", find, timeout)

    @staticmethod
    def role(acc):
        return acc.getRoleName()

    @staticmethod
    def name(acc):
        return acc.name or ""

    def children(self, acc):
        try:
            return [acc.getChildAtIndex(i) for i in range(acc.childCount)]
        except Exception:
            return []

    def showing(self, acc):
        try:
            return acc.getState().contains(self.atspi.STATE_SHOWING)
        except Exception:
            return False

    def state(self, acc, state_name):
        return acc.getState().contains(getattr(self.atspi, "STATE_" + state_name.upper()))

    def walk(self, root, only_showing=True, max_depth=40):
        """Every object below root (depth first); hidden subtrees are left out when only_showing."""
        stack = [(root, 0)]
        while stack:
            acc, depth = stack.pop()
            if acc is None:
                continue
            yield acc
            if depth >= max_depth:
                continue
            kids = self.children(acc)
            for k in reversed(kids):
                if k is not None and (not only_showing or self.showing(k)):
                    stack.append((k, depth + 1))

    def _matches(self, acc, role, name):
        try:
            if role is not None and acc.getRoleName() != role:
                return False
            if name is None:
                return True
            n = acc.name or ""
            return bool(name.search(n)) if hasattr(name, "search") else n == name
        except Exception:
            return False

    def find_all(self, root, role=None, name=None, only_showing=True):
        return [a for a in self.walk(root, only_showing) if a is not root and self._matches(a, role, name)]

    def find(self, root, role, name, timeout=10, only_showing=True):
        """The control below root with this role and name (a string or a compiled pattern); waits for
        it to appear. The control must be one a screen reader can name."""
        def look():
            hits = self.find_all(root, role, name, only_showing)
            return hits[0] if hits else None
        try:
            acc = wait_until(f'{role} "{getattr(name, "pattern", name)}"', look, timeout)
        except JourneyFailure:
            self.current_root = root
            raise
        self.check_nameable(acc)
        return acc

    def window(self, app, name, role=None, timeout=15):
        """A top-level window (frame or dialog) of an application, by its title."""
        def look():
            for w in self.children(app):
                if w is None:
                    continue
                if role is not None and w.getRoleName() != role:
                    continue
                if self._matches(w, None, name) and self.showing(w):
                    return w
            return None
        w = wait_until(f'the window "{getattr(name, "pattern", name)}"', look, timeout)
        self.current_root = w
        return w

    def windows(self, app):
        return [w for w in self.children(app) if w is not None and self.showing(w)]

    def check_nameable(self, acc):
        """A control a journey passes must have a name and a role a screen reader reads out."""
        role = acc.getRoleName()
        name = (acc.name or "").strip()
        if role not in CONTROL_ROLES:
            raise JourneyFailure(f'a control has the role "{role}", which a screen reader cannot present '
                                 f'(name "{name}")')
        if not name:
            raise JourneyFailure(f"a {role} has no accessible name: a screen reader cannot say what it is")
        self.checked_controls.add((role, name))

    def text(self, acc):
        """What a screen reader reads: the text of a text object, else the name."""
        try:
            t = acc.queryText()
            return t.getText(0, t.characterCount)
        except NotImplementedError:
            return acc.name or ""
        except Exception:
            return acc.name or ""

    def value(self, acc):
        return acc.queryValue().currentValue

    def actions(self, acc):
        try:
            a = acc.queryAction()
        except NotImplementedError:
            return []
        return [a.getName(i) for i in range(a.nActions)]

    def act(self, acc, action=None):
        """Uses a control through its accessible action, as a screen reader does ("Press", "Toggle",
        ...). Fails when the control offers none."""
        self.check_nameable(acc)
        names = self.actions(acc)
        if not names:
            raise JourneyFailure(f'the {acc.getRoleName()} "{acc.name}" offers no accessible action')
        index = 0 if action is None else names.index(action) if action in names else -1
        if index < 0:
            raise JourneyFailure(f'the {acc.getRoleName()} "{acc.name}" offers {names}, not "{action}"')
        if not acc.queryAction().doAction(index):
            raise JourneyFailure(f'the action "{names[index]}" of "{acc.name}" was refused')

    def extents(self, acc):
        c = acc.queryComponent()
        e = c.getExtents(self.atspi.DESKTOP_COORDS)
        return e.x, e.y, e.width, e.height

    def centre(self, acc):
        x, y, w, h = self.extents(acc)
        if w <= 0 or h <= 0:
            raise JourneyFailure(f'"{acc.name}" has no size on the screen')
        return x + w // 2, y + h // 2

    # ------------------------------------------------------------------ a person's hands

    def xdotool(self, *args):
        r = subprocess.run(["xdotool", *[str(a) for a in args]], env=self.env, capture_output=True, timeout=10)
        if r.returncode != 0:
            raise JourneyFailure(f"xdotool {' '.join(map(str, args))}: {r.stderr.decode(errors='replace')}")
        return r.stdout.decode()

    def pointer_to(self, x, y):
        """Moves the pointer to (x, y) and waits until it is there. xdotool's own wait (--sync) waits
        for a motion that never comes when the pointer is there already (a click repeated on the same
        control), so that case is left out."""
        here = self.xdotool("getmouselocation", "--shell")
        at = dict(line.split("=", 1) for line in here.split() if "=" in line)
        if (at.get("X"), at.get("Y")) != (str(x), str(y)):
            self.xdotool("mousemove", "--sync", x, y)

    def click(self, acc, button=1, at=None):
        """A mouse click in the middle of the control (or at an offset (dx, dy) from its top left)."""
        self.check_nameable(acc)
        if at is None:
            x, y = self.centre(acc)
        else:
            ex, ey, _, _ = self.extents(acc)
            x, y = ex + at[0], ey + at[1]
        self.pointer_to(x, y)
        self.xdotool("click", button)

    def double_click(self, acc):
        self.check_nameable(acc)
        x, y = self.centre(acc)
        self.pointer_to(x, y)
        self.xdotool("click", "--repeat", 2, "--delay", 80, 1)

    def visible_point(self, acc, covering=()):
        """A point of the control that none of the windows `covering` (lying above it) hides: where a
        person would point at it."""
        x, y, w, h = self.extents(acc)
        m = 12  # the window manager's frame around a window's own extents
        rects = [(rx - m, ry - 3 * m, rw + 2 * m, rh + 4 * m) for rx, ry, rw, rh in map(self.extents, covering)]
        for fy in (0.5, 0.3, 0.7, 0.15, 0.85):
            for fx in (0.5, 0.3, 0.7, 0.15, 0.85, 0.05, 0.95):
                px, py = x + int(w * fx), y + int(h * fy)
                if not any(rx <= px < rx + rw and ry <= py < ry + rh for rx, ry, rw, rh in rects):
                    return px, py
        raise JourneyFailure(f'"{acc.name}" is hidden behind other windows')

    def drag(self, source, target, covering=()):
        """Presses on source, moves in steps (past the drag threshold) to a visible point of target (or
        to a point (x, y)) and lets go."""
        self.check_nameable(source)
        sx, sy = self.centre(source)
        if isinstance(target, tuple):
            tx, ty = target
        else:
            self.check_nameable(target)
            tx, ty = self.visible_point(target, covering)
        self.pointer_to(sx, sy)
        self.xdotool("mousedown", 1)
        steps = 12
        for i in range(1, steps + 1):
            self.pointer_to(sx + (tx - sx) * i // steps, sy + (ty - sy) * i // steps)
            time.sleep(0.02)  # pointer motion events need the event loop in between, as a hand gives it
        self.xdotool("mouseup", 1)

    def key(self, *keys):
        self.xdotool("key", "--delay", 30, *keys)

    def type(self, text):
        self.xdotool("type", "--delay", 20, text)

    def focus_and_type(self, acc, text, expect=None):
        """Clicks into an edit, selects what is there and types text over it; then reads the field
        back until it shows `expect` (what the field makes of the text; the text itself by default).
        A field that shows something else is typed into once more, as a person corrects a slip
        (characters outside the keyboard's map are typed through a changed key map, which a busy
        program now and then reads late)."""
        expect = text if expect is None else expect
        for attempt in range(3):
            for click in range(3):
                # A click that came while the window was still being activated is repeated, as a
                # person clicks again into a field that shows no cursor.
                self.click(acc)
                try:
                    wait_until(f'focus in "{acc.name}"', lambda: self.state(acc, "focused"), 2)
                    break
                except JourneyFailure:
                    if click == 2:
                        raise
            self.key("ctrl+a", "BackSpace")
            self.type(text)
            try:
                wait_until(f'"{expect}" in "{acc.name}"', lambda: self.text(acc) == expect, 3)
                return
            except JourneyFailure:
                if attempt == 2:
                    raise JourneyFailure(f'"{acc.name}" shows "{self.text(acc)}" after typing "{text}", '
                                         f'not "{expect}"')

    # ------------------------------------------------------------------ what the screen showed

    def screenshot(self, label="screen"):
        path = os.path.join(self.tmp, f"{label}.png")
        subprocess.run(["import", "-display", self.display, "-window", "root", path], env=self.env,
                       capture_output=True, timeout=20)
        return path

    def capture(self, acc):
        """The pixels of a control as the screen shows them: (width, height, RGB bytes)."""
        x, y, w, h = self.extents(acc)
        r = subprocess.run(["import", "-display", self.display, "-window", "root", "-crop", f"{w}x{h}+{x}+{y}",
                            "+repage", "-depth", "8", "rgb:-"], env=self.env, capture_output=True, timeout=20)
        if r.returncode != 0 or len(r.stdout) != w * h * 3:
            raise JourneyFailure(f"no picture of \"{acc.name}\": {r.stderr.decode(errors='replace')}")
        return w, h, r.stdout

    @staticmethod
    def colours(pixels, step=97):
        """How many different colours a sample of the picture has (1: a blank area)."""
        return len({pixels[i:i + 3] for i in range(0, len(pixels) - 3, 3 * step)})

    def wait_live_picture(self, acc, timeout=10):
        """Waits until the control shows a picture (not one colour) that changes, as live video does."""
        first = wait_until(f'a picture in "{acc.name}"', lambda: (lambda c: c if self.colours(c[2]) > 20 else None)(
            self.capture(acc)), timeout)
        wait_until(f'the picture in "{acc.name}" to move', lambda: self.capture(acc)[2] != first[2], timeout)

    def dump(self, root, max_lines=400):
        lines = []

        def visit(acc, depth):
            if len(lines) >= max_lines or acc is None:
                return
            try:
                role = acc.getRoleName()
                name = acc.name or ""
                states = []
                st = acc.getState()
                for s in ("showing", "focused", "checked", "selected", "enabled"):
                    if st.contains(getattr(self.atspi, "STATE_" + s.upper())):
                        states.append(s)
                text = ""
                if role in ("text", "label", "password text") and not name:
                    text = " text=" + repr(self.text(acc)[:80])
                lines.append(f"{'  ' * depth}{role} \"{name}\" [{' '.join(states)}]{text}")
                for k in self.children(acc):
                    if k is not None and self.showing(k):
                        visit(k, depth + 1)
            except Exception as e:
                lines.append(f"{'  ' * depth}(gone: {e})")
        visit(root, 0)
        return "\n".join(lines)

    def report_failure(self, error, tb):
        print("\nJOURNEY FAILED:", self.name, file=sys.stderr)
        traceback.print_exception(type(error), error, tb, file=sys.stderr)
        try:
            shot = self.screenshot("failure")
            print(f"screenshot: {shot}", file=sys.stderr)
        except Exception as e:
            print(f"no screenshot: {e}", file=sys.stderr)
        try:
            root = getattr(self, "current_root", None)
            apps = []
            if self._atspi is not None:
                desktop = self.atspi.Registry.getDesktop(0)
                apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
            print("accessible tree of the windows shown:", file=sys.stderr)
            for app in apps:
                if app is None:
                    continue
                for w in self.windows(app):
                    print(self.dump(w), file=sys.stderr)
            if root is not None and not apps:
                print(self.dump(root), file=sys.stderr)
        except Exception as e:
            print(f"no accessible tree: {e}", file=sys.stderr)
        for p in self.processes:
            if p.name in ("sim", "portvue", "portvue-player"):
                out = p.output()
                print(f"--- last output of {p.name}:\n{out[-3000:]}", file=sys.stderr)

    def elapsed(self):
        return time.monotonic() - self.t0

    def step(self, text):
        print(f"[{self.elapsed():6.2f} s] {text}", flush=True)
