#!/usr/bin/env python3
"""Figures of the installer benchmark from the run's time marks.

Each trace file holds lines "<milliseconds> <event>", written by an
installer built with -DTL_RUN_TRACE=ON (see bench/install.sh).
"""
import statistics
import sys

TARGETS = {"extraction": 150.0, "completion": 1350.0, "gauge gap": 100.0}

# The run's steps from the Install button to the completion state, each
# between two marks: what the completion time is made of.
STEPS = [
    ("start", "install-pressed", "run-started", "the page switch and the run's 100 ms timer"),
    ("archive", "run-started", "archive-written", "the private folder and the temporary archive"),
    ("extraction", "extraction-started", "extraction-ended", "decipher, inflate, write, CRC, gauge"),
    ("start menu", "extraction-ended", "start-menu-group", "the group and its three links"),
    ("desktop", "start-menu-group", "desktop-link", "the desktop link"),
    ("rest", "desktop-link", "pause-started", "quick launch link, uninstall entry"),
    ("pause", "pause-started", "pause-ended", "the fixed one-second wait"),
    ("finish", "pause-ended", "completed", "settings file, archive removed, folder icon"),
]


def figures(path):
    marks = []
    with open(path) as f:
        for line in f:
            at, event = line.split(maxsplit=1)
            marks.append((float(at), event.strip()))
    first = {}
    for at, event in marks:
        first.setdefault(event, at)
    for needed in ("install-pressed", "extraction-started", "extraction-ended", "pause-started",
                   "pause-ended", "completed"):
        if needed not in first:
            raise ValueError(f"{path}: no '{needed}' mark (did the run fail?)")
    start, end = first["extraction-started"], first["extraction-ended"]
    # Repaints of the gauge while the extractor works, with the start and the
    # end of the extraction as the outer bounds.
    paints = [start] + [at for at, e in marks if e == "gauge-painted" and start <= at <= end] + [end]
    gap = max(b - a for a, b in zip(paints, paints[1:]))
    steps = {name: first[b] - first[a] for name, a, b, _ in STEPS if a in first and b in first}
    return {
        "steps": steps,
        "extraction": end - start,
        "pause": first["pause-ended"] - first["pause-started"],
        "completion": first["completed"] - first["install-pressed"],
        "gauge gap": gap,
        "repaints": len(paints) - 2,
    }


def main(paths):
    rows = []
    for p in paths:
        try:
            rows.append(figures(p))
        except (OSError, ValueError) as e:
            print(f"skipped: {e}", file=sys.stderr)
    if not rows:
        print("no completed run", file=sys.stderr)
        return 1
    cols = ["extraction", "pause", "completion", "gauge gap", "repaints"]
    print("run  " + "".join(f"{c:>14}" for c in cols) + "   (milliseconds)")
    for i, r in enumerate(rows, 1):
        print(f"{i:<5}" + "".join(f"{r[c]:>14.0f}" for c in cols))
    med = {c: statistics.median(r[c] for r in rows) for c in cols}
    print("median" + "".join(f"{med[c]:>13.0f} " for c in cols))
    print()
    print("Steps from the Install button to the completion state (medians, milliseconds):")
    for name, _, _, what in STEPS:
        values = [r["steps"][name] for r in rows if name in r["steps"]]
        if values:
            print(f"  {name:<11} {statistics.median(values):7.0f}   {what}")
    print()
    print("extraction = from the extractor's start to its end; pause = the fixed one-second")
    print("wait before the finishing steps; completion = from the Install button to the")
    print("completion state; gauge gap = longest time between two repaints of the gauge")
    print("during the extraction.")
    for c, limit in TARGETS.items():
        verdict = "met" if med[c] <= limit else "missed"
        print(f"  {c:<11} median {med[c]:7.0f} ms, target under {limit:.0f} ms: {verdict}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
