#!/usr/bin/env python3
"""The web interface of the real executable, reached by real clients (curl, requests).

  web_interface_test.py PROGRAM

Each test starts the program on a settings folder of its own, with the web interface on a
free loopback port and, where needed, a TCP PFO in front of a local echo server.
"""

import hashlib
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import requests
from requests.auth import HTTPDigestAuth

PROGRAM = None
PASSWORD = "pw"
TIMEOUT = 20


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def password_hash(password):
    return hashlib.md5(f":Quillmark-Ferrox:{password}".encode()).hexdigest().upper()


class EchoServer:
    """Answers every TCP connection with its own bytes."""

    def __init__(self):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(16)
        self.port = self.socket.getsockname()[1]
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            threading.Thread(target=self._echo, args=(connection,), daemon=True).start()

    @staticmethod
    def _echo(connection):
        with connection:
            while data := connection.recv(4096):
                connection.sendall(data)

    def close(self):
        self.socket.close()


class Program:
    """The executable on its own settings folder; ended by signals to its own PID."""

    def __init__(self, folder, web_port, password, pfo=None, service=False, extra=(),
                 loopback_password=PASSWORD):
        self.folder = folder
        self.arguments = ["-service"] if service else []
        lines = [
            "ProgramName\tQuillmark Ferrox", "ProgramVersion\t2.0", "SettingsVersion\t4.01",
            "Preferences.ShowWelcomeScreen\tNo", "WebInterface.Enabled\tYes",
            f"WebInterface.ListeningPort\t{web_port}",
            f"WebInterface.AccessPasswordHash\t{password_hash(password) if password else ''}",
            "WebInterfaceDynamic.AccessPasswordHash\t"
            f"{password_hash(loopback_password) if loopback_password else ''}",
            *extra,
        ]
        if pfo:
            local, remote = pfo
            lines.append(f"PFO\tTCP\tEnabled \t127.0.0.1|{local}\t|0\t127.0.0.1|{remote}\t100\t"
                         "60000\t\t10000\t\t\t\t")
        with open(os.path.join(folder, "quillmark-ferrox.QMS"), "w") as f:
            f.write("\n".join(lines) + "\n")
        self.start()

    def start(self):
        self.output = open(os.path.join(self.folder, "output.txt"), "ab")
        environment = {k: v for k, v in os.environ.items() if k != "NOTIFY_SOCKET"}
        environment["FERROX_SYSTEMCTL"] = ""
        self.process = subprocess.Popen([PROGRAM, "-SettingsFolderPath", self.folder,
                                         *self.arguments],
                                        stdout=self.output, stderr=subprocess.STDOUT,
                                        env=environment)

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        code = self.process.wait(TIMEOUT)
        self.output.close()
        return code

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.output.close()


def wait_until(condition, seconds=TIMEOUT):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            if condition():
                return True
        except OSError:
            pass
        time.sleep(0.02)
    return False


def accepts(port):
    with socket.create_connection(("127.0.0.1", port)):
        return True


def curl(*arguments):
    result = subprocess.run(["curl", "-s", "--max-time", "10", *arguments],
                            capture_output=True, text=True, timeout=TIMEOUT)
    return result.stdout


class WebInterfaceTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.port = free_port()
        self.url = f"http://127.0.0.1:{self.port}"
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            program.kill()
        shutil.rmtree(self.folder)

    def run_program(self, password=PASSWORD, pfo=None, extra=()):
        program = Program(self.folder, self.port, password, pfo, extra=extra)
        self.programs.append(program)
        self.assertTrue(wait_until(lambda: accepts(self.port)))
        return program

    def test_curl_with_digest_and_an_empty_user_name(self):
        self.run_program()
        self.assertIn("Hello. This is a connection test.",
                      curl("--digest", "-u", f":{PASSWORD}", self.url + "/ConnectionTest.html"))
        self.assertIn("Client Information",
                      curl("--digest", "-u", f":{PASSWORD}", self.url + "/ClientInfo/"))
        refused = curl("-D", "-", "-o", "/dev/null", "--digest", "-u", ":wrong",
                       self.url + "/ClientInfo/")
        # curl answers the first challenge and shows the refusal of its credentials.
        self.assertIn("HTTP/1.1 401 Unauthorised\n", refused)
        self.assertIn('qop="auth"\n', refused)
        self.assertIn("404 Not Found", curl("-w", "%{http_code}", "--digest", "-u",
                                            f":{PASSWORD}", self.url + "/nothing/here"))

    def set_web_password(self, typed):
        return subprocess.run([PROGRAM, "-SettingsFolderPath", self.folder, "-SetWebPassword"],
                              input=typed, capture_output=True, text=True, timeout=TIMEOUT,
                              env={**os.environ, "FERROX_SYSTEMCTL": ""})

    def test_the_password_set_on_the_command_line_opens_the_pages(self):
        program = self.run_program(password="old")
        running = self.set_web_password("ignored\n")
        self.assertEqual(running.returncode, 1)
        self.assertIn("stop it, then set the password again", running.stderr)
        self.assertEqual(program.stop(), 0)
        settings = os.path.join(self.folder, "quillmark-ferrox.QMS")
        for refused in ("", "\n", "tab\there\n", "x" * 1025 + "\n"):
            with self.subTest(typed=refused[:8]):
                answer = self.set_web_password(refused)
                self.assertEqual(answer.returncode, 1)
                self.assertIn("Nothing was changed.", answer.stderr)
        stored = self.set_web_password("new pass wörd\r\nafter the first line\n")
        self.assertEqual(stored.returncode, 0, stored.stderr)
        self.assertIn(f"stored in {settings}.", stored.stdout)
        with open(settings, encoding="utf-16") as f:
            self.assertRegex(f.read(), "\nWebInterface.AccessPasswordHash *\t" +
                             password_hash("new pass wörd") + "\n")
        program.start()
        self.assertTrue(wait_until(lambda: accepts(self.port)))
        page = self.url + "/ConnectionTest.html"
        self.assertEqual(requests.get(page, auth=HTTPDigestAuth("", "new pass wörd"),
                                      timeout=10).status_code, 200)
        self.assertEqual(requests.get(page, auth=HTTPDigestAuth("", "old"),
                                      timeout=10).status_code, 401)

    def test_a_stale_nonce_is_retried_by_the_client_itself(self):
        program = self.run_program()
        session = requests.Session()
        session.auth = HTTPDigestAuth("", PASSWORD)
        self.assertEqual(session.get(self.url + "/ConnectionTest.html", timeout=10).status_code,
                         200)
        # A new run has a new secret: the nonce the client keeps using is stale now.
        self.assertEqual(program.stop(), 0)
        program.start()
        self.assertTrue(wait_until(lambda: accepts(self.port)))
        answer = session.get(self.url + "/ClientInfo/", timeout=10)
        self.assertEqual(answer.status_code, 200)
        self.assertEqual(len(answer.history), 1)
        self.assertIn('stale="true"', answer.history[0].headers["WWW-Authenticate"])

    def loopback_url(self):
        """The address of the service's loopback instance, once the run has recorded it."""
        settings = os.path.join(self.folder, "quillmark-ferrox.QMS")

        def recorded_port():
            with open(settings, "rb") as f:
                text = f.read().decode("utf-16", "replace")
            for line in text.splitlines():
                if line.startswith("WebInterfaceDynamic.ListeningPortDynamic"):
                    return int(line.split("\t")[1])
            return 0
        self.assertTrue(wait_until(lambda: recorded_port() not in (0, self.port)))
        return f"http://127.0.0.1:{recorded_port()}"

    def test_as_a_service_the_loopback_instance_records_its_port(self):
        program = Program(self.folder, self.port, PASSWORD, service=True)
        self.programs.append(program)
        self.assertIn("Hello.", curl("--digest", "-u", f":{PASSWORD}",
                                     self.loopback_url() + "/ConnectionTest.html"))
        self.assertEqual(program.stop(), 0)

    def test_the_loopback_instance_serves_other_users_only_with_a_password(self):
        if os.geteuid() != 0 or not shutil.which("setpriv"):
            self.skipTest("needs root and setpriv to run a client as the user nobody")
        as_nobody = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]

        def status(url, *arguments, user=()):
            result = subprocess.run([*user, "curl", "-s", "--max-time", "10", "-o", "/dev/null",
                                     "-w", "%{http_code}", *arguments, url],
                                    capture_output=True, text=True, timeout=TIMEOUT)
            return result.stdout
        # The loopback instance has no password of its own: the main interface's guards it,
        # and without one only root (the service's user here) is served.
        for main_password, nobody_without, root_without in [(PASSWORD, "401", "401"),
                                                            (None, "403", "200")]:
            program = Program(self.folder, self.port, main_password, service=True,
                              loopback_password=None)
            self.programs.append(program)
            page = self.loopback_url() + "/ConnectionTest.html"
            self.assertEqual(status(page, user=as_nobody), nobody_without, main_password)
            self.assertEqual(status(page), root_without, main_password)
            if main_password:
                self.assertEqual(status(page, "--digest", "-u", f":{PASSWORD}", user=as_nobody),
                                 "200")
            self.assertEqual(program.stop(), 0)

    def test_without_a_password_only_this_machine_and_the_allowed_names_are_answered(self):
        self.run_program(password=None,
                         extra=["WebInterface.AllowedHostNames\tferrox.lan, Admin.Example."])
        for host, code in [("ferrox.lan", "200"), ("ADMIN.example", "200"),
                           (f"localhost:{self.port}", "200"), ("rebound.example", "421"),
                           ("ferrox.lan.rebound.example", "421")]:
            self.assertEqual(curl("-o", "/dev/null", "-w", "%{http_code}", "-H", f"Host: {host}",
                                  self.url + "/ConnectionTest.html"), code, host)

    def test_loopback_scrapers_read_the_metrics_without_the_password_when_allowed(self):
        echo = EchoServer()
        pfo_port = free_port()
        program = self.run_program(pfo=(pfo_port, echo.port))
        self.assertEqual(curl("-o", "/dev/null", "-w", "%{http_code}", self.url + "/metrics"),
                         "401")
        self.assertEqual(program.stop(), 0)
        self.programs.clear()
        self.run_program(pfo=(pfo_port, echo.port),
                         extra=["WebInterface.LoopbackMetricsWithoutPassword\tYes"])
        try:
            self.assertTrue(wait_until(lambda: accepts(pfo_port)))
            with socket.create_connection(("127.0.0.1", pfo_port)) as session:
                session.sendall(b"ping")
                session.recv(4)
            metrics = curl(self.url + "/metrics")
            self.assertIn("# TYPE ferrox_pfo_sessions_total counter", metrics)
            self.assertRegex(metrics, r'ferrox_pfo_client_bytes_total\{[^}]*local_port="%d"'
                             r'[^}]*\} 4\n' % pfo_port)
            # Only the metrics, and only by this machine's names.
            self.assertEqual(curl("-o", "/dev/null", "-w", "%{http_code}",
                                  self.url + "/ClientInfo/"), "401")
            self.assertEqual(curl("-o", "/dev/null", "-w", "%{http_code}", "-H",
                                  "Host: rebound.example", self.url + "/metrics"), "421")
        finally:
            echo.close()

    def test_the_sixth_connection_from_one_address_is_closed_at_once(self):
        program = self.run_program(password=None)
        held = []
        deadline = time.monotonic() + 10
        while len(held) < 5:
            connection = socket.create_connection(("127.0.0.1", self.port))
            connection.sendall(b"GET /ConnectionTest.html HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                               b"Connection: keep-alive\r\n\r\n")
            connection.settimeout(10)
            answer = connection.recv(4096)
            if not answer and time.monotonic() < deadline:
                # The start-up probe's connection may still hold its place on a slow build.
                connection.close()
                time.sleep(0.1)
                continue
            self.assertIn(b"200 OK", answer)
            held.append(connection)
        sixth = socket.create_connection(("127.0.0.1", self.port))
        sixth.settimeout(2)
        started = time.monotonic()
        self.assertEqual(sixth.recv(4096), b"")
        self.assertLess(time.monotonic() - started, 1)
        # Stopping the program closes the held keep-alive connections and ends it.
        self.assertEqual(program.stop(), 0)
        for connection in held + [sixth]:
            self.assertEqual(connection.recv(4096), b"")
            connection.close()

    def test_the_log_tail_shows_a_session_at_once(self):
        echo = EchoServer()
        pfo_port = free_port()
        self.run_program(pfo=(pfo_port, echo.port))
        stream = subprocess.Popen(["curl", "-s", "-N", "--digest", "-u", f":{PASSWORD}",
                                   self.url + "/LogTail/"], stdout=subprocess.PIPE)
        lines = []
        seen = threading.Event()

        def read():
            for line in stream.stdout:
                lines.append((time.monotonic(), line.decode("utf-8", "replace")))
                if "Session accepted" in lines[-1][1]:
                    seen.set()
        threading.Thread(target=read, daemon=True).start()
        try:
            self.assertTrue(wait_until(lambda: any("MainBodyTD" in l for _, l in lines)))
            self.assertTrue(wait_until(lambda: accepts(pfo_port)))
            seen.clear()
            lines.clear()
            with socket.create_connection(("127.0.0.1", pfo_port)) as session:
                connected = time.monotonic()
                self.assertTrue(seen.wait(5))
                shown = next(t for t, l in lines if "Session accepted" in l)
                session.sendall(b"x")
                session.recv(1)
            delay_ms = (shown - connected) * 1000
            print(f"log tail showed the session after {delay_ms:.1f} ms", file=sys.stderr)
            self.assertLess(delay_ms, 100)
            accepted = next(l for _, l in lines if "Session accepted" in l)
            self.assertIn('<div class="Accept">[', accepted)
        finally:
            stream.kill()
            stream.wait()
            stream.stdout.close()
            echo.close()


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main(verbosity=2)
