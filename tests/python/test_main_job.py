"""The README's main job solves its model end to end through the stand-in."""

import itertools
import os
import re
import subprocess
import sys

import numpy as np

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")


def test_main_job_prints_a_valid_tour():
    env = dict(os.environ)
    env.pop("MORVANE_URL", None)
    done = subprocess.run([sys.executable, os.path.join(ROOT, "examples", "main_job.py")],
                          capture_output=True, text=True, timeout=300, env=env)
    assert done.returncode == 0, done.stderr[-2000:]
    found = re.search(r"best tour: \[([\d, ]+)\], length: ([\d.]+)", done.stdout)
    assert found, done.stdout
    tour = [int(c) for c in found.group(1).split(",")]
    assert sorted(tour) == list(range(5))
    d = np.array([[0, 3, 4, 2, 7], [3, 0, 4, 6, 3], [4, 4, 0, 5, 8], [2, 6, 5, 0, 6],
                  [7, 3, 8, 6, 0]])
    length = sum(d[tour[t], tour[(t + 1) % 5]] for t in range(5))
    assert float(found.group(2)) == length
    best = min(sum(d[p[t], p[(t + 1) % 5]] for t in range(5))
               for p in itertools.permutations(range(5)))
    assert length <= best * 1.5
