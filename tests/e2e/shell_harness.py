"""Runs the real bundle executable the way a desktop would: on a display of
its own (Xvfb) and a private session bus (dbus-run-session), with a data
folder, home and runtime folder of its own. Every process it starts is
killed, with all its descendants, when the run is closed."""

import json
import os
import re
import select
import shutil
import signal
import subprocess
import time
import urllib.request
from pathlib import Path

EXECUTABLE = Path(os.environ.get("QUORVEL_DESKTOP", "build/bundle/bin/quorvel-desktop"))

# How long a start-up step may take: a generous guard, not a measurement.
START_TIMEOUT = 60.0


def wait_until(condition, timeout, what, interval=0.1):
    """Polls `condition` until it returns something truthy, and returns that."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"gave up after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def _descendants(root_pid):
    """Every process below `root_pid`, found through the parent links in /proc."""
    children = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        # The command name is in parentheses and may hold blanks.
        parent = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(parent, []).append(int(entry.name))
    found, queue = [], [root_pid]
    while queue:
        for child in children.get(queue.pop(), []):
            found.append(child)
            queue.append(child)
    return found


def process_name(pid):
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return ""


def _read_line(fd, timeout):
    """One line from `fd`, without its end; what came when it closes or times out.

    Xvfb writes its display number and the line end in two writes, and dies
    when the second finds the pipe closed: so read up to the line end."""
    deadline = time.monotonic() + timeout
    text = b""
    while not text.endswith(b"\n"):
        ready, _, _ = select.select([fd], [], [], max(0.0, deadline - time.monotonic()))
        chunk = os.read(fd, 64) if ready else b""
        if not chunk:
            break
        text += chunk
    return text.decode(errors="replace").strip()


class Child:
    """A process started in a session of its own. It is reaped only when it
    is closed, so that until then neither its pid nor its process group id
    can pass to another process, and killing the group can hit nothing else."""

    def __init__(self, command, **options):
        self.popen = subprocess.Popen(command, start_new_session=True, **options)
        self.pid = self.popen.pid

    def exit_status(self):
        """None while it runs; then its exit code, or minus the signal that ended it."""
        if self.popen.returncode is not None:
            return self.popen.returncode
        ended = os.waitid(os.P_PID, self.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT)
        if ended is None or ended.si_pid == 0:
            return None
        return ended.si_status if ended.si_code == os.CLD_EXITED else -ended.si_status

    def close(self):
        """Kills it, its process group and everything below it, then reaps it."""
        if self.popen.returncode is None:
            below = _descendants(self.pid)
            try:
                os.killpg(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            for pid in below:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        self.popen.wait(timeout=30)


class VirtualDisplay:
    """An Xvfb server of our own, on a display number that it finds free."""

    def __init__(self, log_path):
        self.log_path = Path(log_path)
        read_end, write_end = os.pipe()
        with open(self.log_path, "wb") as log:
            self._server = Child(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        os.close(write_end)
        try:
            number = _read_line(read_end, START_TIMEOUT)
        finally:
            os.close(read_end)
        if not number:
            self._server.close()
            raise RuntimeError("Xvfb did not report its display:\n" + self.log_path.read_text(errors="replace"))
        self.name = ":" + number

    def run(self, *command):
        """Runs an X client on this display and returns its standard output."""
        env = dict(os.environ, DISPLAY=self.name)
        done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=60)
        return done.stdout

    def screenshot(self, path):
        self.run("import", "-window", "root", str(path))
        return Path(path)

    def close(self):
        self._server.close()


def colour_counts(image):
    """How many pixels of each colour the image has, by "#rrggbb"."""
    histogram = subprocess.run(["convert", str(image), "-format", "%c", "histogram:info:-"],
                               capture_output=True, text=True, timeout=60, check=True).stdout
    counts = {}
    for line in histogram.splitlines():
        found = re.match(r"\s*(\d+):.*?(#[0-9A-Fa-f]{6})", line)
        if found:
            counts[found.group(2).lower()] = counts.get(found.group(2).lower(), 0) + int(found.group(1))
    return counts


# The services that the private session bus may start: the accessibility bus
# alone. Desktop portals stay out; a program that believes itself sandboxed
# asks them first, and their backends, with no desktop to serve, never
# answer, which stalls each of its processes for the bus's time-out.
SESSION_SERVICES = ["org.a11y.Bus.service"]


def session_bus_config(folder):
    """A session-bus configuration in `folder` that starts SESSION_SERVICES only."""
    services = Path(folder) / "bus-services"
    services.mkdir(parents=True, exist_ok=True)
    for name in SESSION_SERVICES:
        shutil.copy(Path("/usr/share/dbus-1/services") / name, services / name)
    config = Path(folder) / "session-bus.conf"
    config.write_text(f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <servicedir>{services}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
""")
    return config


