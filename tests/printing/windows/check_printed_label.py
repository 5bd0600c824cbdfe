#!/usr/bin/python3
"""Checks from the Linux side what a label printed under Wine became in the private scheduler.

The Windows test program wrote the lines it drew to its record (printed_label.txt): the printer's
resolution, the font size, the copies and each line's position in printer dots with its text.
Here they must be found as one completed job with those copies, and as the queue's PDF (the
tests' 203-dpi label printer, whose description says it makes no copies itself, so the scheduler
prints each copy as a page of its own): every page holds the lines, in order, with their text,
each standing where the Linux build's PDF puts it for the same calls (the 2 mm margins of the
printer's description plus the dots), to within one printer dot for the driver's own rounding,
its letters as large as the font size asks.

Usage: check_printed_label.py RECORD JOBS_CSV PDF
Exits 0 when everything matches, 1 with the differences otherwise.
"""

import csv
import html
import re
import subprocess
import sys

# What the Linux build's PDF gives on the tests' label printer: the printable area starts at the
# margins of label-printer-203dpi.ppd (5.67 points, 2 mm) across and down.
MARGIN_MM = 2.0
# Arial's ascent in ems, as both builds size the cell whose top the layouts place: the baseline
# stands this far below the cell's top.
ASCENT_EMS = 0.905273
# The advances of "IMPORTADO" in Arial Bold, in ems; Liberation Sans Bold, which stands in for
# Arial on Linux and under Wine, has the same.
IMPORTADO_EMS = 0.278 + 0.833 + 0.667 + 0.778 + 0.722 + 0.611 + 0.722 + 0.722 + 0.778


def read_record(path):
    record = {"lines": []}
    with open(path, encoding="utf-8") as f:
        for raw in f:
            key, _, rest = raw.rstrip("\n").partition(" ")
            if key == "line":
                x, y, text = rest.split(" ", 2)
                record["lines"].append((int(x), int(y), text))
            else:
                record[key] = [int(v) for v in rest.split()]
    return record


def read_jobs(path):
    with open(path, encoding="utf-8") as f:
        return list(csv.DictReader(f))


def read_pages(pdf):
    """Each page's words as (text, xMin, yMin, xMax, yMax) in points, from pdftotext -bbox."""
    out = subprocess.run(["pdftotext", "-bbox", pdf, "-"], capture_output=True, text=True,
                         check=True).stdout
    pages = []
    for line in out.splitlines():
        if "<page " in line:
            pages.append([])
        m = re.search(r'<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" '
                      r'yMax="([-0-9.]+)">(.*)</word>', line)
        if m and pages:
            pages[-1].append((html.unescape(m.group(5)),) + tuple(float(m.group(i))
                                                                for i in range(1, 5)))
    return pages


def text_lines(words):
    """Words whose boxes start at the same height form a line; lines top to bottom."""
    rows = {}
    for word in words:
        rows.setdefault(round(word[2], 2), []).append(word)
    lines = []
    for top in sorted(rows):
        row = sorted(rows[top], key=lambda w: w[1])
        lines.append((" ".join(w[0] for w in row), row[0]))
    return lines


def render_gray(pdf, dpi):
    """The first page at `dpi`, one pixel per printer dot: (width, height, bytes), 0 is black."""
    data = subprocess.run(["pdftoppm", "-r", str(dpi), "-gray", "-f", "1", "-l", "1", pdf],
                          capture_output=True, check=True).stdout
    magic, size, depth, pixels = data.split(b"\n", 3)
    width, height = map(int, size.split())
    return width, height, pixels


def ink_rows(image, left, right, top, bottom):
    """The rows between top and bottom with ink between the columns left and right."""
    width, height, pixels = image
    rows = []
    for y in range(max(0, top), min(height, bottom)):
        row = pixels[y * width + max(0, left):y * width + min(width, right)]
        if any(p < 128 for p in row):
            rows.append(y)
    return rows


def check(record, jobs, pages, image):
    problems = []
    copies = record["copies"][0]
    dpi_x, dpi_y = record["dpi"]
    em_dots = round(record["points"][0] * dpi_y / 72)
    dot = 72 / dpi_x
    tolerance = dot + 0.01  # one printer dot, and pdftotext's rounding

    if len(jobs) != 1:
        problems.append(f"{len(jobs)} jobs reached the scheduler, not 1: {jobs}")
    for job in jobs:
        if job["job-state"] != "completed":
            problems.append(f"job {job['job-id']} is {job['job-state']}")
        if job["copies"] != str(copies):
            problems.append(f"job {job['job-id']} has copies '{job['copies']}', not {copies}")
        if job["job-name"] != "":
            problems.append(f"job {job['job-id']} is named '{job['job-name']}'")

    # Copies inside the document as well as on the job would print each label more than once.
    if len(pages) != copies:
        problems.append(f"the queue printed {len(pages)} pages, not one for each of {copies} "
                        "copies")
    margin_pt = MARGIN_MM / 25.4 * 72
    expected = record["lines"]
    for number, words in enumerate(pages, 1):
        lines = text_lines(words)
        if [t for t, _ in lines] != [t for _, _, t in expected]:
            problems.append(f"page {number} reads {[t for t, _ in lines]}")
            continue
        for (text, first), (x, _, _) in zip(lines, expected):
            left = margin_pt + x * 72 / dpi_x
            if abs(first[1] - left) > tolerance:
                problems.append(f"page {number}: '{text}' starts at {first[1]:.3f} points, "
                                f"not {left:.3f}")
        first_word = lines[0][1]
        width_ems = (first_word[3] - first_word[1]) / (em_dots * 72 / dpi_x)
        if first_word[0] == "IMPORTADO" and abs(width_ems - IMPORTADO_EMS) > 0.02 * IMPORTADO_EMS:
            problems.append(f"page {number}: 'IMPORTADO' is {width_ems:.3f} ems wide at "
                            f"{em_dots} dots to the em, not {IMPORTADO_EMS:.3f}")

    # Down, where the letters stand: the first word of each line has capitals on the baseline and
    # nothing below it, so its lowest row of ink is the one just above the baseline.
    if pages:
        margin_dots = MARGIN_MM / 25.4 * dpi_y
        for (text, first), (_, y, _) in zip(text_lines(pages[0]), expected):
            baseline = margin_dots + y + ASCENT_EMS * em_dots
            columns = (round(first[1] / 72 * dpi_x) + 1, round(first[3] / 72 * dpi_x) - 1)
            rows = ink_rows(image, *columns, round(baseline - em_dots), round(baseline + 2))
            if not rows:
                problems.append(f"no ink for '{text}' near its baseline {baseline:.2f}")
            elif abs(rows[-1] + 1 - baseline) > 1:
                problems.append(f"'{text}' stands on dot {rows[-1] + 1}, not {baseline:.2f}")
    return problems


def main():
    record = read_record(sys.argv[1])
    jobs = read_jobs(sys.argv[2])
    pages = read_pages(sys.argv[3])
    image = render_gray(sys.argv[3], record["dpi"][1])
    problems = check(record, jobs, pages, image)
    for problem in problems:
        print(f"check_printed_label: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
