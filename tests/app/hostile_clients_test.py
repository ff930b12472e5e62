#!/usr/bin/env python3
"""Hostile clients against the real executable's web interface: thousands of malformed,
truncated, oversized and binary requests, slow clients within the per-address limits, control
bytes and invalid UTF-8 in targets and headers. The program must not crash or hang, must leave
no descriptor or thread behind, and must go on answering every legal request. CI runs this
against the AddressSanitizer build too, whose reports end the program.

  hostile_clients_test.py PROGRAM [--password]
"""

import os
import random
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

LEGAL = (b"GET /ConnectionTest.html HTTP/1.1\r\nHost: 127.0.0.1\r\n"
         b"Connection: keep-alive\r\n\r\n")
WORKERS = 4
REQUESTS_PER_WORKER = 1500
TIME_LIMIT = 120
ANSWER = b"HTTP/1.1 200 OK"  # to a legal request; a 401 challenge when a password is set


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def hostile_requests(rng):
    """One malformed request after another, of every kind, forever."""
    heads = [
        b"get / HTTP/1.1\r\n\r\n",
        b"GET /a\rSet-Cookie: x\r\n\r\n",
        b"GET /%0D%0ALocation:%20http://evil/ HTTP/1.1\r\nConnection: keep-alive\r\n\r\n",
        b"GET /\xff\xfe\xc3(\x00\x01?\xe2\x82 HTTP/1.1\r\nHost: \xc0\xaf\r\n\r\n",
        b"GET /\x00 HTTP/1.1\r\nHost: 127.0.0.1\x00evil\r\n\r\n",
        b"GET",
        b"GET ",
        b"POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n",
        b"POST / HTTP/1.1\r\nContent-Length: 99999999999999\r\n\r\nabc",
        b"POST / HTTP/1.1\r\nContent-Length: 100000\r\n\r\n" + b"x" * 1000,
        b"POST / HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=\r\n"
        b"Content-Length: 20\r\n\r\n--\r\n--\r\n\r\n\r\n--",
        b"GET /" + b"A" * 9000 + b" HTTP/1.1\r\n\r\n",
        b"GET / HTTP/1.1\r\n" + b"X-Big: " + b"y" * 20000 + b"\r\n\r\n",
        b"GET / HTTP/1.1\r\nAuthorization: Digest nonce=\"" + b"Z" * 5000 + b"\r\n\r\n",
        b"GET /ClientInfo/ HTTP/1.1\r\nHost: <script>\"'&\r\nConnection: keep-alive\r\n\r\n",
        b"HEAD /Plus.gif HTTP/1.1\r\n\r\n" * 20,
        b"GET /%%%%%zz%4%C3%C3% HTTP/1.1\r\nUser-Agent: MSIE\r\n\r\n",
        b"\r\n\r\n\r\n\r\n",
        b" \t GET / HTTP/1.1\r\n\r\n",
    ]
    while True:
        kind = rng.randrange(4)
        if kind == 0:
            yield rng.choice(heads)
        elif kind == 1:
            yield bytes(rng.randrange(256) for _ in range(rng.randrange(1, 3000)))
        elif kind == 2:
            head = rng.choice(heads)
            yield head[:rng.randrange(len(head) + 1)]
        else:
            head = bytearray(rng.choice(heads))
            for _ in range(rng.randrange(1, 8)):
                if head:
                    head[rng.randrange(len(head))] = rng.randrange(256)
            yield bytes(head)


def connect(port, source):
    s = socket.socket()
    s.bind((source, 0))
    s.settimeout(10)
    s.connect(("127.0.0.1", port))
    return s


def legal_request(port, source):
    with connect(port, source) as s:
        s.sendall(LEGAL)
        data = b""
        while not data.endswith(b"</html>"):
            chunk = s.recv(4096)
            if not chunk:
                break
            data += chunk
        return data.startswith(ANSWER) and data.endswith(b"</html>")


answered = [0]


def worker(port, number, failures, deadline):
    rng = random.Random(number)
    source = f"127.0.0.{10 + number}"
    requests = hostile_requests(rng)
    for count in range(REQUESTS_PER_WORKER):
        if time.monotonic() > deadline:
            failures.append(f"worker {number}: out of time after {count} requests")
            return
        try:
            with connect(port, source) as s:
                request = next(requests)
                if rng.random() < 0.2:
                    # A reset instead of an orderly close, at once.
                    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                    s.sendall(request)
                    continue
                s.sendall(request)
                s.shutdown(socket.SHUT_WR)
                got = 0
                while chunk := s.recv(65536):
                    got += len(chunk)
                answered[0] += got > 0
        except OSError:
            pass
        # From an address of its own: the hostile one may be at its connection limit.
        if count % 50 == 0 and not legal_request(port, f"127.0.1.{10 + number}"):
            failures.append(f"worker {number}: a legal request went unanswered")