class ShellRun:
    """One run of the bundle executable.

    `data` becomes QUORVEL_SHELL_DATA (None leaves it unset); `env` adds to or,
    with None as a value, removes from the shell's environment."""

    def __init__(self, display, root, data, env=None, args=(), executable=EXECUTABLE):
        self.display = display
        self.data = data
        self.root = Path(root)
        home = self.root / "home"
        runtime_dir = self.root / "runtime"
        home.mkdir(parents=True, exist_ok=True)
        runtime_dir.mkdir(mode=0o700, parents=True, exist_ok=True)
        environment = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "HOME": str(home),
            "XDG_RUNTIME_DIR": str(runtime_dir),
            "DISPLAY": display.name,
            "GDK_BACKEND": "x11",
            "NO_AT_BRIDGE": "1",
        }
        if data is not None:
            environment["QUORVEL_SHELL_DATA"] = data
        for name, value in (env or {}).items():
            if value is None:
                environment.pop(name, None)
            else:
                environment[name] = value
        self._stdout_path = self.root / "shell.stdout"
        self._stderr_path = self.root / "shell.stderr"
        with open(self._stdout_path, "wb") as stdout, open(self._stderr_path, "wb") as stderr:
            bus_config = session_bus_config(self.root)
            self._child = Child(["dbus-run-session", f"--config-file={bus_config}", "--", str(executable), *args],
                                env=environment,
                                stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr)

    # The process.

    def running(self):
        return self._child.exit_status() is None

    def exit_status(self):
        return self._child.exit_status()

    def wait_for_exit(self, timeout=START_TIMEOUT):
        wait_until(lambda: not self.running(), timeout, "the shell to end")
        return self.exit_status()

    def stderr(self):
        return self._stderr_path.read_bytes().decode("utf-8", "replace")

    def shell_pid(self):
        """The shell's own process, below the session bus's launcher."""
        return next((pid for pid in _descendants(self._child.pid) if process_name(pid) == "quorvel-desktop"), None)

    def web_processes(self):
        return [pid for pid in _descendants(self._child.pid) if process_name(pid) == "WebKitWebProces"]

    def close(self):
        self._child.close()

    # The shell's log.

    @property
    def log_path(self):
        data = os.fsdecode(self.data) if self.data is not None else None
        if data is None:
            raise ValueError("this run has no QUORVEL_SHELL_DATA; name the log's folder yourself")
        return Path(data) / "logs" / "shell.log"

    def log_lines(self, path=None):
        try:
            return (path or self.log_path).read_bytes().decode("utf-8", "replace").splitlines()
        except (FileNotFoundError, IsADirectoryError):
            return []

    def wait_for_log_line(self, pattern, timeout=START_TIMEOUT, path=None):
        """The first log line that `pattern` (a regular expression) finds."""
        regex = re.compile(pattern)

        def found():
            self.assert_running(f"a log line matching {pattern!r}")
            return next((line for line in self.log_lines(path) if regex.search(line)), None)

        return wait_until(found, timeout, f"a log line matching {pattern!r}")

    # Windows on the display.

    def windows(self):
        """The visible windows of the shell, by X window id."""
        found = self.display.run("xdotool", "search", "--onlyvisible", "--class", "quorvel-desktop")
        return [int(line) for line in found.split()]

    def window_title(self, window):
        return self.display.run("xdotool", "getwindowname", str(window)).rstrip("\n")

    def wait_for_window(self, timeout=START_TIMEOUT):
        def found():
            self.assert_running("a window")
            windows = self.windows()
            return windows[0] if windows else None

        return wait_until(found, timeout, "the shell's window")

    def screenshot(self, name="screen.png"):
        return self.display.screenshot(self.root / name)

    # The stand-in engine, through the address it announced in the log.

    def engine_address(self, timeout=START_TIMEOUT):
        line = self.wait_for_log_line(r"engine: QUORVEL_LISTEN ", timeout)
        return line.split("QUORVEL_LISTEN", 1)[1].strip()

    def assert_running(self, what):
        """Fails the test with the shell's error output when it has ended."""
        if not self.running():
            raise AssertionError(f"the shell ended with {self.exit_status()} while waiting for {what}:\n"
                                 + self.stderr()[-4000:] + "\nXvfb:\n" + self.display.log_path.read_text(errors="replace"))


def engine_events(address):
    """Everything the stand-in engine has recorded, in order."""
    with urllib.request.urlopen(address + "__test/events", timeout=10) as answer:
        return json.load(answer)


def engine_command(address, command, args=None, detail=None):
    """Has the stand-in's session page call a page command; the reply is recorded.

    With `detail` the page skips its page API and dispatches the invoke event
    itself, `detail`'s fields added to the event's own."""
    body = {"command": command}
    if args is not None:
        body["args"] = args
    if detail is not None:
        body["detail"] = detail
    request = urllib.request.Request(address + "__test/command", data=json.dumps(body).encode(),
                                     headers={"Content-Type": "application/json"}, method="POST")
    with urllib.request.urlopen(request, timeout=10) as answer:
        answer.read()


def engine_script(address, script):
    """Has the stand-in's session page run `script`, as the engine's own pages act."""
    request = urllib.request.Request(address + "__test/script", data=json.dumps({"script": script}).encode(),
                                     headers={"Content-Type": "application/json"}, method="POST")
    with urllib.request.urlopen(request, timeout=10) as answer:
        answer.read()
