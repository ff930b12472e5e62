#!/usr/bin/env python3
"""The real executable's start-up version check against a local stand-in for the maker's server.

  maker_server_test.py PROGRAM

Each test starts a small HTTP server on a free loopback port, points the program's settings
at it and runs the program headless, where the boxes of the check become lines on its output.
"""

import http.server
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

PROGRAM = None
TIMEOUT = 20


class MakerServer:
    """Answers /VersionCheck/ with the given status text and keeps the requests' headers."""

    def __init__(self, status_text):
        requests = self.requests = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                requests.append((self.path, dict(self.headers)))
                body = (f'<span id="ClientIP">192.0.2.44</span>'
                        f'<span id="StatusText">{status_text}</span>').encode()
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *arguments):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def read(path):
    with open(path) as f:
        return f.read()


class VersionCheckTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.folder)

    def run_program(self, server, until, arguments=("-CheckForUpdates",)):
        """Runs the program until `until(output)` holds (or the time is up); its output."""
        lines = ["ProgramName\tQuillmark Ferrox", "ProgramVersion\t2.0", "SettingsVersion\t4.01",
                 "Preferences.ProgramHasRunBefore\tYes", "WebInterface.Enabled\tNo",
                 "MakerServer.Host\t127.0.0.1", f"MakerServer.Port\t{server.port}"]
        with open(os.path.join(self.folder, "quillmark-ferrox.QMS"), "w") as f:
            f.write("\n".join(lines) + "\n")
        environment = {k: v for k, v in os.environ.items()
                       if k not in ("NOTIFY_SOCKET", "DISPLAY", "WAYLAND_DISPLAY")}
        environment["FERROX_SYSTEMCTL"] = ""
        output_path = os.path.join(self.folder, "output.txt")
        with open(output_path, "wb") as output:
            process = subprocess.Popen([PROGRAM, "-SettingsFolderPath", self.folder, *arguments],
                                       stdout=output, stderr=subprocess.STDOUT, env=environment)
            deadline = time.monotonic() + TIMEOUT
            while time.monotonic() < deadline and not until(read(output_path)):
                time.sleep(0.05)
            process.send_signal(signal.SIGTERM)
            self.assertEqual(process.wait(TIMEOUT), 0)
        return read(output_path)

    def test_updates_are_announced_and_the_request_names_the_system(self):
        server = MakerServer("Version 2.1 is out.[Updates_Are_Available]<!---->")
        try:
            output = self.run_program(server, lambda out: "Updates are available" in out)
        finally:
            server.close()
        self.assertIn("Updates are available: Version 2.1 is out.", output)
        self.assertNotIn("<!---->", output)
        path, headers = server.requests[0]
        self.assertEqual(path, "/VersionCheck/")
        self.assertTrue(headers["User-Agent"].startswith("Quillmark-Ferrox/2.0.2 (X11; Linux "),
                        headers["User-Agent"])
        self.assertEqual(headers["Accept-Language"], "en")
        self.assertEqual(headers["Host"], "127.0.0.1")

    def test_no_updates_stays_silent_at_start(self):
        server = MakerServer("You have the latest.[No_Updates_Are_Available]")
        try:
            # A moment after the answer went out, the check has had its say.
            answered = []
            def settled(output):
                if server.requests and not answered:
                    answered.append(time.monotonic())
                return bool(answered) and time.monotonic() - answered[0] > 1
            output = self.run_program(server, settled)
        finally:
            server.close()
        self.assertEqual(len(server.requests), 1)
        self.assertNotIn("updates are available", output.lower())

    def test_without_a_window_only_an_explicit_request_checks(self):
        """The package manager updates a headless or service run: it asks nobody unless told."""
        server = MakerServer("You have the latest.[No_Updates_Are_Available]")
        try:
            for arguments in ((), ("-Service",)):
                with self.subTest(arguments=arguments):
                    started = []
                    def settled(output):
                        if "PFOs: " in output and not started:
                            started.append(time.monotonic())
                        return bool(started) and time.monotonic() - started[0] > 1
                    output = self.run_program(server, settled, arguments)
                    self.assertIn("PFOs: ", output)
        finally:
            server.close()
        self.assertEqual(server.requests, [])


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main()
