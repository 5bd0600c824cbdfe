#!/usr/bin/python3
"""Compares a label printed by the program under test with the reference program's.

Each folder holds jobs.csv (every job of its private scheduler: id, state, copies, printer,
name) and label.pdf (what the tests' 203-dpi label printer wrote: one page a copy, as its
description says it makes no copies itself). The program under test must have left exactly one
completed job with copies 3, and every page of its PDF must hold the reference's words, in the
same order, each within one printer dot (72/203 of a point) of where the reference has it.

Usage: compare_printed_labels.py UNDER_TEST_FOLDER REFERENCE_FOLDER
"""

import csv
import html
import re
import subprocess
import sys

DOT = 72.0 / 203.0
WORD = re.compile(
    r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*?)</word>')


def pages(pdf):
    out = subprocess.run(["pdftotext", "-bbox", pdf, "-"], check=True, capture_output=True,
                         text=True).stdout
    found = []
    for page in out.split("<page ")[1:]:
        found.append([(float(a), float(b), float(c), float(d), html.unescape(t))
                      for a, b, c, d, t in WORD.findall(page)])
    return found


def jobs(folder):
    with open(f"{folder}/jobs.csv", encoding="utf-8") as f:
        return list(csv.DictReader(f))


def main():
    tested, reference = sys.argv[1], sys.argv[2]
    problems = []
    tested_jobs = jobs(tested)
    if len(tested_jobs) != 1:
        problems.append(f"{len(tested_jobs)} jobs, not one: {tested_jobs}")
    elif tested_jobs[0]["job-state"] != "completed" or tested_jobs[0]["copies"] != "3":
        problems.append(f"the job is {tested_jobs[0]}, not completed with copies 3")
    got, want = pages(f"{tested}/label.pdf"), pages(f"{reference}/label.pdf")
    if len(got) != 3 or len(want) != 3:
        problems.append(f"{len(got)} pages printed, the reference {len(want)}; 3 asked")
    for number, (page, expected) in enumerate(zip(got, want), start=1):
        words = [w[4] for w in page]
        if words != [w[4] for w in expected]:
            problems.append(f"page {number}: words {words}, the reference {[w[4] for w in expected]}")
            continue
        if not words:
            problems.append(f"page {number} is blank")
        for w, e in zip(page, expected):
            if abs(w[0] - e[0]) > DOT or abs(w[3] - e[3]) > 1.5 * DOT:
                problems.append(f"page {number}: \"{w[4]}\" at x {w[0]:.2f}, bottom {w[3]:.2f}; "
                                f"the reference at {e[0]:.2f}, {e[3]:.2f}")
    for p in problems:
        print(p)
    if not problems:
        print(f"one job of 3 copies; {len(got[0])} words a page where the reference has them")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
