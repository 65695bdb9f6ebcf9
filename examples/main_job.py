"""A small travelling-salesman model built from binary polynomials.

q[i][t] = 1 means that city i is visited at step t. The objective is the tour
length plus penalties that make each city appear once and each step hold one
city. The script prints the model, its size, and the best tour found by enumerating
the valid tours against the model.
"""
import itertools

from morvane import BinarySymbolGenerator, pair_sum, sum_poly

distances = [
    [0, 3, 4, 2],
    [3, 0, 4, 6],
    [4, 4, 0, 5],
    [2, 6, 5, 0],
]
n = len(distances)
gen = BinarySymbolGenerator()
q = [[gen.scalar() for _ in range(n)] for _ in range(n)]

# Tour length: city i at step t followed by city j at step t + 1.
length = sum_poly(
    n,
    lambda t: sum_poly(
        n, lambda i: sum_poly(n, lambda j: distances[i][j] * q[i][t] * q[j][(t + 1) % n])
    ),
)


def one_hot(row):
    # (sum x - 1)^2 on binary variables: zero exactly when one x is 1.
    return (sum_poly(row) - 1) ** 2


weight = max(max(r) for r in distances)
penalty = sum_poly([one_hot(q[i]) for i in range(n)]) + sum_poly(
    [one_hot([q[i][t] for i in range(n)]) for t in range(n)]
)
model = length + weight * penalty

print("objective:", model)

print("terms:", model.count(), "degree:", model.degree())

def energy(tour):
    assignment = [0] * (n * n)
    for t, city in enumerate(tour):
        assignment[city * n + t] = 1
    return model.replace_all(assignment)


best = min(itertools.permutations(range(n)), key=energy)
print("best tour by enumeration:", list(best), "energy", energy(best))
