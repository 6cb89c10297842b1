#!/usr/bin/env python3
"""Per-size gap distribution from autobalance_bench's per-instance lines (its stderr), so that a
run stopped part-way still gives figures for the instances it finished.

    autobalance_bench ... 2> gaps.txt; python3 bench/autobalance/gap_summary.py gaps.txt...
"""
import re
import sys
from collections import defaultdict

LINE = re.compile(r"^n(\d+)-(\d+): gap ([0-9.e+-]+), ours ([0-9.e+-]+), reference (\w+) "
                  r"([0-9.e+-]+) bound ([0-9.e+-]+), (\d+) rounds")
ZERO = 1e-9

sizes = defaultdict(list)
for path in sys.argv[1:]:
    for line in open(path):
        m = LINE.match(line)
        if m:
            sizes[int(m[1])].append((float(m[3]), m[5], float(m[4]), float(m[6])))

print("| foods | answered, certified by the reference | reference found a lower point | "
      "certified gap 0 | gap ≤ 0.1 % | gap p50 | gap p95 | gap max |")
print("|---|---|---|---|---|---|---|---|")
for size in sorted(sizes):
    rows = sizes[size]
    gaps = sorted(g for g, *_ in rows)
    n = len(rows)
    pct = lambda q: gaps[min(n - 1, int(q * (n - 1) + 0.5))]
    certified = sum(kind == "optimal" for _, kind, _, _ in rows)
    better = sum(ref < ours * (1 - ZERO) for _, _, ours, ref in rows)
    zero = sum(g <= ZERO for g in gaps)
    small = sum(g <= 1e-3 for g in gaps)
    print(f"| {size} | {n}, {certified} | {better} | {zero} ({100 * zero / n:.0f} %) | "
          f"{small} ({100 * small / n:.0f} %) | {pct(0.5):.2e} | {pct(0.95):.2e} | {gaps[-1]:.2e} |")
