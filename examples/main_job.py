"""A small travelling-salesman model solved end to end.

q[t, i] = 1 means that city i is visited at step t. The objective is the tour
length; `one_hot` constraints make each step hold one city and each city appear
once. A `Solver` sends the model to the annealing service and returns the
feasible solutions, best first.

Here the service is the local stand-in under tests/standins (it solves with a
small simulated annealer on this machine). To use a real service, set
MORVANE_URL and MORVANE_TOKEN: the client then talks to that address instead
and no stand-in is started.
"""
import os
import sys

import numpy as np

from morvane import BinaryPoly, Solver, einsum, gen_symbols
from morvane.client import KestranyClient
from morvane.constraint import one_hot

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "standins"))

distances = np.array([
    [0, 3, 4, 2, 7],
    [3, 0, 4, 6, 3],
    [4, 4, 0, 5, 8],
    [2, 6, 5, 0, 6],
    [7, 3, 8, 6, 0],
])
n = len(distances)
q = gen_symbols(BinaryPoly, n, n)

# Tour length: city i at step t followed by city j at step t + 1.
length = einsum("ti,ij,tj->", q, distances, q.roll(-1, axis=0))
constraints = sum(one_hot(q[t, :]) for t in range(n)) + sum(one_hot(q[:, i]) for i in range(n))
model = length + float(distances.max()) * constraints


def solve(url, token):
    client = KestranyClient()
    client.url = url
    client.token = token
    client.parameters.timeout = 2000
    result = Solver(client).solve(model)
    if len(result) == 0:
        print("no feasible tour found")
        return 1
    best = result[0]
    tour = q.decode(best.values)
    order = [int(np.argmax(tour[t])) for t in range(n)]
    print(f"variables: {model.num_input_vars}, logical: {model.num_logical_vars}")
    print(f"best tour: {order}, length: {best.energy}")
    return 0


if os.environ.get("MORVANE_URL"):
    sys.exit(solve(os.environ["MORVANE_URL"], os.environ.get("MORVANE_TOKEN", "")))

import annealing_service  # noqa: E402

token = "main-job-token"
service = annealing_service.AnnealingServiceProcess(token=token)
try:
    print(f"annealing service stand-in at {service.url}")
    status = solve(service.url, token)
finally:
    service.close()
sys.exit(status)
