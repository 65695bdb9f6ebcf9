// The travelling-salesman QUBO built by a plain loop: the objective terms of
// bench/tsp_array.py and, given a weight, the one-hot penalties of every row
// and column, inserted into a hash map keyed by packed variable pairs (a
// linear term is the pair (a, a)). Prints the seconds it took, the number of
// terms and the peak memory in MB; the Python benchmarks run it as the lower
// bound of their ratios.
//
// Usage: tsp_loop n [weight] < distances [k assignments]
// After the n*n distances, stdin may hold k and then k assignments of n*n
// bits; the energy of each is printed on its own line, so the Python side can
// check that it built the same QUBO.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include <tsl/robin_map.h>

namespace {

struct PairHash {
    std::size_t operator()(uint64_t h) const noexcept {
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ULL;
        h ^= h >> 29;
        return static_cast<std::size_t>(h);
    }
};

// Peak resident memory of this process image in MB: the rusage figure would
// also count the Python process this one was forked from.
double PeakMegabytes() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0.0;
    char line[256];
    double kb = 0.0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atof(line + 6);
    std::fclose(f);
    return kb / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 100;
    const double weight = argc > 2 ? std::atof(argv[2]) : 0.0;
    // The distances come in on stdin as n*n integers, so both sides build the
    // same model.
    std::vector<double> d(static_cast<std::size_t>(n) * n);
    for (double& v : d)
        if (std::scanf("%lf", &v) != 1) return 2;
    const auto start = std::chrono::steady_clock::now();
    tsl::robin_map<uint64_t, double, PairHash> terms;
    terms.max_load_factor(0.8f);
    auto add = [&terms](uint32_t a, uint32_t b, double c) {
        if (a > b) std::swap(a, b);
        auto [it, inserted] = terms.try_emplace((uint64_t(a) << 32) | b, c);
        if (!inserted) it.value() += c;
    };
    auto var = [n](int t, int i) { return static_cast<uint32_t>(t * n + i); };
    for (int t = 0; t < n; ++t) {
        const int next = (t + 1) % n;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                const double c = d[static_cast<std::size_t>(i) * n + j];
                if (std::fabs(c) <= 1e-10) continue;
                add(var(t, i), var(next, j), c);
            }
        }
    }
    // (sum of a group - 1)^2 over 0/1 variables: 1 - sum x + 2 sum_{k<l} x_k x_l,
    // for the group of each row t (q[t, :]) and each column i (q[:, i]).
    double constant = 0.0;
    if (weight != 0.0) {
        for (int g = 0; g < n; ++g) {
            constant += 2.0 * weight;
            for (int k = 0; k < n; ++k) {
                add(var(g, k), var(g, k), -weight);
                add(var(k, g), var(k, g), -weight);
                for (int l = k + 1; l < n; ++l) {
                    add(var(g, k), var(g, l), 2.0 * weight);
                    add(var(k, g), var(l, g), 2.0 * weight);
                }
            }
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.6f %zu %.1f\n", seconds, terms.size() + (constant != 0.0 ? 1 : 0),
                PeakMegabytes());
    int k = 0;
    if (std::scanf("%d", &k) != 1) return 0;
    std::vector<int> x(d.size());
    for (int r = 0; r < k; ++r) {
        for (int& v : x)
            if (std::scanf("%d", &v) != 1) return 2;
        double energy = constant;
        for (const auto& [key, c] : terms)
            if (x[key >> 32] && x[key & 0xffffffffu]) energy += c;
        std::printf("%.17g\n", energy);
    }
    return 0;
}
