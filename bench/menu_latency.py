#!/usr/bin/env python3
"""Menu shortcut benchmark: the shell's road from a key press to the page hook.

The shell runs on the stand-in engine's session page under a display and a
session bus of its own. For each press it takes the time from just before
the key is sent until the stand-in records what the page posted:
  - Ctrl+1, the View menu's "Front View": the shell's accelerator, menu
    handler and page bridge evaluate the hook call, whose record the page
    posts to the engine;
  - F2, a key the menu does not take: the page's own keydown listener posts
    its record, with no shell in the road.
Both include sending the key and the page's post; the difference is what the
shell's road adds. Presses of the two kinds alternate. Prints the medians
and the difference; the goal is under one frame (16 ms).
"""

import argparse
import statistics
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))

from shell_harness import ShellRun, VirtualDisplay, engine_events, wait_until  # noqa: E402

FRAME_MS = 16.0


def arrival(address, seen, matches, deadline=10.0):
    """The time of the first event after the first `seen` that `matches`."""
    def found():
        events = engine_events(address)[seen:]
        return next((event["t"] for event in events if matches(event)), None)
    return wait_until(found, deadline, "the press to arrive", interval=0.002)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bundle", type=Path, default=Path(__file__).resolve().parent.parent / "build" / "bundle")
    parser.add_argument("--presses", type=int, default=60, help="presses of each kind (default 60)")
    args = parser.parse_args()

    roads = {
        "shell: Ctrl+1 to the page hook": ("ctrl+1", lambda e: e.get("kind") == "hook" and e["command"] == "view.front"),
        "page: F2 to its own listener": ("F2", lambda e: e.get("kind") == "keydown" and e["key"] == "F2"),
    }
    times = {name: [] for name in roads}
    with tempfile.TemporaryDirectory(prefix="quorvel-menu-bench-") as folder:
        display = VirtualDisplay(Path(folder) / "xvfb.log")
        shell = None
        try:
            shell = ShellRun(display, Path(folder) / "run", str(Path(folder) / "data"),
                             executable=args.bundle / "bin" / "quorvel-desktop")
            address = shell.engine_address()
            window = shell.wait_for_window()
            wait_until(lambda: any(e.get("kind") == "page-loaded" for e in engine_events(address)), 120,
                       "the session page")
            display.run("xdotool", "windowfocus", "--sync", str(window))
            for press in range(args.presses):
                for name, (keys, matches) in roads.items():
                    seen = len(engine_events(address))
                    sent = time.time()
                    display.run("xdotool", "key", keys)
                    times[name].append((arrival(address, seen, matches) - sent) * 1000)
                    time.sleep(0.05)
                print(f"press {press + 1}/{args.presses} done", file=sys.stderr, end="\r")
        finally:
            if shell is not None:
                shell.close()
            display.close()

    print(file=sys.stderr)
    medians = {name: statistics.median(values) for name, values in times.items()}
    print(f"{'median of ' + str(args.presses) + ' presses':36} {'ms':>8}")
    for name, median in medians.items():
        print(f"{name:36} {median:8.1f}")
    shell_road, page_road = medians.values()
    added = shell_road - page_road
    print(f"{'added by the shell':36} {added:8.1f}  (goal: under {FRAME_MS:.0f} ms: {'met' if added < FRAME_MS else 'missed'})")


if __name__ == "__main__":
    main()
