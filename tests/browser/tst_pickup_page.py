#!/usr/bin/env python3
"""The guests' pickup page in a real browser, against the real program.

Starts an X server of its own (Xvfb), the kds program on it with a fresh data folder and free
ports on 127.0.0.1, and headless Chromium through chromedriver (WebDriver over 127.0.0.1).
An order POSTed to the intake must appear under "Preparing" on the open page, stay there while
a cook starts it, and move to "Ready" when the cook finishes it: the cook's two presses of the
bump key reach the program's window through the X server (xdotool), as a bump bar's would.
Each change must be on the page within 2 seconds of the store change: the page notes by the
system clock when a number enters a list, and that is measured from the moment before the
POST or the key press (the store cannot change earlier), so no polling of the test's own
counts. The page is never reloaded. Standard library only; every wait is bounded.
"""

import argparse
import base64
import http.client
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

NUMBER = "4711"
START_SECS = 60
CHANGE_SECS = 15
# The longest a change may take from the store to the open page.
UPDATE_LIMIT_SECS = 2.0
# Notes, in the page, when each number first entered each list (milliseconds since the
# epoch, the clock time.time() reads).
WATCH_LISTS = """
window.kdsEntered = {};
function kdsNote() {
  var now = Date.now();
  ['preparing', 'ready'].forEach(function (id) {
    document.querySelectorAll('#' + id + ' li').forEach(function (li) {
      var key = id + ' ' + li.textContent;
      if (!(key in window.kdsEntered))
        window.kdsEntered[key] = now;
    });
  });
}
new MutationObserver(kdsNote).observe(document.body,
    { childList: true, subtree: true, characterData: true });
kdsNote();
"""


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_for(what, check, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        result = check()
        if result:
            return result
        time.sleep(0.1)
    raise AssertionError("timed out after %ss waiting for %s" % (seconds, what))


def accepting(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.5):
            return True
    except OSError:
        return False


def request(port, method, path, body=None, timeout=10):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        headers = {"Content-Type": "application/json"} if body is not None else {}
        connection.request(method, path, body=body, headers=headers)
        response = connection.getresponse()
        return response.status, response.read()
    finally:
        connection.close()


class WebDriver:
    """The few WebDriver commands the test needs, spoken to chromedriver on 127.0.0.1."""

    def __init__(self, port):
        self.port = port
        self.session = None

    def call(self, method, path, payload=None):
        body = None if payload is None else json.dumps(payload)
        status, data = request(self.port, method, path, body, timeout=60)
        value = json.loads(data or b"{}").get("value")
        if status != 200:
            raise AssertionError("WebDriver %s %s: %s %s" % (method, path, status, value))
        return value

    def start(self, binary, profile):
        args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--user-data-dir=" + profile, "--window-size=1920,1080"]
        # Only root needs it, and only root gets it.
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        value = self.call("POST", "/session", {"capabilities": {"alwaysMatch": {
            "browserName": "chrome",
            "goog:chromeOptions": {"binary": binary, "args": args}}}})
        self.session = value["sessionId"]

    def command(self, method, name, payload=None):
        return self.call(method, "/session/%s/%s" % (self.session, name), payload)

    def script(self, source):
        return self.command("POST", "execute/sync", {"script": source, "args": []})

    def quit(self):
        if self.session:
            try:
                self.call("DELETE", "/session/" + self.session)
            except (AssertionError, OSError):
                pass
            self.session = None


def order_message(n=1, number=None):
    number = NUMBER if number is None else number
    line = {"productHash": "pickup-line-%d" % n, "product_id": 1, "rp_cid": "pickup-rp-1",
            "count": 1, "name": "Secret burger", "position": 1, "cookingTime": 300,
            "isAbort": False, "portionSize": "1", "isSoldByWeight": 0, "cookingType": [],
            "cookingNote": "", "rpmGroups": [], "mainRPMNames": [], "rpmsGroups": [],
            "batch_id": "B1"}
    station = {"receiptId": 90000 + n, "receiptCid": "pickup-receipt-%d" % n, "dailyId": 3,
               "orderNumber": number, "saleType": "Dine in", "tableName": "Hidden table",
               "waiterName": "Hidden waiter", "guestCount": 2, "stationId": 1,
               "stationHash": "pickup-station-%d" % n, "stationName": "Kitchen",
               "terminalName": "POS 1", "comment": "", "list": [line]}
    return json.dumps({"type": "order", "brand": "Test", "senderIp": "127.0.0.1",
                       "payload": [station]})


def lists(driver):
    return driver.script(
        "return [document.getElementById('preparing').innerText,"
        " document.getElementById('ready').innerText,"
        " document.getElementById('preparing-title').innerText,"
        " document.getElementById('ready-title').innerText,"
        " window.kdsNotReloaded === true, document.body.innerText, document.title];")


def numbers(text):
    return text.split()


def entered(driver, list_id, number, since_ms):
    """When the number entered the list after since_ms, by the page's clock, or None."""
    at = driver.script("return window.kdsEntered[%s] || null;" % json.dumps(list_id + " " + number))
    return at if at is not None and at >= since_ms else None


def assert_in_time(driver, list_id, number, changed_ms, what):
    """The number reached the list within the limit of changed_ms (wall clock, ms)."""
    at = wait_for(what, lambda: entered(driver, list_id, number, changed_ms), CHANGE_SECS)
    secs = (at - changed_ms) / 1000.0
    print("%s %.2f s after the change" % (what, secs))
    assert secs <= UPDATE_LIMIT_SECS, "%s took %.2f s, over %.1f s" % (what, secs, UPDATE_LIMIT_SECS)


def page_state(port):
    status, body = request(port, "GET", "/state.json")
    assert status == 200, status
    return json.loads(body)


def post_orders(port, order_numbers, first):
    for n, number in enumerate(order_numbers, start=first):
        status, body = request(port, "POST", "/", order_message(n, number))
        assert status == 200, (status, body)


# What the page shows of one list: its numbers in order, their smallest size as a share of the
# window's height, which of them reach past the window, and its marker.
SHOWN = """
var list = document.getElementById(arguments[0]);
var more = document.getElementById(arguments[0] + '-more');
var out = { numbers: [], smallest: 1, outside: [], more: null, moreCount: null };
list.querySelectorAll('li').forEach(function (li) {
  var r = li.getBoundingClientRect();
  out.numbers.push(li.textContent);
  out.smallest = Math.min(out.smallest,
                          parseFloat(getComputedStyle(li).fontSize) / window.innerHeight);
  if (r.bottom > list.getBoundingClientRect().bottom + 1 || r.bottom > window.innerHeight
      || r.right > window.innerWidth)
    out.outside.push(li.textContent);
});
if (more && !more.hidden) {
  var m = more.getBoundingClientRect();
  out.more = more.textContent;
  out.moreCount = more.dataset.count;
  if (m.bottom > window.innerHeight || m.height === 0)
    out.outside.push('the marker');
}
return out;
"""
# The smallest numbers: capitals of about 4 cm on a 55-inch 1080p screen.
SMALLEST_SHARE = 0.08


def check_list(driver, pickup_port, list_id):
    """Once the page shows the display's current list: it shows the first numbers in the order
    the page puts them (Ready newest first), each whole on the screen and readable, and a
    marker with the count of the rest when there is a rest. Returns the shown and that count."""
    state = page_state(pickup_port)
    wanted = state[list_id][::-1] if list_id == "ready" else state[list_id]

    def settled():
        seen = driver.command("POST", "execute/sync", {"script": SHOWN, "args": [list_id]})
        told = len(seen["numbers"]) + int(seen["moreCount"] or 0)
        return seen if seen["numbers"][:1] == wanted[:1] and told == len(wanted) else None
    seen = wait_for(list_id + " on the page", settled, CHANGE_SECS)
    shown = seen["numbers"]
    assert shown == wanted[:len(shown)], "%s: %s is not the start of %s" % (list_id, shown, wanted)
    assert seen["outside"] == [], "%s: off the screen: %s" % (list_id, seen["outside"])
    assert seen["smallest"] >= SMALLEST_SHARE - 0.001, "%s: numbers at %.3f of the height" % (
        list_id, seen["smallest"])
    left = len(wanted) - len(shown)
    if left == 0:
        assert seen["more"] is None, "%s: a marker with nothing left: %s" % (list_id, seen["more"])
        return shown, left
    text = state.get("moreText") or "+%1"
    assert seen["more"] == text.replace("%1", str(left)), "%s: marker %r for %d more" % (
        list_id, seen["more"], left)
    assert seen["moreCount"] == str(left), seen
    return shown, left


def stop(process, seconds=10):
    if process and process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(seconds)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(seconds)


def start_kds(binary, work, environment, kit_name, processes):
    """The program on a fresh data folder in work and free ports of 127.0.0.1, with no new-order
    notice over the board (the bump key acts on the board at once), added to processes once
    started. Returns it, its intake port and its pickup port once the page listens."""
    data_dir = os.path.join(work, "data")
    os.makedirs(data_dir)
    with open(os.path.join(data_dir, "settings.json"), "w") as settings:
        json.dump({"version": 1, "settings": {"notificationShowType": "off"}}, settings)
    intake_port, pickup_port, terminal_port = (free_port() for _ in range(3))
    environment = dict(environment, XDG_CONFIG_HOME=os.path.join(work, "config"),
                       XDG_RUNTIME_DIR=work)
    kds = subprocess.Popen([binary, "--bind", "127.0.0.1", "--port", str(intake_port),
                            "--pickup-port", str(pickup_port), "--terminal-port", str(terminal_port),
                            "--data-dir", data_dir, "--kit-name", kit_name, "--kit-language", "en",
                            "--no-autostart"],
                           env=environment, stdout=subprocess.DEVNULL,
                           stderr=open(os.path.join(work, "kds.log"), "w"))
    processes.append(kds)
    wait_for("the pickup page to listen", lambda: kds.poll() is None and accepting(pickup_port),
             START_SECS)
    assert kds.poll() is None, "kds ended"
    return kds, intake_port, pickup_port


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kds", required=True)
    parser.add_argument("--screenshot", help="a PNG of the page at its fullest")
    options = parser.parse_args()

    # Installed by tools/setup.sh: missing is a failure, not a reason to skip.
    chromium = shutil.which("chromium")
    chromedriver = shutil.which("chromedriver")
    xvfb = shutil.which("Xvfb")
    xdotool = shutil.which("xdotool")
    for name, path in (("chromium", chromium), ("chromedriver", chromedriver),
                       ("Xvfb", xvfb), ("xdotool", xdotool)):
        if not path:
            print("FAIL: %s is not on PATH; tools/setup.sh installs it" % name)
            return 1

    work = tempfile.mkdtemp(prefix="kds-pickup-page-")
    processes = []
    driver = None
    try:
        # The X server picks a free display itself and writes its number to the pipe.
        read_end, write_end = os.pipe()
        xserver = subprocess.Popen([xvfb, "-displayfd", str(write_end), "-screen", "0",
                                    "1920x1080x24", "-nolisten", "tcp", "-noreset"],
                                   pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        processes.append(xserver)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            display = ":" + pipe.readline().strip()
        assert display != ":", "Xvfb did not report a display"

        environment = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
        environment.pop("KDS_HEADLESS", None)
        kds, intake_port, pickup_port = start_kds(options.kds, work, environment, "Pickup test",
                                                  processes)
        driver_port = free_port()

        chromedriver_process = subprocess.Popen(
            [chromedriver, "--port=%d" % driver_port, "--allowed-ips=127.0.0.1"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(chromedriver_process)
        wait_for("chromedriver", lambda: accepting(driver_port), START_SECS)
        driver = WebDriver(driver_port)
        driver.start(chromium, os.path.join(work, "profile"))
        driver.command("POST", "url", {"url": "http://127.0.0.1:%d/" % pickup_port})
        driver.script("window.kdsNotReloaded = true;")
        driver.script(WATCH_LISTS)
        state = wait_for("the page's titles",
                         lambda: (lambda s: s if s[2] and s[3] else None)(lists(driver)),
                         CHANGE_SECS)
        assert state[2] == "Preparing" and state[3] == "Ready", state
        wait_for("the page's title", lambda: lists(driver)[6] == "Orders", CHANGE_SECS)
        assert numbers(state[0]) == [] and numbers(state[1]) == [], state

        posted_ms = time.time() * 1000
        status, body = request(intake_port, "POST", "/", order_message())
        assert status == 200, (status, body)
        assert_in_time(driver, "preparing", NUMBER, posted_ms, "order under Preparing")
        state = lists(driver)
        assert NUMBER in numbers(state[0]) and numbers(state[1]) == [], state
        for hidden in ("Hidden table", "Hidden waiter", "Secret burger", "Kitchen"):
            assert hidden not in state[5], "the page shows " + hidden

        def bump():
            # The pointer over the full-screen window gives it the keyboard, as no window
            # manager runs here. Returns the moment before the key, by the wall clock.
            subprocess.run([xdotool, "mousemove", "960", "540"], env=environment, check=True)
            pressed_ms = time.time() * 1000
            subprocess.run([xdotool, "key", "Return"], env=environment, check=True)
            return pressed_ms

        # The cook starts the order: still being prepared.
        bump()
        time.sleep(2.5)
        state = lists(driver)
        assert numbers(state[0]) == [NUMBER] and numbers(state[1]) == [], state

        # And finishes it: ready for the guest, on the same page.
        pressed_ms = bump()
        assert_in_time(driver, "ready", NUMBER, pressed_ms, "order under Ready")
        state = lists(driver)
        assert NUMBER in numbers(state[1]) and numbers(state[0]) == [], state
        assert state[4], "the page was reloaded"

        # A rush: 40 orders being prepared, then 80. The numbers get smaller but stay
        # readable; what a list cannot hold is counted by its marker, never cut silently.
        many = [str(500 + n) for n in range(2, 82)]
        post_orders(intake_port, many[:40], 2)
        wait_for("40 numbers under Preparing", lambda: len(page_state(pickup_port)["preparing"]) == 40,
                 CHANGE_SECS)
        check_list(driver, pickup_port, "preparing")
        post_orders(intake_port, many[40:], 42)
        wait_for("80 numbers under Preparing", lambda: len(page_state(pickup_port)["preparing"]) == 80,
                 CHANGE_SECS)
        shown, left = check_list(driver, pickup_port, "preparing")
        assert left > 0, "80 numbers fit: the marker is not tried"
        print("Preparing: %d of 80 numbers shown, the marker counts %d" % (len(shown), left))

        # The cooks finish the first 40 one after another: more than Ready can hold. The
        # latest of them is on the screen, first.
        for _ in range(40):
            bump()
            bump()
            time.sleep(0.05)
        wait_for("41 numbers under Ready", lambda: len(page_state(pickup_port)["ready"]) == 41,
                 CHANGE_SECS)
        latest = page_state(pickup_port)["ready"][-1]
        shown, left = check_list(driver, pickup_port, "ready")
        assert left > 0, "41 numbers fit: the marker is not tried"
        assert shown[0] == latest, "the latest ready %s is not first: %s" % (latest, shown)
        print("Ready: %d of 41 numbers shown, latest %s first, the marker counts %d"
              % (len(shown), latest, left))
        if options.screenshot:
            with open(options.screenshot, "wb") as png:
                png.write(base64.b64decode(driver.command("GET", "screenshot")))
        print("PASS")
        return 0
    finally:
        if driver:
            driver.quit()
        for process in reversed(processes):
            stop(process)
        if os.environ.get("KDS_KEEP_TEST_DIR"):
            print("kept", work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    try:
        sys.exit(main())
    except AssertionError as failure:
        print("FAIL:", failure)
        sys.exit(1)
