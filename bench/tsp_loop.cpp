// The travelling-salesman objective of bench/tsp_array.py built by a plain
// loop: the same quadratic terms inserted into a hash map keyed by packed
// variable pairs. Prints the seconds it took; the Python benchmark runs it as
// the lower bound of its ratios.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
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

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 100;
    // The distances come in on stdin as n*n integers, so both sides build the
    // same model.
    std::vector<double> d(static_cast<std::size_t>(n) * n);
    for (double& v : d)
        if (std::scanf("%lf", &v) != 1) return 2;
    const auto start = std::chrono::steady_clock::now();
    tsl::robin_map<uint64_t, double, PairHash> terms;
    terms.max_load_factor(0.8f);
    for (int t = 0; t < n; ++t) {
        const int next = (t + 1) % n;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                const double c = d[static_cast<std::size_t>(i) * n + j];
                if (std::fabs(c) <= 1e-10) continue;
                uint32_t a = static_cast<uint32_t>(t * n + i), b = static_cast<uint32_t>(next * n + j);
                if (a > b) std::swap(a, b);
                auto [it, inserted] = terms.try_emplace((uint64_t(a) << 32) | b, c);
                if (!inserted) it.value() += c;
            }
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.6f %zu\n", seconds, terms.size());
    return 0;
}
