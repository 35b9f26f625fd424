#!/usr/bin/env python3
"""Writes a data file with one long recording segment, to look at the plot view with.

MODEL 5: depth and speed once a second; 7: heading, pitch and roll once a second; 3: gamma
ten times a second. Records hold 240 payload bytes back to back, as the instruments write
them; a short segment an hour before comes first, so the long one is segment 2. The file is
FOLDER/1234-MODEL.txt (replaced if it exists); its path is printed.

example: make-sample-data.py ~/Documents/.vesk.data 5 24
"""
import argparse
import base64
import math
import os
import random


def sample(model, i):
    s = i * (0.1 if model == 3 else 1.0)
    if model == 3:
        v = int(800 + 300 * math.sin(s / 1800) + random.gauss(0, 40))
        return max(0, min(v, 65535)).to_bytes(2, "little")
    if model == 5:
        depth = 40 + 35 * math.sin(s / 5400) + 5 * math.sin(s / 300) + random.gauss(0, 0.3)
        raw = int(max(depth, 0) * 100)  # scale 99: raw / 100
        speed = int(120 + 60 * math.sin(s / 900) + random.gauss(0, 5))
        return bytes([99]) + raw.to_bytes(3, "big") + max(speed, 0).to_bytes(2, "big")

    def group(v):
        digits = "%d%05d" % (1 if v < 0 else 0, min(abs(int(round(v * 100))), 99999))
        return bytes.fromhex(digits)

    heading = (180 + 170 * math.sin(s / 7200)) % 360
    pitch = 10 * math.sin(s / 600) + random.gauss(0, 0.5)
    roll = 5 * math.sin(s / 240) + random.gauss(0, 0.5)
    return group(pitch) + group(roll) + group(heading) + b"\0"


def parse_args():
    summary, _, details = __doc__.partition("\n\n")
    parser = argparse.ArgumentParser(
        description=summary, epilog=details, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("folder", metavar="FOLDER", help="the data folder to write into (created when missing)")
    parser.add_argument("model", metavar="MODEL", type=int, choices=(3, 5, 7), help="instrument model: 3, 5 or 7")
    parser.add_argument("hours", metavar="HOURS", type=float, help="length of the long segment in hours")
    parser.add_argument(
        "start",
        metavar="START_MS",
        type=int,
        nargs="?",
        default=1741597200000,  # 2025-03-10 09:00 UTC
        help="start of the long segment, ms since the Unix epoch (default 1741597200000)",
    )
    args = parser.parse_args()
    if args.hours <= 0:
        parser.error("HOURS must be more than 0")
    return args


def main():
    args = parse_args()
    folder, model, hours, start = args.folder, args.model, args.hours, args.start
    size, interval = {3: (2, 100), 5: (6, 1000), 7: (10, 1000)}[model]
    per_record = 240 // size
    random.seed(model)
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "1234-%d.txt" % model)
    with open(path, "w") as f:
        def segment(t0, samples):
            for r in range(0, samples, per_record):
                payload = b"".join(sample(model, r + k) for k in range(per_record))
                f.write("%d %s\n" % (t0 + r * interval, base64.b64encode(payload).decode()))
        segment(start - 3600000, 600 if model != 3 else 6000)
        segment(start, int(hours * 3600000 / interval))
    print(path)


main()
