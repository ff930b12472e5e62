#!/usr/bin/env python3
"""Named attacks on the real executable's web interface, each with the answer it must get:
requests smuggled behind ambiguous body framing, unknown HTTP versions, log lines forged or
template codes expanded from a request, the memory one stalled log tail can hold, and idle
connections that hold every admission place.

  hostile_web_classes_test.py PROGRAM
"""

import os
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time

REQUEST_TIME_LIMIT = 10  # seconds, the program's own
HIDDEN = b"GET /ConnectionTest.html?hidden HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
TEST_PAGE = b"Hello. This is a connection test."
LONG_TARGET_REQUESTS = 10000
LONG_TARGET = 7800
MAX_STALLED_TAIL_GROWTH_MB = 90  # a backlog holds 32 MiB; unbounded, this run took 180


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Program:
    def __init__(self, executable, extra_settings=""):
        self.folder = tempfile.mkdtemp()
        self.port = free_port()
        with open(os.path.join(self.folder, "quillmark-ferrox.QMS"), "w") as f:
            f.write("ProgramName\tQuillmark Ferrox\nProgramVersion\t2.0\nSettingsVersion\t4.01\n"
                    f"WebInterface.Enabled\tYes\nWebInterface.ListeningPort\t{self.port}\n"
                    + extra_settings)
        env = {k: v for k, v in os.environ.items() if k != "NOTIFY_SOCKET"}
        env["FERROX_SYSTEMCTL"] = ""
        self.output = open(os.path.join(self.folder, "output.txt"), "wb")
        self.process = subprocess.Popen([executable, "-SettingsFolderPath", self.folder],
                                        stdout=self.output, stderr=subprocess.STDOUT, env=env)
        deadline = time.monotonic() + 30
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port)).close()
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise RuntimeError("the web interface never listened")
                time.sleep(0.05)

    def resident_kb(self):
        with open(f"/proc/{self.process.pid}/status") as f:
            return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))

    def stop(self, failures):
        if self.process.poll() is not None:
            failures.append(f"the program ended with {self.process.returncode}")
        else:
            self.process.terminate()
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                failures.append("the program hung on SIGTERM")
                self.process.kill()
                self.process.wait()
        self.output.close()
        log = open(os.path.join(self.folder, "output.txt"), errors="replace").read()
        if "runtime error:" in log or "Sanitizer" in log:
            failures.append("a sanitizer reported:\n" + log[-4000:])
        shutil.rmtree(self.folder)


def connect(port, source="127.0.0.1", timeout=5):
    s = socket.socket()
    s.bind((source, 0))
    s.settimeout(timeout)
    s.connect(("127.0.0.1", port))
    return s


def exchange(port, request, source="127.0.0.1", timeout=5):
    """Everything the server sends until it closes (or the timeout passes)."""
    with connect(port, source, timeout) as s:
        s.sendall(request)
        data = b""
        try:
            while chunk := s.recv(65536):
                data += chunk
        except (socket.timeout, ConnectionResetError):
            pass
        return data


def statuses(data):
    return re.findall(rb"^HTTP/1\.1 (\d{3})", data, re.M)


def smuggling(port, failures):
    length = str(len(HIDDEN)).encode()
    attacks = {
        "two lengths": b"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n"
                       b"Content-Length: 0\r\nContent-Length: " + length + b"\r\n\r\n" + HIDDEN,
        "chunked with a length": b"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n"
                                 b"Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n"
                                 b"0\r\n\r\n" + HIDDEN,
        "chunked alone": b"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n"
                         b"Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + HIDDEN,
        "a blank before the colon": b"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                    b"Connection: keep-alive\r\nContent-Length : " + length +
                                    b"\r\nContent-Length: 0\r\n\r\n" + HIDDEN,
        "a body on a GET": b"GET /ConnectionTest.html HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                           b"Connection: keep-alive\r\nContent-Length: " + length + b"\r\n\r\n"
                           + HIDDEN,
    }
    for name, attack in attacks.items():
        answers = statuses(exchange(port, attack))
        if len(answers) != 1:
            failures.append(f"smuggling, {name}: {len(answers)} answers, the hidden request "
                            "was served")
        elif name != "a body on a GET" and answers[0] not in (b"400", b"501"):
            failures.append(f"smuggling, {name}: answered {answers[0].decode()}")


def versions(port, failures):
    expected = {b"HTTP/1.1": b"200", b"HTTP/1.0": b"200", b"HTTP/9.9": b"505",
                b"HTTP/2.0": b"505", b"HTTX/1.1": b"400", b"http/1.1": b"400",
                b"HTTP/1.1 extra": b"400", b"": b"400"}
    for version, status in expected.items():
        line = b"GET /ConnectionTest.html" + (b" " + version if version else b"")
        answers = statuses(exchange(port, line + b"\r\nHost: 127.0.0.1\r\n\r\n"))
        if answers != [status]:
            failures.append(f"version {version!r}: answered {answers}, not {status.decode()}")


