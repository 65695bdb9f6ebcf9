// Hot paths of the polynomial core, each beside the same work written
// directly on a hash map keyed by packed index pairs (the lower bound). After
// the run, the ratio of every pair is printed.
#include <benchmark/benchmark.h>
#include <tsl/robin_map.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "array/einsum.hpp"
#include "array/strided_array_impl.hpp"
#include "core/poly.hpp"

using namespace tarvok;

namespace {

constexpr std::size_t kQuadraticTerms = 1'000'000;

// The same (i, j, coefficient) triples for every benchmark: i < j < 2000.
const std::vector<std::pair<std::pair<uint32_t, uint32_t>, double>>& QuadraticTerms() {
    static const auto terms = [] {
        std::vector<std::pair<std::pair<uint32_t, uint32_t>, double>> t;
        t.reserve(kQuadraticTerms);
        std::mt19937_64 rng(12345);
        std::uniform_int_distribution<uint32_t> index(0, 1999);
        std::uniform_real_distribution<double> coef(-1.0, 1.0);
        while (t.size() < kQuadraticTerms) {
            uint32_t i = index(rng), j = index(rng);
            if (i == j) continue;
            if (i > j) std::swap(i, j);
            t.push_back({{i, j}, coef(rng)});
        }
        return t;
    }();
    return terms;
}

uint64_t Pack(uint32_t i, uint32_t j) { return (uint64_t(i) << 32) | j; }

// std::hash of an integer is the identity, which clusters packed pairs under a
// power-of-two mask; the lower bound gets the same finaliser as the monomials.
struct PairHash {
    std::size_t operator()(uint64_t h) const noexcept {
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ULL;
        h ^= h >> 29;
        return static_cast<std::size_t>(h);
    }
};
using Baseline = tsl::robin_map<uint64_t, double, PairHash>;

void BM_AccumulateQuadratic(benchmark::State& state) {
    const auto& terms = QuadraticTerms();
    for (auto _ : state) {
        BinaryPoly p;
        for (const auto& [ij, c] : terms) p.Accumulate(Binary{ij.first, ij.second}, c);
        benchmark::DoNotOptimize(p.size());
    }
    state.SetItemsProcessed(state.iterations() * terms.size());
}
BENCHMARK(BM_AccumulateQuadratic)->Unit(benchmark::kMillisecond);

void BM_AccumulateQuadratic_Baseline(benchmark::State& state) {
    const auto& terms = QuadraticTerms();
    for (auto _ : state) {
        Baseline map;
        map.max_load_factor(0.8f);
        for (const auto& [ij, c] : terms) {
            auto [it, inserted] = map.try_emplace(Pack(ij.first, ij.second), c);
            if (!inserted) {
                const double s = it->second + c;
                if (std::fabs(s) <= 1e-10) {
                    map.erase(it);
                } else {
                    it.value() = s;
                }
            }
        }
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * terms.size());
}
BENCHMARK(BM_AccumulateQuadratic_Baseline)->Unit(benchmark::kMillisecond);

void BM_EvaluateQuadratic(benchmark::State& state) {
    BinaryPoly p;
    for (const auto& [ij, c] : QuadraticTerms()) p.Accumulate(Binary{ij.first, ij.second}, c);
    std::vector<int> values(2000);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int>(i % 2);
    for (auto _ : state) benchmark::DoNotOptimize(p.Evaluate(values));
    state.SetItemsProcessed(state.iterations() * p.size());
}
BENCHMARK(BM_EvaluateQuadratic)->Unit(benchmark::kMillisecond);

void BM_EvaluateQuadratic_Baseline(benchmark::State& state) {
    Baseline map;
    map.max_load_factor(0.8f);
    for (const auto& [ij, c] : QuadraticTerms()) map[Pack(ij.first, ij.second)] += c;
    std::vector<int> values(2000);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int>(i % 2);
    for (auto _ : state) {
        double sum = 0;
        for (const auto& [key, c] : map) {
            const uint32_t i = static_cast<uint32_t>(key >> 32), j = static_cast<uint32_t>(key);
            if (i >= values.size() || j >= values.size())
                throw std::out_of_range("list size is too small");
            sum += c * values[i] * values[j];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * map.size());
}
BENCHMARK(BM_EvaluateQuadratic_Baseline)->Unit(benchmark::kMillisecond);

// Two polynomials of 10^3 terms each (linear and quadratic terms mixed).
std::pair<BinaryPoly, BinaryPoly> ProductOperands() {
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<uint32_t> index(0, 499);
    std::uniform_real_distribution<double> coef(-1.0, 1.0);
    auto make = [&] {
        BinaryPoly p;
        while (p.size() < 1000) {
            if (rng() % 2) {
                p.Accumulate(Binary{index(rng)}, coef(rng));
            } else {
                p.Accumulate(Binary{index(rng), index(rng)}, coef(rng));
            }
        }
        return p;
    };
    BinaryPoly a = make();
    BinaryPoly b = make();
    return {a, b};
}

void BM_Product1000x1000(benchmark::State& state) {
    const auto [a, b] = ProductOperands();
    for (auto _ : state) {
        BinaryPoly r = a * b;
        benchmark::DoNotOptimize(r.size());
    }
    state.SetItemsProcessed(state.iterations() * a.size() * b.size());
}
BENCHMARK(BM_Product1000x1000)->Unit(benchmark::kMillisecond);

void BM_ToIsingCubic(benchmark::State& state) {
    std::mt19937_64 rng(99);
    std::uniform_int_distribution<uint32_t> index(0, 9999);
    BinaryPoly p;
    while (p.size() < 100'000) p.Accumulate(Binary{index(rng), index(rng), index(rng)}, 1.0);
    for (auto _ : state) {
        IsingPoly r = p.ToIsing(true);
        benchmark::DoNotOptimize(r.size());
    }
    state.SetItemsProcessed(state.iterations() * p.size());
}
BENCHMARK(BM_ToIsingCubic)->Unit(benchmark::kMillisecond);

// The travelling-salesman objective for 100 cities through einsum
// "ij,ti,tj->" (distances, variables, variables one step later).
constexpr int kCities = 100;

std::vector<double> Distances() {
    std::mt19937_64 rng(5);
    std::uniform_int_distribution<int> dist(1, 99);
    std::vector<double> d(kCities * kCities);
    for (int i = 0; i < kCities; ++i)
        for (int j = 0; j < kCities; ++j) d[i * kCities + j] = i == j ? 0 : dist(rng);
    return d;
}

void BM_EinsumTsp(benchmark::State& state) {
    const std::vector<double> d = Distances();
    std::vector<BinaryPoly> dist, vars, next;
    for (double v : d) dist.push_back(BinaryPoly(v));
    for (int t = 0; t < kCities; ++t)
        for (int i = 0; i < kCities; ++i) {
            vars.push_back(BinaryPoly().AddTerm(Binary::Single(uint32_t(t * kCities + i))));
            next.push_back(BinaryPoly().AddTerm(Binary::Single(uint32_t(((t + 1) % kCities) * kCities + i))));
        }
    const ArrayShape shape{kCities, kCities};
    const StridedArray<BinaryPoly> a(shape, std::move(dist)), q(shape, std::move(vars)), qn(shape, std::move(next));
    for (auto _ : state) {
        auto r = Einsum<BinaryPoly>("ij,ti,tj->", {&a, &q, &qn});
        benchmark::DoNotOptimize(r.size());
    }
}
BENCHMARK(BM_EinsumTsp)->Unit(benchmark::kMillisecond);

void BM_EinsumTsp_Baseline(benchmark::State& state) {
    const std::vector<double> d = Distances();
    for (auto _ : state) {
        Baseline terms;
        terms.max_load_factor(0.8f);
        for (int t = 0; t < kCities; ++t) {
            const int nt = (t + 1) % kCities;
            for (int i = 0; i < kCities; ++i)
                for (int j = 0; j < kCities; ++j) {
                    const double c = d[i * kCities + j];
                    if (std::fabs(c) <= 1e-10) continue;
                    uint32_t x = uint32_t(t * kCities + i), y = uint32_t(nt * kCities + j);
                    if (x > y) std::swap(x, y);
                    auto [it, inserted] = terms.try_emplace(Pack(x, y), c);
                    if (!inserted) it.value() += c;
                }
        }
        benchmark::DoNotOptimize(terms.size());
    }
}
BENCHMARK(BM_EinsumTsp_Baseline)->Unit(benchmark::kMillisecond);

// Records the real time of every run so that pairs can be compared.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        std::printf("\nratio to the hand-written hash-map loop (target: at most 3x)\n");
        for (const auto& [name, time] : times_) {
            const std::string baseline = name + "_Baseline";
            auto it = times_.find(baseline);
            if (it == times_.end() || it->second <= 0) continue;
            std::printf("  %-28s %6.2fx\n", name.c_str(), time / it->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
