#!/usr/bin/env python3
"""A burst of accepted orders onto the board: how long after the last acknowledgement the
board holds them all.

Starts the kds program on 127.0.0.1 with a fresh data folder, its board drawn on the offscreen
platform (--headless for none), sends ORDERS "order" messages over CONNECTIONS kept-alive
connections as fast as they are answered, and notes the moment of the last success reply.
From then it reads /state.json of the pickup page every 50 ms, which the board's store fills
once it has merged an order, until every number is under Preparing. Prints the burst's time,
the wait after the last acknowledgement and the program's CPU time. Every wait is bounded.
"""

import argparse
import http.client
import json
import os
import shutil
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "browser"))
import tst_pickup_page as page  # noqa: E402  (the program's start and the order messages)

SHOW_LIMIT_SECS = 300


def post_range(port, numbers, failures):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    try:
        for n in numbers:
            connection.request("POST", "/", body=page.order_message(n, str(100000 + n)),
                               headers={"Content-Type": "application/json"})
            response = connection.getresponse()
            body = response.read()
            if response.status != 200 or b'"success"' not in body.replace(b" ", b""):
                failures.append((n, response.status, body[:200]))
    finally:
        connection.close()


def preparing_count(connection):
    connection.request("GET", "/state.json")
    response = connection.getresponse()
    return len(json.loads(response.read() or b"{}").get("preparing", []))


def cpu_secs(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kds", default=os.path.join(os.path.dirname(__file__), "..", "build",
                                                      "src", "kds"))
    parser.add_argument("--orders", type=int, default=10000)
    parser.add_argument("--connections", type=int, default=8)
    parser.add_argument("--headless", action="store_true")
    options = parser.parse_args()

    work = tempfile.mkdtemp(prefix="kds-burst-bench-")
    processes = []
    try:
        environment = dict(os.environ, QT_QPA_PLATFORM="offscreen",
                           KDS_HEADLESS="1" if options.headless else "0",
                           QT_LOGGING_RULES="*.debug=false;kds.info=false")
        kds, intake_port, pickup_port = page.start_kds(options.kds, work, environment,
                                                       "Bench", processes)
        page.wait_for("the intake", lambda: page.accepting(intake_port), page.START_SECS)
        cpu_before = cpu_secs(kds.pid)

        failures = []
        threads = [threading.Thread(target=post_range,
                                    args=(intake_port,
                                          range(1 + c, options.orders + 1, options.connections),
                                          failures))
                   for c in range(options.connections)]
        started = time.monotonic()
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        acknowledged = time.monotonic()
        if failures:
            print("%d orders not acknowledged, first: %r" % (len(failures), failures[0]))
            return 1

        poll = http.client.HTTPConnection("127.0.0.1", pickup_port, timeout=30)
        shown = preparing_count(poll)
        while shown < options.orders:
            if time.monotonic() - acknowledged > SHOW_LIMIT_SECS:
                print("after %d s only %d of %d orders shown" % (SHOW_LIMIT_SECS, shown,
                                                                 options.orders))
                return 1
            time.sleep(0.05)
            shown = preparing_count(poll)
        on_board = time.monotonic()
        print("%d orders acknowledged in %.2f s over %d connections; all on the board %.2f s "
              "after the last acknowledgement; program CPU %.1f s (%s)"
              % (options.orders, acknowledged - started, options.connections,
                 on_board - acknowledged, cpu_secs(kds.pid) - cpu_before,
                 "headless" if options.headless else "board drawn"))
        return 0
    finally:
        for process in reversed(processes):
            page.stop(process)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
