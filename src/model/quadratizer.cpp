// The one place where the quadratizer's reducers are compiled, once per kind.
#define TARVOK_INSTANTIATE_QUADRATIZER
#include "model/quadratizer.hpp"

namespace tarvok {

TARVOK_QUADRATIZER_BINARY_INSTANCES(, double)
TARVOK_QUADRATIZER_BINARY_INSTANCES(, int)
TARVOK_QUADRATIZER_ISING_INSTANCES(, double)
TARVOK_QUADRATIZER_ISING_INSTANCES(, int)

namespace {
// The scratch vectors exist from load time on, not from the first reduction.
[[maybe_unused]] const bool kScratchReady =
    (Quadratizer::Scratch<Binary, double>(), Quadratizer::Scratch<Binary, int>(),
     Quadratizer::Scratch<Ising, double>(), Quadratizer::Scratch<Ising, int>(), true);
}  // namespace

}  // namespace tarvok
