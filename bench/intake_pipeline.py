#!/usr/bin/env python3
"""Pipelined GETs in one burst: the program's CPU time, and how long another client waits.

Starts the kds program headless on 127.0.0.1 with a fresh data folder, then for each size
sends that many `GET / HTTP/1.1` requests in one write on one connection, reads every reply,
and 0.2 s after the burst began sends one GET on a fresh connection and times its reply.
Prints, per size, the program's CPU seconds for the burst and the other client's wait.
Everything is on this machine; every wait is bounded.
"""

import argparse
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

REQUEST = b"GET / HTTP/1.1\r\n\r\n"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def burst(port, count, pid):
    client = socket.create_connection(("127.0.0.1", port), timeout=60)
    answered = [0]

    def read_all():
        tail = b""
        try:
            while answered[0] < count:
                data = client.recv(1 << 20)
                if not data:
                    break
                joined = tail + data
                answered[0] += joined.count(b"HTTP/1.1 200")
                tail = joined[-16:]
                answered[0] -= tail.count(b"HTTP/1.1 200")
        except OSError:
            pass
        answered[0] += tail.count(b"HTTP/1.1 200")

    reader = threading.Thread(target=read_all)
    reader.start()
    before = cpu_seconds(pid)
    client.sendall(REQUEST * count)
    time.sleep(0.2)
    started = time.monotonic()
    with socket.create_connection(("127.0.0.1", port), timeout=60) as other:
        other.sendall(REQUEST)
        other.recv(4096)
    waited = time.monotonic() - started
    reader.join(120)
    client.close()
    return cpu_seconds(pid) - before, waited, answered[0]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kds", default=os.path.join(os.path.dirname(__file__), "..", "build",
                                                      "src", "kds"))
    parser.add_argument("sizes", nargs="*", type=int, default=[27777, 55555, 111111, 222222])
    options = parser.parse_args()
    data = tempfile.mkdtemp(prefix="kds-pipeline-")
    port = free_port()
    env = dict(os.environ, KDS_HEADLESS="1", QT_QPA_PLATFORM="offscreen")
    program = subprocess.Popen([options.kds, "--data-dir", data, "--bind", "127.0.0.1",
                                "--port", str(port), "--pickup-port", "0", "--no-autostart",
                                "--kit-name", "Bench", "--kit-language", "en"],
                               env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 10
        while True:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
                break
            except OSError:
                if time.monotonic() > deadline:
                    sys.exit("the program did not start listening")
                time.sleep(0.1)
        for count in options.sizes:
            cpu, waited, answered = burst(port, count, program.pid)
            print(f"{count} pipelined GETs ({count * len(REQUEST) / 1e6:.1f} MB): "
                  f"{answered} answered, program CPU {cpu:.2f} s, "
                  f"another client's GET waited {waited:.2f} s")
    finally:
        program.terminate()
        program.wait(20)
        shutil.rmtree(data, ignore_errors=True)


if __name__ == "__main__":
    main()
