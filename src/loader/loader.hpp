// Model files: LP and QPLIB readers and writers over binary quadratic models.
//
// Both readers return the model together with the names of the file's
// variables, mapped to the input indices that the model's polynomials use.
// Both writers store the model's logical view (objective already quadratized,
// one linear or quadratic row per constraint); constraint weights have no
// place in either format.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "constraint/factories.hpp"
#include "model/quadratic_model.hpp"

namespace tarvok::loader {

using BinaryModel = QuadraticModel<Binary, double, double, double>;
using VariableIndexMap = std::unordered_map<std::string, uint32_t>;
using LoadResult = std::pair<BinaryModel, VariableIndexMap>;

LoadResult LoadLp(const std::string& path, InequalityFormulation formulation,
                  QuadratizationMethod method);
LoadResult LoadQplib(const std::string& path, InequalityFormulation formulation,
                     QuadratizationMethod method);

void SaveLp(BinaryModel model, const std::string& path);
void SaveQplib(BinaryModel& model, const std::string& path);

}  // namespace tarvok::loader
