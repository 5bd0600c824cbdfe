#!/usr/bin/python3
"""Compares a label printed by the program under test with the reference program's.

Each folder holds jobs.csv (every job of its private scheduler: id, state, copies, printer,
name) and label.pdf (what the tests' 203-dpi label printer wrote: one page a copy, as its
description says it makes no copies itself). The program under test must have left exactly one
completed job with copies 3, and every page of its PDF must hold the reference's lines: the same
words, each line starting within one printer dot (72/203 of a point) of where the reference's
starts, on the same baseline, and as wide to within half a dot a letter (GDI rounds every
letter's advance to whole printer dots, the PDF keeps fractions, so later words drift a little).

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


def lines(words):
    """The page's lines, top to bottom: words whose boxes end at the same height."""
    rows = {}
    for w in words:
        rows.setdefault(round(w[3], 1), []).append(w)
    found = []
    for bottom in sorted(rows):
        row = sorted(rows[bottom])
        found.append((" ".join(w[4] for w in row), row[0][0], bottom, row[-1][2] - row[0][0]))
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
        page_lines, expected_lines = lines(page), lines(expected)
        if [l[0] for l in page_lines] != [l[0] for l in expected_lines]:
            problems.append(f"page {number}: lines {[l[0] for l in page_lines]}, "
                            f"the reference {[l[0] for l in expected_lines]}")
            continue
        if not page_lines:
            problems.append(f"page {number} is blank")
        for (text, x, bottom, width), (_, ex, ebottom, ewidth) in zip(page_lines, expected_lines):
            if abs(x - ex) > DOT or abs(bottom - ebottom) > 1.5 * DOT or \
                    abs(width - ewidth) > len(text) * DOT / 2 + DOT:
                problems.append(f"page {number}: \"{text}\" at x {x:.2f}, bottom {bottom:.2f}, "
                                f"{width:.2f} wide; the reference at {ex:.2f}, {ebottom:.2f}, "
                                f"{ewidth:.2f} wide")
    for p in problems:
        print(p)
    if not problems:
        print(f"one job of 3 copies; {len(lines(got[0]))} lines a page where the reference has them")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