def slow_client(port, failures, deadline):
    """Four connections from one address that trickle a head a byte at a time."""
    connections = [connect(port, "127.0.0.50") for _ in range(4)]
    head = b"GET /ConnectionTest.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
    for byte in head:
        if time.monotonic() > deadline:
            break
        for s in connections:
            s.sendall(bytes([byte]))
        time.sleep(0.05)
    for s in connections:
        data = s.recv(4096)
        if not data.startswith(ANSWER):
            failures.append("a slow client went unanswered")
        s.close()


def descriptors_and_threads(pid):
    return len(os.listdir(f"/proc/{pid}/fd")), len(os.listdir(f"/proc/{pid}/task"))


def main():
    global ANSWER
    program = sys.argv[1]
    with_password = "--password" in sys.argv
    if with_password:
        ANSWER = b"HTTP/1.1 401 Unauthorized"
    folder = tempfile.mkdtemp()
    port = free_port()
    password_hash = "CA86AC08753A9452230E2067D39DF161" if with_password else ""
    with open(os.path.join(folder, "quillmark-ferrox.QMS"), "w") as f:
        f.write(f"ProgramName\tQuillmark Ferrox\nProgramVersion\t2.0\nSettingsVersion\t4.01\n"
                f"WebInterface.Enabled\tYes\nWebInterface.ListeningPort\t{port}\n"
                f"WebInterface.AccessPasswordHash\t{password_hash}\n")
    env = {k: v for k, v in os.environ.items() if k != "NOTIFY_SOCKET"}
    env["FERROX_SYSTEMCTL"] = ""
    output = open(os.path.join(folder, "output.txt"), "wb")
    process = subprocess.Popen([program, "-SettingsFolderPath", folder], stdout=output,
                               stderr=subprocess.STDOUT, env=env)
    failures = []
    try:
        deadline = time.monotonic() + 30
        while True:
            try:
                socket.create_connection(("127.0.0.1", port)).close()
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise RuntimeError("the web interface never listened")
                time.sleep(0.05)
        if not legal_request(port, "127.0.0.1"):
            failures.append("the first legal request went unanswered")
        time.sleep(0.5)
        before = descriptors_and_threads(process.pid)
        deadline = time.monotonic() + TIME_LIMIT
        threads = [threading.Thread(target=worker, args=(port, n, failures, deadline))
                   for n in range(WORKERS)]
        threads.append(threading.Thread(target=slow_client, args=(port, failures, deadline)))
        started = time.monotonic()
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        print(f"{WORKERS * REQUESTS_PER_WORKER} hostile requests in "
              f"{time.monotonic() - started:.1f} s, {answered[0]} answered", file=sys.stderr)
        if process.poll() is not None:
            failures.append(f"the program ended with {process.returncode}")
        else:
            # Drained closes take up to 200 ms; finished threads park for up to 10 s before
            # they end.
            settle = time.monotonic() + 25
            def settled():
                descriptors, threads = descriptors_and_threads(process.pid)
                return descriptors == before[0] and threads <= before[1]
            while not settled() and time.monotonic() < settle:
                time.sleep(0.1)
            after = descriptors_and_threads(process.pid)
            if not settled():
                failures.append(f"descriptors and threads {before} before, {after} after")
            process.send_signal(signal.SIGTERM)
            try:
                code = process.wait(30)
                if code != 0:
                    failures.append(f"the program ended with {code}")
            except subprocess.TimeoutExpired:
                failures.append("the program hung on SIGTERM")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        output.close()
        log = open(os.path.join(folder, "output.txt"), errors="replace").read()
        shutil.rmtree(folder)
    # Undefined behaviour is reported and run through; the report is the failure.
    if "runtime error:" in log or "Sanitizer" in log:
        failures.append("a sanitizer reported")
    if failures:
        print("\n".join(failures[:20]), file=sys.stderr)
        print(log[-4000:], file=sys.stderr)
        print("0 passed, 1 failed")
        return 1
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
