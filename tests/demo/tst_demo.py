#!/usr/bin/env python3
"""Runs tools/demo.sh --no-window as a newcomer would and reads what it says: the guests'
pickup page it names answers on this machine, titles its lists in the demo's language and
shows every order number once; Ctrl+C ends the demo and takes its data folder away."""
import argparse
import json
import os
import re
import signal
import subprocess
import sys
import time
import urllib.request
from pathlib import Path

START_SECONDS = 60
ORDERS_SECONDS = 60


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--demo", required=True)
    parser.add_argument("--build", required=True)
    args = parser.parse_args()

    environment = {k: v for k, v in os.environ.items() if not k.startswith("KDS_")}
    environment["KDS_BUILD_DIR"] = args.build
    demo = subprocess.Popen([args.demo, "--no-window", "--every", "1", "--minutes", "1"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            env=environment, start_new_session=True)
    said = []
    problems = []
    try:
        page = data_folder = None
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline and demo.poll() is None:
            line = demo.stdout.readline()
            said.append(line)
            if match := re.search(r"data folder (\S+)\)", line):
                data_folder = Path(match.group(1))
            if match := re.search(r"pickup page: (http://127\.0\.0\.1:\d+/)", line):
                page = match.group(1)
            if "Orders arrive" in line:
                break
        if page is None:
            problems.append("the demo named no pickup page on 127.0.0.1")
        else:
            state = {}
            deadline = time.monotonic() + ORDERS_SECONDS
            while time.monotonic() < deadline:
                with urllib.request.urlopen(page + "state.json", timeout=5) as answer:
                    state = json.load(answer)
                if len(state.get("preparing", [])) + len(state.get("ready", [])) >= 5:
                    break
                time.sleep(0.5)
            numbers = state.get("preparing", []) + state.get("ready", [])
            if len(numbers) < 5:
                problems.append(f"fewer than 5 orders on the pickup page: {state}")
            if len(set(numbers)) != len(numbers):
                problems.append(f"an order number shown twice: {numbers}")
            if state.get("preparingTitle") != "Preparing" or state.get("readyTitle") != "Ready":
                problems.append(f"list titles not in English: {state}")
        if any("Close the display's window" in line for line in said):
            problems.append("a demo without a window tells to close its window")
        os.killpg(demo.pid, signal.SIGINT)
        rest, _ = demo.communicate(timeout=30)
        said.append(rest)
        if data_folder is None or data_folder.exists():
            problems.append(f"the data folder {data_folder} was not removed")
    finally:
        if demo.poll() is None:
            os.killpg(demo.pid, signal.SIGKILL)
            demo.wait()
    for problem in problems:
        print(problem)
    if problems:
        print("---- the demo said:\n" + "".join(said))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
