// Warnings of the clients. Core code has no interpreter to talk to, so it
// hands warnings to a process-wide sink; the Python module replaces the
// default sink (standard error) at start-up by one that raises Python
// warnings.
//
// Threads. The Python sink takes the interpreter lock, and the caller of an
// interruptible run keeps that lock while it waits for its worker, so a worker
// that called the sink would wait for the caller forever. Warnings raised on a
// worker are therefore held (`DeferWarnings`) and raised by the caller once the
// worker has been joined (`RaiseWarnings`); those of an interrupted run are
// dropped with the rest of its work.
#pragma once

#include <string>
#include <vector>

namespace tarvok::client {

enum class WarningKind { Runtime, Deprecation };

using WarningSink = void (*)(WarningKind kind, const std::string& message);

// Returns the previous sink. Not thread-safe: set it during start-up.
WarningSink SetWarningSink(WarningSink sink) noexcept;

// May be called on any thread. Under a `DeferWarnings` of this thread the
// warning is held; otherwise the sink runs at once, so a thread that the
// holder of the interpreter lock waits for must not warn outside one. May throw
// whatever the sink throws (a Python warnings filter that turns the warning
// into an error).
void Warn(WarningKind kind, const std::string& message);

struct PendingWarning {
    WarningKind kind;
    std::string message;
};

// While it lives, `Warn` on the thread that made it appends to `into` instead
// of calling the sink. Scopes nest; the innermost collects.
class DeferWarnings {
public:
    explicit DeferWarnings(std::vector<PendingWarning>& into) noexcept;
    ~DeferWarnings();
    DeferWarnings(const DeferWarnings&) = delete;
    DeferWarnings& operator=(const DeferWarnings&) = delete;

private:
    std::vector<PendingWarning>* previous_;
};

// `Warn` for each, in order; stops at the first one that throws.
void RaiseWarnings(const std::vector<PendingWarning>& warnings);

}  // namespace tarvok::client
