#!/usr/bin/env python3
"""Quit benchmark: from SIGTERM to the shell's exit, beside the engine's own
stop time, in the same run.

Each run starts the shell on the stand-in engine, waits for the session page,
sends SIGTERM and measures until the process ends. The engine's stop time is
taken from the shell's log: from the line in which the engine reports its
quit request to "bye", which the shell writes once the engine has exited.
The rest is the handshake with the pages and the shell's own end. Medians of
several runs are printed.
"""

import argparse
import json
import os
import signal
import statistics
import sys
import tempfile
import time
import urllib.request
from datetime import datetime
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))


def stamp(line):
    return datetime.fromisoformat(line.split(" ", 1)[0].replace("Z", "+00:00")).timestamp()


def page_loaded(address):
    try:
        with urllib.request.urlopen(address + "__test/events", timeout=5) as answer:
            return any(event.get("kind") == "page-loaded" for event in json.load(answer))
    except OSError:
        return False


def one_run(harness, display, root):
    shell = harness.ShellRun(display, root, str(root / "data"))
    try:
        address = shell.engine_address()
        shell.wait_for_window()
        harness.wait_until(lambda: page_loaded(address), 60, "the session page")
        pid = shell.shell_pid()
        sent = time.time()
        os.kill(pid, signal.SIGTERM)
        harness.wait_until(lambda: not Path(f"/proc/{pid}").exists(), 60, "the shell to end", interval=0.002)
        total = time.time() - sent
        lines = shell.log_lines()
        quit_line = next(line for line in lines if line.endswith("quit requested; exiting"))
        bye = next(line for line in lines if line.endswith(" bye"))
        return total, stamp(bye) - stamp(quit_line)
    finally:
        shell.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bundle", type=Path, default=Path(__file__).resolve().parent.parent / "build" / "bundle")
    parser.add_argument("--runs", type=int, default=7)
    options = parser.parse_args()
    os.environ["QUORVEL_DESKTOP"] = str(options.bundle / "bin" / "quorvel-desktop")
    import shell_harness as harness

    totals, stops = [], []
    with tempfile.TemporaryDirectory() as folder:
        display = harness.VirtualDisplay(Path(folder) / "xvfb.log")
        try:
            for run in range(options.runs):
                total, stop = one_run(harness, display, Path(folder) / f"run-{run}")
                totals.append(total)
                stops.append(stop)
        finally:
            display.close()
    total, stop = statistics.median(totals), statistics.median(stops)
    print(f"SIGTERM to exit: {total * 1000:.0f} ms (median of {options.runs})")
    print(f"engine stop (quit request to exit): {stop * 1000:.0f} ms")
    print(f"handshake and the shell's own end: {(total - stop) * 1000:.0f} ms")


if __name__ == "__main__":
    main()
