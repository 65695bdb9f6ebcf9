// Request rendering and reply decoding of the annealing-service client:
// a polynomial and a matrix of about 10^6 quadratic terms rendered as the
// request body, and a reply of 100 solutions over 10^4 variables decoded.
// Prints seconds and MB/s; best of five runs each.
#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

#include "client/kestrany/kestrany_client.hpp"
#include "client/kestrany/kestrany_request.hpp"

using namespace tarvok;
using Clock = std::chrono::steady_clock;

static double Best(const std::function<std::size_t()>& run, std::size_t& bytes) {
    double best = 1e300;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = Clock::now();
        bytes = run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

static void Report(const char* what, double seconds, std::size_t bytes) {
    std::printf("%-44s %8.3f s %10.1f MB %8.0f MB/s\n", what, seconds, bytes / 1e6,
                bytes / 1e6 / seconds);
}

int main() {
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> coef(-10.0, 10.0);

    // ~10^6 quadratic terms over 1415 variables.
    const uint32_t n = 1415;
    Poly<Binary, double> poly;
    QuboMatrix<double> matrix(n);
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = i; j < n; ++j) {
            const double c = coef(rng);
            matrix.at(i, j) = c;
            if (i != j) poly.Accumulate(Binary{i, j}, c);
        }

    std::size_t bytes = 0;
    double s = Best(
        [&] {
            client::utility::json::Object request;
            client::kestrany::AddPolyToJson(request, poly);
            return request.Dump(true).size();
        },
        bytes);
    Report("request body, polynomial (1e6 terms)", s, bytes);
    s = Best(
        [&] {
            client::utility::json::Object request;
            client::kestrany::AddMatrixToJson(request, matrix, -1.5);
            return request.Dump(true).size();
        },
        bytes);
    Report("request body, matrix (parallel rows)", s, bytes);

    // A reply of 100 solutions over 10^4 variables.
    const std::size_t vars = 10000, count = 100;
    std::string reply = "{\"spins\":[";
    for (std::size_t k = 0; k < count; ++k) {
        reply += k ? ",[" : "[";
        for (std::size_t v = 0; v < vars; ++v) {
            if (v) reply += ',';
            reply += (rng() & 1) ? '1' : '0';
        }
        reply += ']';
    }
    reply += "],\"energies\":[";
    for (std::size_t k = 0; k < count; ++k) reply += (k ? "," : "") + std::to_string(-1.5 * k);
    reply += "]}";
    s = Best(
        [&] {
            rapidjson::Document doc;
            doc.Parse(reply.c_str(), reply.size());
            client::ClientResult<client::KestranyClient> r(doc, vars);
            return r.solutions.size() == count ? reply.size() : 0;
        },
        bytes);
    Report("reply: parse and decode 100 x 1e4 spins", s, bytes);
    return 0;
}
