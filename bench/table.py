#!/usr/bin/env python3
"""Runs the benchmark programs and prints the performance table: each row, its yardstick, the ratio of the two
times measured in the same run, and the target. A time never fails the run; a benchmark that reports an error
(the driver refused its stream) does."""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

PROGRAMS = ["drawing_bench", "codec_bench", "video_bench", "surface_bench"]

# Row, yardstick, benchmark (NAME_Driver against NAME_Yardstick), target ratio.
ROWS = [
    ("full-screen fill", "pixman_fill", "FullScreenFill", 1.2),
    ("8 x 8 fills, for each command", "pixman_fill of 8 x 8", "SmallFills", 4.0),
    ("blit of a cached, decoded 32-bit bitmap", "memcpy of those pixels", "CachedBlit", 1.3),
    ("a scroll", "memmove of those pixels", "Scroll", 1.3),
    ("the slowest of the 256 raster operations", "memcpy", "SlowestRop", 4.0),
    ("decoding codec 1", "zlib inflate, same picture", "RunLength/1", 0.3),
    ("decoding codec 2", "zlib inflate, same picture", "RunLength/2", 0.3),
    ("decoding codec 8", "zlib inflate, same picture", "RunLength/8", 0.3),
    ("a JPEG frame", "libjpeg-turbo alone, same settings", "Jpeg", 1.15),
    ("an H.264 frame", "libavcodec and libyuv alone", "H264", 1.15),
    ("a 64 x 64 change on 3840 x 2160", "the same on 1280 x 720", "SmallChange4k", 1.3),
    ("the same before the screen is ready", "the same on 1280 x 720", "SmallChangeBeforeReady4k", 1.3),
    ("handing a full frame to one reader", "memcpy", "FrameToReader", 1.5),
    ("compressing a capture", "zlib deflate at level 1", "CaptureCompression", 0.3),
]


def run(program, min_time):
    command = [str(program), "--benchmark_format=json"]
    if min_time is not None:
        command.append(f"--benchmark_min_time={min_time}")
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        sys.stderr.write(result.stderr)
        raise SystemExit(f"{program.name} failed")
    return json.loads(result.stdout)["benchmarks"]


# Start to the first frame, headless, on a machine folder that exists: first_frame prints its line when the first
# frame is presented, and the time is taken from just before the process is started to that line.
FIRST_FRAME_RUNS = 10
FIRST_FRAME_TARGET_MS = 100


def first_frame(program, runs):
    with tempfile.TemporaryDirectory(prefix="vdqx-first-frame-") as machine:
        env = dict(os.environ, VDQX_MACHINE=machine)
        times = []
        # The first run makes the machine folder and is not counted.
        for run_index in range(runs + 1):
            started = time.monotonic()
            process = subprocess.Popen([str(program)], stdout=subprocess.PIPE, text=True, env=env)
            line = process.stdout.readline()
            shown = time.monotonic()
            process.communicate()
            if process.returncode != 0 or not line.startswith("first frame"):
                raise SystemExit(f"{program.name} presented no frame")
            if run_index > 0:
                times.append((shown - started) * 1e3)
        return times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin", type=Path, help="the folder of the built benchmark programs")
    parser.add_argument("--min-time", help="seconds each benchmark runs at least (Google Benchmark's default)")
    args = parser.parse_args()

    results = {}
    failed = []
    for name in PROGRAMS:
        program = args.bin / name
        if not program.exists():
            continue
        for bench in run(program, args.min_time):
            if bench.get("error_occurred"):
                failed.append(f"{bench['name']}: {bench.get('error_message', '')}")
                continue
            # A benchmark timed by the wall clock (it runs threads of its own) carries the suffix in its name.
            results[bench["name"].removesuffix("/real_time")] = bench

    print(f"| Row | Yardstick | Driver | Yardstick time | Ratio | Target | Met |")
    print(f"|---|---|---|---|---|---|---|")
    for row, yardstick, key, target in ROWS:
        head, _, arg = key.partition("/")
        suffix = f"/{arg}" if arg else ""
        driver = results.get(f"{head}_Driver{suffix}")
        base = results.get(f"{head}_Yardstick{suffix}")
        if not driver or not base:
            print(f"| {row} | {yardstick} | not measured | | | {target} x | |")
            continue
        ratio = driver["real_time"] / base["real_time"]
        met = "yes" if ratio <= target else "no"
        # A row that also counts allocations tells whether its ratio is met, then how many it made.
        if "allocations_per_command" in driver:
            met = f"ratio {met}; {driver['allocations_per_command']:.3f} allocations a command"
        print(f"| {row} | {yardstick} | {driver['real_time'] / 1e3:.1f} us | {base['real_time'] / 1e3:.1f} us "
              f"| {ratio:.2f} x | {target} x | {met} |")
    program = args.bin / "first_frame"
    if program.exists():
        times = first_frame(program, FIRST_FRAME_RUNS if args.min_time is None else 1)
        median = statistics.median(times)
        met = "yes" if median < FIRST_FRAME_TARGET_MS else "no"
        print(f"\nStart to first frame, headless: median {median:.1f} ms of {len(times)} runs "
              f"(from {min(times):.1f} to {max(times):.1f} ms); target under {FIRST_FRAME_TARGET_MS} ms: {met}")
    if failed:
        print("\n".join(["benchmarks that failed:"] + failed), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
