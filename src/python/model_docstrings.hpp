// Docstrings of the quadratic-model classes: one list of templates rendered per
// kind with fifteen positional arguments.
#pragma once

#include <boost/format.hpp>

#include <array>
#include <string>

#include "client/docstring_table.hpp"

namespace tarvok::python {

struct ModelDocArguments {
    std::array<std::string, 15> values;
};

inline ModelDocArguments ModelDocArgumentsFor(bool ising, bool integer) {
    auto matrix = [integer](const char* first_row, const char* constant_real,
                            const char* constant_int) {
        return std::string("([[") + first_row +
               "],\n     [0, 0, 3],\n     [0, 0, 0]], " + (integer ? constant_int : constant_real) +
               ")";
    };
    const std::string logical_binary =
        "q_0 q_1 + q_0 q_2 - q_0 q_3 + q_1 q_2 - q_1 q_3 - q_2 q_3 + q_3";
    const std::string logical_ising_real =
        "s_0 s_1 + s_0 s_2 - 2.000000 s_0 s_3 + s_1 s_2 - 2.000000 s_1 s_3 - 2.000000 s_2 s_3 + "
        "s_0 + s_1 + s_2 - 2.000000 s_3 + 3.000000";
    const std::string logical_ising_int =
        "s_0 s_1 + s_0 s_2 - 2 s_0 s_3 + s_1 s_2 - 2 s_1 s_3 - 2 s_2 s_3 + s_0 + s_1 + s_2 - 2 "
        "s_3 + 3";
    ModelDocArguments a;
    a.values = {
        ising ? "Ising" : "Binary",
        integer ? "Int" : "",
        integer ? "int" : "float",
        matrix("0, 1, 2", "4.0", "4"),
        ising ? (integer ? logical_ising_int : logical_ising_real) : logical_binary,
        ising ? "-1" : "0",
        ising ? "s" : "q",
        ising ? "Ising" : "QUBO",
        ising ? (integer ? "s_0 + s_1 - s_2 + 2" : "s_0 + s_1 - s_2 + 2.000000")
              : (integer ? "q_0 + q_1 + 1" : "q_0 + q_1 + 1.000000"),
        ising ? matrix("-2, 1, 2", "6.0", "6") : matrix("-1, 1, 2", "5.0", "5"),
        integer ? "integer" : "real",
        integer ? "" : (ising ? " or :class:`IsingIntPoly`" : " or :class:`BinaryIntPoly`"),
        integer ? "" : (ising ? " or :class:`IsingIntMatrix`" : " or :class:`BinaryIntMatrix`"),
        integer ? ""
                : (ising ? ", :class:`IsingIntConstraint`, or :class:`IsingIntConstraints`"
                         : ", :class:`BinaryIntConstraint`, or :class:`BinaryIntConstraints`"),
        integer ? "" : ", :obj:`float`",
    };
    return a;
}

inline std::string RenderModelDoc(const std::string& text, const ModelDocArguments& a) {
    boost::format f(text);
    // A template uses any subset of the arguments.
    f.exceptions(boost::io::all_error_bits ^ boost::io::too_many_args_bit);
    for (const auto& v : a.values) f % v;
    return f.str();
}

// Fills a class's table with its kind's texts.
inline void FillModelDocstrings(client::DocstringTable& table, bool ising, bool integer) {
    const ModelDocArguments a = ModelDocArgumentsFor(ising, integer);
    struct Entry {
        const char* name;
        const char* signature;
        const char* text;
    };
    static const Entry kEntries[] = {
        {"__class__", nullptr,
         "Is the quadratic model which represents the %8% model with %11% coefficients.\n\n"
         "It reduces a multivariate polynomial (also of order three and more), a matrix, or "
         "constraints (also several of them) to a quadratic formulation for Ising machines, "
         "and reallocates the variable indices of the input to dense logical indices. The "
         "accepted sources are listed in :func:`__init__`. The attributes give the raw input "
         "model, the converted logical model and the mapping between them.\n\n"
         "Note:\n"
         "    Constraints are added with the addition operators ``a + b`` "
         "(``__add__``, ``__radd__``, ``__iadd__``)."},
        {"__init__", "__init__(*args, **kwargs)",
         "Returns the %8% quadratic model initialized by input and constraints.\n\n"
         ".. rubric:: Overloaded Function\n\n"
         "    __init__(poly, constraints)\n\n"
         "    __init__(matrix, constant, constraints)\n\n"
         "Args:\n"
         "    poly (:class:`%1%%2%Poly`%12%): The input polynomial.\n"
         "    matrix (:class:`%1%%2%Matrix`%13%): The input matrix.\n"
         "    constant (:obj:`int`%15%, optional): The constant of the input matrix.\n"
         "    constraints (:class:`%1%%2%Constraint`, :class:`%1%%2%Constraints`%14%, "
         "optional): The constraints.\n\n"
         "Examples:\n"
         "    >>> from morvane import *\n"
         "    >>> from morvane.constraint import equal_to\n"
         "    >>> gen = SymbolGenerator(%1%%2%Poly)\n"
         "    >>> %7% = gen.array(3)\n"
         "    >>> m = %1%%2%QuadraticModel(%7%[0] + %7%[1] + %7%[2], equal_to(%7%[0], 1))\n"
         "    >>> m.input_poly\n"
         "    %7%_0 + %7%_1 + %7%_2\n\n"
         "    >>> mat = %1%%2%Matrix(3)\n"
         "    >>> mat[0, 1], mat[0, 2], mat[1, 2] = 1, 2, 3\n"
         "    >>> m = %1%%2%QuadraticModel(mat, 4)\n"
         "    >>> m.input_matrix\n"
         "    %4%"},
        {"input_constraints", nullptr,
         "Returns the constraints of the %8% quadratic model.\n\n"
         "Examples:\n"
         "    >>> m = %1%%2%QuadraticModel(equal_to(%7%[0], 1))\n"
         "    >>> c = m.input_constraints.pop()\n"
         "    >>> c[0].is_satisfied([%6%])\n"
         "    False\n"
         "    >>> c[0].is_satisfied([1])\n"
         "    True"},
        {"input_poly", nullptr,
         "Returns the input :class:`%1%%2%Poly`.\n\n"
         "Examples:\n"
         "    >>> m = %1%%2%QuadraticModel(%1%%2%Poly((0, 1, 2), 1))\n"
         "    >>> m.input_poly\n"
         "    %7%_0 %7%_1 %7%_2"},
        {"logical_mapping", nullptr,
         "Returns the mapping from input varieties to logical varieties.\n\n"
         "Examples:\n"
         "    >>> m = %1%%2%QuadraticModel(%1%%2%Matrix(3))\n"
         "    >>> m.logical_mapping\n"
         "    {2: 2, 0: 0, 1: 1}"},
        {"logical_matrix", nullptr,
         "Returns the pair of :class:`%1%%2%Matrix` and the constant term of the %8% quadratic "
         "model.\n\n"
         "Examples:\n"
         "    >>> m = %1%%2%QuadraticModel(%7%[0] * %7%[1] + 2 * %7%[0] * %7%[2] + "
         "3 * %7%[1] * %7%[2] + 4)\n"
         "    >>> m.logical_matrix\n"
         "    %4%"},
        {"logical_model_matrix", nullptr,
         "Is almost same as :class:`logical_matrix`, but includes the constraint terms.\n\n"
         "Examples:\n"
         "    >>> m = %1%%2%QuadraticModel(%7%[0] * %7%[1] + 2 * %7%[0] * %7%[2] + "
         "3 * %7%[1] * %7%[2] + 4, equal_to(%7%[0], 1))\n"
         "    >>> m.logical_model_matrix\n"
         "    %10%"},
        {"logical_model_poly", nullptr,
         "Is almost same as :class:`logical_poly`, but includes the constraint terms.\n\n"
         "Examples:\n"
         "    >>> m = %1%%2%QuadraticModel(%7%[0] + %7%[1] + %7%[2], equal_to(%7%[0], 1))\n"
         "    >>> m.logical_model_poly\n"
         "    %9%"},
        {"logical_poly", nullptr,
         "Returns :class:`%1%%2%Poly`, which represents the %8% quadratic model.\n\n"
         "Note:\n"
         "    The logical variables need not correspond to the input variables, even when the "
         "input is quadratic.\n\n"
         "Examples:\n"
         "    >>> m = %1%%2%QuadraticModel(%1%%2%Poly((0, 1, 2), 1))\n"
         "    >>> m.logical_poly\n"
         "    %5%"},
        {"num_input_vars", nullptr,
         "Returns the number of variables in the input %8% quadratic model.\n\n"
         "Examples:\n"
         "    >>> m = %1%%2%QuadraticModel(%1%%2%Poly((0, 1, 2), 1))\n"
         "    >>> m.num_input_vars\n"
         "    3"},
        {"num_logical_vars", nullptr,
         "Returns the number of variables in the converted %8% quadratic model.\n\n"
         "Examples:\n"
         "    >>> m = %1%%2%QuadraticModel(%1%%2%Poly((0, 1, 2), 1))\n"
         "    >>> m.num_logical_vars\n"
         "    4"},
    };
    for (const Entry& e : kEntries) {
        const std::string text = RenderModelDoc(e.text, a);
        if (e.signature) {
            table.Add(e.name, std::string(e.signature), text);
        } else {
            table.Add(e.name, text);
        }
    }
    table.Add("input_matrix", "", "Equivalent to :class:`logical_matrix`.");
}

}  // namespace tarvok::python
