#!/usr/bin/env python3
"""Conversions a second through the pic2cgm package on 1, 2, 4 and 8
threads at once (and the number of processors), for the portable CGM, the
SVG and the PNG of samples/chart.pic: the conversions release the
interpreter's lock, so that threads convert side by side.

    VENV/bin/python bench/python_threads.py [--seconds S]

Each figure is the best of three rounds in which every thread converts
the picture over and over for S seconds (default 1).
"""

import argparse
import os
import threading
import time
from pathlib import Path

import pic2cgm

SAMPLE = Path(__file__).resolve().parent.parent / "samples" / "chart.pic"


def rate(data, form, threads, seconds):
    """Conversions a second of `threads` threads converting at once."""
    counts = [0] * threads
    start = threading.Barrier(threads + 1)
    stop = threading.Event()

    def work(index):
        start.wait()
        while not stop.is_set():
            pic2cgm.convert(data, form)
            counts[index] += 1

    workers = [threading.Thread(target=work, args=(i,)) for i in range(threads)]
    for w in workers:
        w.start()
    start.wait()
    began = time.perf_counter()
    time.sleep(seconds)
    stop.set()
    for w in workers:
        w.join()
    return sum(counts) / (time.perf_counter() - began)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=float, default=1.0)
    arguments = parser.parse_args()
    data = SAMPLE.read_bytes()
    counts = sorted({1, 2, 4, 8, os.cpu_count() or 1})
    forms = [f for f in ("portable", "svg", "png") if f in pic2cgm.FORMS]
    print(f"{'form':<10}" + "".join(f"{str(n) + ' threads':>14}" for n in counts) + f"{'speed-up':>10}")
    for form in forms:
        rates = [max(rate(data, form, n, arguments.seconds) for _ in range(3)) for n in counts]
        cells = "".join(f"{r:>12.0f}/s" for r in rates)
        print(f"{form:<10}{cells}{rates[-1] / rates[0]:>9.1f}x")


if __name__ == "__main__":
    main()
