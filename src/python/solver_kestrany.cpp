// The solver alternative of the maker's annealing service.
#include "python/solver_ops.hpp"
#include "solver/kestrany_row.hpp"

namespace tarvok::python {

template struct SolverOps<client::KestranyClient>;

}  // namespace tarvok::python
