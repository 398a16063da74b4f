"""Updates end to end: the shell built with an update server on the loopback
address finds a release on an HTTPS server of the test's own, offers it on
the gate page, and installs it into a scratch bundle; the build as shipped,
whose server is a placeholder, offers nothing."""

import fcntl
import http.server
import json
import os
import shutil
import ssl
import subprocess
import threading
from pathlib import Path

import pytest

from page_reader import ACCESSIBLE, read_pages
from shell_harness import EXECUTABLE, wait_until

PROBE = Path(os.environ.get("QUORVEL_UPDATE_PROBE", "build/tests/e2e/quorvel-desktop-update-probe"))
PORT = int(os.environ.get("QUORVEL_UPDATE_PORT", "28443"))
SIGNING_KEY = Path(os.environ.get("QUORVEL_UPDATE_KEY", "build/tests/e2e/update-signing.key"))
STAND_IN = EXECUTABLE.parent.parent / "Resources" / "engine" / "quorvel"


def make_certificates(folder):
    """A certificate authority and a certificate for 127.0.0.1 signed by it."""
    (folder / "san.ext").write_text("subjectAltName=IP:127.0.0.1\n")
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    for command in (
            ["openssl", "req", "-x509", *ec, "-days", "2", "-subj", "/CN=Quorvel test authority",
             "-keyout", folder / "ca.key", "-out", folder / "ca.pem"],
            ["openssl", "req", *ec, "-subj", "/CN=127.0.0.1", "-keyout", folder / "server.key",
             "-out", folder / "server.csr"],
            ["openssl", "x509", "-req", "-days", "2", "-in", folder / "server.csr", "-CA", folder / "ca.pem",
             "-CAkey", folder / "ca.key", "-CAcreateserial", "-extfile", folder / "san.ext",
             "-out", folder / "server.pem"]):
        subprocess.run([str(part) for part in command], check=True, capture_output=True, timeout=60)
    return folder / "ca.pem"


class ReleaseServer:
    """Serves fixed bodies by path over HTTPS on the probe build's port, and
    records the paths asked for. The port is the build's, so runs of this test
    on one machine take turns through a lock file."""

    def __init__(self, folder):
        self._lock = open(f"/tmp/quorvel-e2e-update-{PORT}.lock", "w")
        fcntl.flock(self._lock, fcntl.LOCK_EX)
        self.authority = make_certificates(folder)
        self.bodies = {}
        self.requested = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                server.requested.append(self.path)
                body = server.bodies.get(self.path)
                self.send_response(200 if body is not None else 404)
                self.send_header("Content-Length", str(len(body or b"")))
                self.end_headers()
                self.wfile.write(body or b"")

            def log_message(self, *args):
                pass

        self._httpd = http.server.ThreadingHTTPServer(("127.0.0.1", PORT), Handler)
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(folder / "server.pem", folder / "server.key")
        self._httpd.socket = context.wrap_socket(self._httpd.socket, server_side=True)
        self._thread = threading.Thread(target=self._httpd.serve_forever, daemon=True)
        self._thread.start()

    def close(self):
        self._httpd.shutdown()
        self._httpd.server_close()
        self._lock.close()


@pytest.fixture
def release_server(tmp_path):
    folder = tmp_path / "server"
    folder.mkdir()
    server = ReleaseServer(folder)
    yield server
    server.close()


def scratch_bundle(root):
    """The probe build laid out as an installation of its own, with the engine."""
    (root / "bin").mkdir(parents=True)
    (root / "Resources" / "engine").mkdir(parents=True)
    shutil.copy2(STAND_IN, root / "Resources" / "engine" / "quorvel")
    return Path(shutil.copy2(PROBE, root / "bin" / "quorvel-desktop"))


def publish(server, folder, version, package):
    """A release of `version` whose package is the file `package`, signed with
    the probe build's key by the minisign tool."""
    subprocess.run(["minisign", "-S", "-s", str(SIGNING_KEY), "-m", str(package),
                    "-t", f"quorvel-desktop {version}"], check=True, capture_output=True, timeout=60)
    server.bodies["/packages/quorvel-desktop"] = package.read_bytes()
    signature = Path(str(package) + ".minisig").read_text()
    url = f"https://127.0.0.1:{PORT}/packages/quorvel-desktop"
    server.bodies["/desktop/linux-x86_64/latest.json"] = json.dumps(
        {"version": version, "platforms": {"linux-x86_64": {"url": url, "signature": signature}}}).encode()


def page_texts(shell):
    return [element["text"] for page in read_pages(shell) for element in page]


def test_an_offered_release_replaces_the_executable_stops_the_engine_and_restarts(
        launch, tmp_path, release_server):
    installed = scratch_bundle(tmp_path / "bundle")
    marker = tmp_path / "restarted-as"
    new_release = tmp_path / "new-release"
    # The new version writes what it was started with, and ends.
    new_release.write_text(f'#!/bin/sh\nprintf "%s\\n" 0.4.0 "$@" > "{marker}"\n')
    new_release.chmod(0o755)
    publish(release_server, tmp_path, "0.4.0", new_release)

    # The engine announces an address the gate page will not open, so the
    # page stays, with the engine running, and offers the update.
    report = tmp_path / "engine-report.json"
    shell = launch(executable=installed, args=("--a", "/jobs/Bracket.brevitrace"),
                   env={**ACCESSIBLE, "SSL_CERT_FILE": str(release_server.authority),
                        "STANDIN_ANNOUNCE_TEXT": "QUORVEL_LISTEN http://localhost:{port}/\n",
                        "STANDIN_REPORT": str(report)})
    window = shell.wait_for_window()
    shell.wait_for_log_line(r" INFO engine ready at http://localhost:")
    # The bar with its button shows only when update_check offered a version.
    wait_until(lambda: "Install and restart" in page_texts(shell), 60, "the update offer")
    engine_pid = json.loads(report.read_text())["pid"]

    shell.display.run("xdotool", "windowfocus", "--sync", str(window))
    shell.display.run("xdotool", "key", "--delay", "100", "Tab", "Return")

    assert shell.wait_for_exit(60) == 0
    assert marker.read_text().splitlines() == ["0.4.0", "--a", "/jobs/Bracket.brevitrace"]
    assert installed.read_bytes() == new_release.read_bytes()
    assert os.access(installed, os.X_OK)
    assert sorted(path.name for path in installed.parent.iterdir()) == ["quorvel-desktop"]
    # The engine was asked to quit and had ended before the restart.
    assert any(" INFO engine: stand-in: request POST /api/desktop/quit " in line for line in shell.log_lines())
    assert not Path(f"/proc/{engine_pid}").exists()
    assert release_server.requested == ["/desktop/linux-x86_64/latest.json"] * 2 + ["/packages/quorvel-desktop"]


def test_the_shipped_placeholder_server_offers_nothing_and_warns_once(launch, engineless_bundle):
    # The gate page asks for updates once its open attempt has failed.
    shell = launch(executable=engineless_bundle, env={**ACCESSIBLE, "QUORVEL_ENGINE": None})
    shell.wait_for_window()
    line = shell.wait_for_log_line(r" WARN update check failed: ")
    assert "cannot fetch the update manifest: " in line
    wait_until(lambda: "Brevitrace cannot start" in page_texts(shell), 30, "the failure view")
    assert "Install and restart" not in page_texts(shell)
    assert [entry for entry in shell.log_lines() if " WARN update check failed: " in entry] == [line]
