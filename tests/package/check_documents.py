#!/usr/bin/env python3
"""Installs the build tree into a scratch prefix, as the package does, and checks that the
installed documentation stands on its own: a copyright file, and every relative link of the
README pointing at a file that is installed too."""
import re
import subprocess
import sys
import tempfile
from pathlib import Path


def main() -> int:
    build, docdir = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as prefix:
        subprocess.run(["cmake", "--install", build, "--prefix", prefix],
                       check=True, stdout=subprocess.DEVNULL)
        docs = Path(prefix) / docdir
        problems = []
        copyright_file = docs / "copyright"
        if not copyright_file.is_file():
            problems.append(f"no {docdir}/copyright")
        elif not copyright_file.read_text().startswith("Format: "):
            problems.append("copyright is not in the machine-readable format")
        readme = (docs / "README.md").read_text()
        links = re.findall(r"\]\(([^)#\s]+)", readme)
        relative = [link for link in links if "://" not in link and not link.startswith("mailto:")]
        if not relative:
            problems.append("the README links no file: the check would prove nothing")
        for link in relative:
            if not (docs / link).exists():
                problems.append(f"README links {link}, which is not installed")
        for problem in problems:
            print(problem)
        return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
