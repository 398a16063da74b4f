#!/usr/bin/env python3
"""Start-up benchmark: the shell against WebKit's MiniBrowser on the same engine.

For each run it measures, from the exec of the program:
  - the time until the stand-in engine receives the session page's request,
  - the time until that page reports its load,
  - the resident memory of the program's own process once the page shows.
The shell starts its engine itself; for MiniBrowser the stand-in engine is
started first and MiniBrowser opens the session address directly. Medians of
several runs are printed with the ratios shell/MiniBrowser.
"""

import argparse
import json
import os
import secrets
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request
from pathlib import Path

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"


def events(base_url):
    with urllib.request.urlopen(base_url + "__test/events", timeout=5) as answer:
        return json.load(answer)


def first_event(base_url, predicate, deadline):
    while time.time() < deadline:
        try:
            for event in events(base_url):
                if predicate(event):
                    return event
        except OSError:
            pass
        time.sleep(0.02)
    raise TimeoutError("the engine saw nothing in time")


def resident_kib(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def is_session_request(event):
    return event.get("kind") == "request" and event.get("path", "").startswith("/__quorvel/session")


def measure(command, env, base_url_of, process_group_of):
    """Runs one start-up; returns (session request s, page load s, RSS MiB)."""
    started = time.time()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    try:
        deadline = started + 120
        base_url = base_url_of(deadline)
        request = first_event(base_url, is_session_request, deadline)
        loaded = first_event(base_url, lambda e: e.get("kind") == "page-loaded", deadline)
        rss = resident_kib(process.pid) / 1024
        return request["t"] - started, loaded["t"] - started, rss
    finally:
        for pid in process_group_of(process):
            try:
                os.killpg(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        process.wait()


def shell_run(bundle, display_env):
    data = Path(tempfile.mkdtemp(prefix="quorvel-bench-"))
    env = dict(display_env, QUORVEL_SHELL_DATA=str(data))

    def base_url_of(deadline):
        log = data / "logs" / "shell.log"
        while time.time() < deadline:
            if log.exists():
                for line in log.read_text(errors="replace").splitlines():
                    marker = "engine ready at "
                    if marker in line:
                        return line.split(marker, 1)[1].strip()
            time.sleep(0.01)
        raise TimeoutError("the shell never reported its engine")

    try:
        return measure([str(bundle / "bin" / "quorvel-desktop")], env, base_url_of, lambda p: [p.pid])
    finally:
        shutil.rmtree(data, ignore_errors=True)


def minibrowser_run(bundle, display_env):
    token = secrets.token_hex(32)
    engine = subprocess.Popen([str(bundle / "Resources" / "engine" / "quorvel"), "--shell"],
                              env=dict(display_env, QUORVEL_TOKEN=token), stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True, start_new_session=True)
    try:
        for line in engine.stdout:
            if line.startswith("QUORVEL_LISTEN "):
                base_url = line[len("QUORVEL_LISTEN "):].strip()
                break
        else:
            raise RuntimeError("the stand-in engine did not announce itself")
        session = base_url + "__quorvel/session?t=" + token
        return measure([MINIBROWSER, session], display_env, lambda _deadline: base_url, lambda p: [p.pid])
    finally:
        os.killpg(engine.pid, signal.SIGKILL)
        engine.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bundle", type=Path, default=Path(__file__).resolve().parent.parent / "build" / "bundle")
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()

    display = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                               stdout=subprocess.PIPE, text=True)
    bus = None
    try:
        display_env = dict(os.environ, DISPLAY=":" + display.stdout.readline().strip())
        bus_address = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                                      "--print-pid=1"], capture_output=True, text=True, check=True).stdout.split()
        bus = int(bus_address[1])
        display_env["DBUS_SESSION_BUS_ADDRESS"] = bus_address[0]

        results = {"shell": [], "MiniBrowser": []}
        for run in range(args.runs):
            results["shell"].append(shell_run(args.bundle, display_env))
            results["MiniBrowser"].append(minibrowser_run(args.bundle, display_env))
            print(f"run {run + 1}/{args.runs} done", file=sys.stderr)
    finally:
        if bus:
            os.kill(bus, signal.SIGTERM)
        display.terminate()
        display.wait()

    medians = {name: [statistics.median(column) for column in zip(*rows)] for name, rows in results.items()}
    labels = ["exec to session request (s)", "exec to page load (s)", "resident memory (MiB)"]
    print(f"{'median of ' + str(args.runs) + ' runs':32} {'shell':>10} {'MiniBrowser':>12} {'ratio':>7}")
    for index, label in enumerate(labels):
        shell, browser = medians["shell"][index], medians["MiniBrowser"][index]
        print(f"{label:32} {shell:10.3f} {browser:12.3f} {shell / browser:7.2f}")


if __name__ == "__main__":
    main()