def log_injection(program, log_path, failures):
    exchange(program.port, b"QXLOG\r\nForged|HTTP|1|1|6.6.6.6\r\n\r\n")
    exchange(program.port, b"GET /qxlogcode#CIP#P#TCD HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
    deadline = time.monotonic() + 10
    text = ""
    while "qxlogcode" not in text and time.monotonic() < deadline:
        time.sleep(0.2)
        if os.path.exists(log_path):
            text = open(log_path, "rb").read().decode("utf-16-le", errors="replace")
    lines = re.split(r"\r\n|\r|\n", text)
    if not any("qxlogcode" in line for line in lines):
        failures.append("log injection: the request never reached the log file")
    if any(line.startswith("Forged") for line in lines):
        failures.append("log injection: a forged line was written")
    if not any("/qxlogcode#CIP#P#TCD" in line for line in lines):
        failures.append("log injection: codes in a target were expanded:\n" + text[-2000:])
    if not any("QXLOG\\x0D\\x0AForged" in line for line in lines):
        failures.append("log injection: the method's line break was not shown escaped")


def stalled_tail_memory(program, failures, sanitized):
    tail = connect(program.port)
    tail.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    tail.sendall(b"GET /LogTail/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
    time.sleep(0.5)
    before = program.resident_kb()
    target = b"/" + b"a" * LONG_TARGET
    request = b"GET " + target + b" HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n"
    sent = 0
    deadline = time.monotonic() + 120
    while sent < LONG_TARGET_REQUESTS and time.monotonic() < deadline:
        with connect(program.port) as s:
            reader = s.makefile("rb")
            for _ in range(100):
                s.sendall(request)
                head = b""
                while not head.endswith(b"\r\n\r\n"):
                    head += reader.readline()
                length = int(re.search(rb"Content-Length: (\d+)", head).group(1))
                reader.read(length)
                sent += 1
    time.sleep(1)
    growth_mb = (program.resident_kb() - before) / 1024
    print(f"stalled log tail: +{growth_mb:.1f} MB resident after {sent} requests with "
          f"{LONG_TARGET}-byte targets", file=sys.stderr)
    tail.close()
    if sent < LONG_TARGET_REQUESTS:
        failures.append(f"stalled log tail: only {sent} requests answered in time")
    if not sanitized and growth_mb > MAX_STALLED_TAIL_GROWTH_MB:
        failures.append(f"stalled log tail: +{growth_mb:.1f} MB resident")


def closed_by_server(s):
    if not select.select([s], [], [], 0)[0]:
        return False
    try:
        return s.recv(1, socket.MSG_PEEK) == b""
    except ConnectionResetError:
        return True


def idle_connections(port, failures):
    idle = [connect(port, f"127.0.0.{2 + n}") for n in range(10)]
    started = time.monotonic()
    # A connection that came before (the readiness probe) may hold its place a moment longer on
    # a loaded machine and leave one idle address refused: connect that one again.
    while time.monotonic() - started < REQUEST_TIME_LIMIT / 2:
        time.sleep(0.3)
        refused = [n for n, s in enumerate(idle) if closed_by_server(s)]
        if not refused:
            break
        for n in refused:
            idle[n].close()
            idle[n] = connect(port, f"127.0.0.{2 + n}")
    # The server admits them in its own time (slower on a loaded machine): until it has, an
    # eleventh address may still get in.
    while statuses(exchange(port, HIDDEN, "127.0.0.1", timeout=2)):
        if time.monotonic() - started > REQUEST_TIME_LIMIT / 2:
            failures.append("idle connections: an eleventh address was admitted all along")
            return
        time.sleep(0.1)
    admitted_after = None
    while time.monotonic() - started < REQUEST_TIME_LIMIT + 10:
        if TEST_PAGE in exchange(port, HIDDEN, "127.0.0.1", timeout=2):
            admitted_after = time.monotonic() - started
            break
        time.sleep(0.5)
    if admitted_after is None:
        failures.append("idle connections: the administrator stayed locked out")
    else:
        print(f"idle connections: the administrator got in after {admitted_after:.1f} s",
              file=sys.stderr)
    for s in idle:
        s.settimeout(1)
        try:
            if s.recv(1) != b"":
                failures.append("idle connections: an idle connection got an answer")
        except (socket.timeout, ConnectionResetError):
            failures.append("idle connections: an idle connection stayed open")
        s.close()


def main():
    executable = sys.argv[1]
    # The sanitizer keeps freed memory aside, so resident memory says nothing there.
    sanitized = b"__asan_" in open(executable, "rb").read()
    failures = []

    log_folder = tempfile.mkdtemp()
    log_path = os.path.join(log_folder, "connections.log")
    logged = Program(executable, f"AutoLog.Enabled\tYes\nAutoLog.FilePath\t{log_path}\n"
                                 "AutoLog.UpdateInterval\t1\n")
    try:
        smuggling(logged.port, failures)
        versions(logged.port, failures)
        log_injection(logged, log_path, failures)
    finally:
        logged.stop(failures)
        shutil.rmtree(log_folder)

    plain = Program(executable)
    try:
        # First: a log tail's connection may outlive its browser for a while and keep an
        # address admitted.
        idle_connections(plain.port, failures)
        stalled_tail_memory(plain, failures, sanitized)
    finally:
        plain.stop(failures)

    if failures:
        print("\n".join(failures[:20]), file=sys.stderr)
        print("0 passed, 1 failed")
        return 1
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
