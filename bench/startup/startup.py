#!/usr/bin/env python3
"""What a short pass-through run of duzere-cli is made of: the start-up that any
program linking its libraries pays, duzere-cli's own start-up, and the run on a
few files, beside mutool convert on the same files. Medians of many runs, as
wall and CPU milliseconds, and the ratios between them from the same run.

    bench/startup/startup.py --build build-bench FILE...
"""

import argparse
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time


def Run(command, runs):
    walls, cpus = [], []
    for _ in range(runs):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        started = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        walls.append(time.perf_counter() - started)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpus.append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
    walls.sort()
    cpus.sort()
    return walls[runs // 2] * 1000, cpus[runs // 2] * 1000


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build-bench", help="the build folder of duzere-cli and startup_floor")
    parser.add_argument("--runs", type=int, default=41)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    cli = os.path.join(args.build, "src", "cli", "duzere-cli")
    floor = os.path.join(args.build, "bench", "startup", "startup_floor")
    work = tempfile.mkdtemp(prefix="duzere-startup-")
    try:
        settings = os.path.join(work, "settings.ini")
        open(settings, "w").close()
        out = os.path.join(work, "out.pdf")
        # A fresh output each run: replacing a PDF makes the writer wait for the disk.
        duzere = ["sh", "-c", 'rm -f "$0" && exec "$@"', out, cli, "--settings", settings, "-q", "-f",
                  "--set", "JpgNoRecompression=1", "-o", out, *args.files]
        rows = [("a program linking Qt Core and Gui, libjpeg, zlib, doing nothing", [floor]),
                ("duzere-cli --version", [cli, "--version"]),
                (f"duzere-cli, pass-through of {len(args.files)} files", duzere)]
        if shutil.which("mutool"):
            mutool_out = os.path.join(work, "mutool.pdf")
            rows.append((f"mutool convert, the same {len(args.files)} files",
                         ["sh", "-c", 'rm -f "$0" && exec "$@"', mutool_out, "mutool", "convert", "-o", mutool_out,
                          *args.files]))
        rows.insert(0, ("sh -c true (process start)", ["sh", "-c", "true"]))
        figures = [(label, *Run(command, args.runs)) for label, command in rows]
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"medians of {args.runs} runs")
    print("| run | wall ms | CPU ms |")
    print("|---|---:|---:|")
    for label, wall, cpu in figures:
        print(f"| {label} | {wall:.1f} | {cpu:.1f} |")
    if len(figures) == 5:
        floor_cpu, cli_cpu, mutool_cpu = figures[1][2], figures[3][2], figures[4][2]
        print(f"\nduzere-cli's run less the floor: {cli_cpu - floor_cpu:.1f} ms CPU, "
              f"mutool's whole run: {mutool_cpu:.1f} ms CPU "
              f"(ratio {(cli_cpu - floor_cpu) / mutool_cpu:.2f})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
