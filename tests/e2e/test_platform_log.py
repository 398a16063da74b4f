"""The platform's own records in the shell's log: what GTK says while it
starts, and why a web process ended."""

import os
import re
import signal

from shell_harness import engine_events, wait_until

STAMP = r"\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?Z"


def line_pattern(level, message):
    return re.compile(f"^{STAMP} {level} {re.escape(message)}$")


def test_gtk_records_reach_the_log_at_their_level(launch, tmp_path):
    # A desktop whose GTK settings name a setting that GTK does not know, and
    # a GTK module that is not installed: GTK warns of the first and tells of
    # the second while it starts, before the log is open.
    config = tmp_path / "config"
    settings = config / "gtk-3.0" / "settings.ini"
    settings.parent.mkdir(parents=True)
    settings.write_text("[Settings]\ngtk-no-such-setting=1\n")
    shell = launch(env={"XDG_CONFIG_HOME": str(config), "GTK_MODULES": "no-such-module"})
    shell.wait_for_window()

    warning = shell.wait_for_log_line("Unknown key gtk-no-such-setting")
    assert line_pattern("WARN", f"Gtk: Unknown key gtk-no-such-setting in {settings}").match(warning), warning
    message = shell.wait_for_log_line('Failed to load module "no-such-module"')
    assert line_pattern("INFO", 'Gtk: Failed to load module "no-such-module"').match(message), message


def test_a_crashed_web_process_is_named_in_the_log(launch):
    shell = launch()
    address = shell.engine_address()
    # Once the session page has loaded, its web process is under way.
    wait_until(lambda: any(event.get("kind") == "page-loaded" for event in engine_events(address)), 60,
               "the session page's load report")
    for pid in shell.web_processes():
        os.kill(pid, signal.SIGKILL)

    line = shell.wait_for_log_line(r"the web process of window")
    assert line_pattern("ERROR", 'the web process of window "main" crashed').match(line), line
    assert shell.running()
