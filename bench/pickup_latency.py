#!/usr/bin/env python3
"""Pickup page update latency: from a store change to the open page, with 400 orders on it.

Starts the kds program on 127.0.0.1 with a fresh data folder (headless, or with its board
drawn on the offscreen platform with --window), POSTs 400 orders, opens the pickup page in
headless Chromium through chromedriver, then makes one change at a time: a new order POSTed
to the intake. For each change it notes
  - server: from the moment before the POST until /state.json first holds the number, read by
    a raw client polling every 10 ms on one kept-alive connection (the store's change, the
    board's coalescing and rebuild of 400+ orders, the snapshot handed to the pickup thread);
  - page: from the same moment until the number entered the page's Preparing list, as the page
    itself noted it (a MutationObserver reading the system clock), so what the page sees,
    its own once-a-second poll included.
Prints each and the medians. Everything is on this machine; every wait is bounded.
"""

import argparse
import http.client
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "browser"))
import tst_pickup_page as page  # noqa: E402  (the browser test's WebDriver and order messages)

BOARD_ORDERS = 400
CHANGE_TIMEOUT_SECS = 10


def state_numbers(connection):
    connection.request("GET", "/state.json")
    response = connection.getresponse()
    return json.loads(response.read() or b"{}").get("preparing", [])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kds", default=os.path.join(os.path.dirname(__file__), "..", "build",
                                                      "src", "kds"))
    parser.add_argument("--changes", type=int, default=21)
    parser.add_argument("--window", action="store_true",
                        help="draw the board (offscreen platform) instead of running headless")
    options = parser.parse_args()
    chromium = shutil.which("chromium")
    chromedriver = shutil.which("chromedriver")
    if not chromium or not chromedriver:
        print("chromium and chromedriver are needed (tools/setup.sh installs them)")
        return 1

    work = tempfile.mkdtemp(prefix="kds-pickup-bench-")
    processes = []
    driver = None
    try:
        environment = dict(os.environ, QT_QPA_PLATFORM="offscreen",
                           KDS_HEADLESS="0" if options.window else "1",
                           QT_LOGGING_RULES="*.debug=false;kds.info=false")
        _, intake_port, pickup_port = page.start_kds(options.kds, work, environment,
                                                     "Pickup bench", processes)
        driver_port = page.free_port()
        page.wait_for("the intake", lambda: page.accepting(intake_port), page.START_SECS)

        for n in range(1, BOARD_ORDERS + 1):
            status, body = page.request(intake_port, "POST", "/",
                                        page.order_message(n, str(1000 + n)))
            assert status == 200, (status, body)
        poll = http.client.HTTPConnection("127.0.0.1", pickup_port, timeout=5)
        page.wait_for("400 orders under Preparing",
                      lambda: len(state_numbers(poll)) >= BOARD_ORDERS, 60)

        chromedriver_process = subprocess.Popen(
            [chromedriver, "--port=%d" % driver_port, "--allowed-ips=127.0.0.1"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(chromedriver_process)
        page.wait_for("chromedriver", lambda: page.accepting(driver_port), page.START_SECS)
        driver = page.WebDriver(driver_port)
        driver.start(chromium, os.path.join(work, "profile"))
        driver.command("POST", "url", {"url": "http://127.0.0.1:%d/" % pickup_port})
        driver.script(page.WATCH_LISTS)
        page.wait_for("400 numbers on the page",
                      lambda: driver.script("return document.querySelectorAll('#preparing li')"
                                            ".length;") >= BOARD_ORDERS, 30)

        spread = random.Random(16)
        server_secs = []
        page_secs = []
        for i in range(options.changes):
            n = BOARD_ORDERS + 1 + i
            number = str(1000 + n)
            # Each change lands at a random moment of the page's once-a-second poll: waiting a
            # fixed time after the page saw the last one would always hit the same moment.
            time.sleep(spread.uniform(0.0, 1.0))
            changed_ms = time.time() * 1000
            status, body = page.request(intake_port, "POST", "/", page.order_message(n, number))
            assert status == 200, (status, body)
            deadline = time.monotonic() + CHANGE_TIMEOUT_SECS
            while number not in state_numbers(poll):
                assert time.monotonic() < deadline, "the state never held " + number
                time.sleep(0.01)
            server_secs.append((time.time() * 1000 - changed_ms) / 1000)
            at = page.wait_for("%s on the page" % number,
                               lambda: page.entered(driver, "preparing", number, changed_ms),
                               CHANGE_TIMEOUT_SECS)
            page_secs.append((at - changed_ms) / 1000)
            print("change %2d: server %.3f s, page %.3f s" % (i + 1, server_secs[-1], page_secs[-1]))
        print("orders on the board: %d to %d" % (BOARD_ORDERS, BOARD_ORDERS + options.changes))
        print("median server %.3f s, page %.3f s (of %d changes; %s)"
              % (statistics.median(server_secs), statistics.median(page_secs), options.changes,
                 "board drawn" if options.window else "headless"))
        return 0
    finally:
        if driver:
            driver.quit()
        for process in reversed(processes):
            page.stop(process)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
