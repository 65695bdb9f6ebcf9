#include "client/warning.hpp"

#include <iostream>

namespace tarvok::client {

namespace {

void StderrSink(WarningKind kind, const std::string& message) {
    std::cerr << (kind == WarningKind::Deprecation ? "DeprecationWarning: " : "RuntimeWarning: ")
              << message << '\n';
}

WarningSink g_sink = &StderrSink;
thread_local std::vector<PendingWarning>* t_deferred = nullptr;

}  // namespace

WarningSink SetWarningSink(WarningSink sink) noexcept {
    WarningSink previous = g_sink;
    g_sink = sink != nullptr ? sink : &StderrSink;
    return previous;
}

void Warn(WarningKind kind, const std::string& message) {
    if (t_deferred != nullptr) {
        t_deferred->push_back(PendingWarning{kind, message});
        return;
    }
    g_sink(kind, message);
}

DeferWarnings::DeferWarnings(std::vector<PendingWarning>& into) noexcept : previous_(t_deferred) {
    t_deferred = &into;
}

DeferWarnings::~DeferWarnings() { t_deferred = previous_; }

void RaiseWarnings(const std::vector<PendingWarning>& warnings) {
    for (const PendingWarning& w : warnings) Warn(w.kind, w.message);
}

}  // namespace tarvok::client
