"""The content-security policy of the packaged pages, enforced by the web
view: a build of the shell with a probe page packed in place of the gate
page tries what the policy must refuse and reports to the stand-in engine."""

import os
from pathlib import Path

from shell_harness import engine_events, wait_until

PROBE = Path(os.environ.get("QUORVEL_CSP_PROBE", "build/bundle/bin/quorvel-desktop-csp-probe"))


def test_packaged_page_runs_its_own_script_and_nothing_else(launch):
    shell = launch(executable=PROBE)
    address = shell.engine_address()

    def report():
        return next((event["query"] for event in engine_events(address) if event.get("kind") == "csp-report"), None)

    # Only the packed, hashed script sends the report.
    assert wait_until(report, 60, "the probe's report") == {"inline": "refused", "remote": "refused"}
