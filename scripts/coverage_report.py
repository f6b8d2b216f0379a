#!/usr/bin/env python3
"""Merges the line counts that the tests of the coverage build left behind and prints, for each folder of the
program (tests, fuzzers and benchmarks left out), its lines, the lines that ran and the share. The file-by-file
report, with every line marked, goes to BUILD/report/index.html."""

import argparse
import json
import subprocess
import sys
from collections import defaultdict
from pathlib import Path

MEASURED_ROOTS = ["src/", "platform/", "apps/", "server/"]


def merge_counts(root: Path, build: Path, jobs: int) -> dict:
    report = build / "report"
    report.mkdir(exist_ok=True)
    summary = build / "coverage-summary.json"
    command = ["gcovr", "--root", str(root), "-j", str(jobs), "--json-summary", str(summary),
               "--html-details", str(report / "index.html")]
    for folder in MEASURED_ROOTS:
        command += ["--filter", str(root / folder)]
    command.append(str(build))
    subprocess.run(command, check=True)
    return json.loads(summary.read_text())


def print_folders(summary: dict) -> None:
    totals = defaultdict(lambda: [0, 0])
    for entry in summary["files"]:
        folder = str(Path(entry["filename"]).parent)
        totals[folder][0] += entry["line_total"]
        totals[folder][1] += entry["line_covered"]
    width = max(len(folder) for folder in totals)
    print(f"{'folder':<{width}}  {'lines':>7}  {'run':>7}  {'share':>6}")
    for folder in sorted(totals):
        lines, run = totals[folder]
        share = 100.0 * run / lines if lines else 100.0
        print(f"{folder:<{width}}  {lines:>7}  {run:>7}  {share:>5.1f}%")
    print(f"{'all':<{width}}  {summary['line_total']:>7}  {summary['line_covered']:>7}  "
          f"{summary['line_percent']:>5.1f}%")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("build", type=Path, help="the coverage build's folder, after its tests have run")
    parser.add_argument("--jobs", type=int, default=3)
    args = parser.parse_args()
    root = Path(__file__).resolve().parent.parent
    if not any(args.build.rglob("*.gcda")):
        print(f"coverage: no counts in {args.build}; run its tests first", file=sys.stderr)
        return 2
    print_folders(merge_counts(root, args.build.resolve(), args.jobs))
    return 0


if __name__ == "__main__":
    sys.exit(main())
