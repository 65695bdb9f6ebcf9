// The matrix declaration step: the four matrix classes, then the per-kind
// overloads of convert_to_matrix. All four class objects exist before any
// method is registered, so every signature that names another matrix class
// shows its Python name.
//
// Docstrings are Boost.Format templates with positional placeholders, filled
// per kind from one table of values and stored under kind-qualified keys.
#include <pybind11/pybind11.h>

#include <boost/format.hpp>
#include <string>
#include <vector>

#include "python/declare.hpp"
#include "python/declare_matrix.hpp"

namespace tarvok::python {

namespace {

const char* const kQuboClassText =
    "\n"
    "\n"
    "    The QUBO model will be the form of :math:`y = \\min_q q^{T} Q q`, where"
    " :math:`q` is a vector of\n"
    "    variables and :math:`Q` is a square matrix.\n"
    "\n"
    "    This class denotes the upper triangular matrix representation of"
    " :math:`Q`.\n"
    "\n"
    "    Note:\n"
    "        In the descriptions of class methods, :math:`Q` and :math:`q` are the"
    " matrix and the vector this class represents, respectively.\n"
    "\n";

const char* const kIsingClassText =
    "\n"
    "\n"
    "    The Ising model will be the form of :math:`H = s^{\\mathrm{T}} J s  -"
    " \\mathrm{Tr}J + s^{\\mathrm{T}} \\cdot \\operatorname{diag} J`, where"
    " :math:`s` is a vector of\n"
    "    variables and :math:`J` is a square matrix.\n"
    "\n"
    "    This class denotes the upper triangular matrix representation of"
    " :math:`J`.\n"
    "\n"
    "    Note:\n"
    "        In the descriptions of class methods, :math:`J` and :math:`s` are the"
    " matrix and the vector this class represents, respectively.\n"
    "\n";

const char* const kOperatorNote =
    "    Note:\n"
    "        The following operators are defined for the class.\n"
    "            * Indexing: ``a[slices]`` (:func:`__getitem__`,"
    " :func:`__setitem__`)\n"
    "            * Equality: ``a == b`` (:func:`__eq__`)\n"
    "            * Inequality: ``a != b`` (:func:`__ne__`)\n"
    "            * Addition: ``a + b`` (:func:`__add__`, :func:`__radd__`,"
    " :func:`__iadd__`)\n"
    "            * Subtraction: ``a - b`` (:func:`__sub__`, :func:`__rsub__`,"
    " :func:`__isub__`)\n"
    "            * Multiplication: ``a * b`` (:func:`__mul__`, :func:`__rmul__`,"
    " :func:`__imul__`)\n"
    "            * Division: ``a / b`` (:func:`__truediv__`, :func:`__rtruediv__`,"
    " :func:`__itruediv__`)\n"
    "            * Floor Division: ``a // b`` (:func:`__floordiv__`,"
    " :func:`__rfloordiv__`, :func:`__ifloordiv__`)\n";

// The example that most method texts share.
const char* const kExample =
    "    >>> from morvane import %1%%2%Matrix\n"
    "    >>> m = %1%%2%Matrix(3)\n"
    "    >>> m[0, 1] = 1\n"
    "    >>> m[0, 2] = 2\n"
    "    >>> m[1, 2] = 3\n"
    "    >>> m\n"
    "    [[0, 1, 2],\n"
    "     [0, 0, 3],\n"
    "     [0, 0, 0]]\n";

const char* const kToIsingParagraph =
    "By this function, the QUBO formulation :math:`q^T Q q` would be transformed to"
    " the Ising model formulation :math:s^{\\mathrm{T}} J s  - \\mathrm{Tr}J +"
    " s^{\\mathrm{T}} \\cdot \\operatorname{diag} J`, where :math:`s` is a vector of"
    " variables and :math:`J` is an upper triangular square matrix. The conversion"
    " is along :math:`s = 2q - \\left\\{1 \\right\\}`.";

const char* const kToQuboParagraph =
    "By this function, the Ising model formulation :math:`s^{\\mathrm{T}} J s  -"
    " \\mathrm{Tr}J + s^{\\mathrm{T}} \\cdot \\operatorname{diag} J` would be"
    " transformed to the QUBO formulation :math:`q^T Q q`, where :math:`q` is a"
    " vector of variables and :math:`Q` is an upper triangular square matrix. The"
    " conversion is along :math:`s = 2q - \\left\\{1 \\right\\}`.";

const char* const kIsingEnergy =
    ":math:`s^{\\mathrm{T}} J s  - \\mathrm{Tr}J + s^{\\mathrm{T}} \\cdot"
    " \\operatorname{diag} J`";

struct MatrixDocEntry {
    const char* name;
    const char* signature;  // empty: the text carries no signature line
    std::string text;
};

// The values of the placeholders %1% to %12% for one kind.
struct KindDocValues {
    const char* first_sentence;
    bool qubo;
    std::vector<std::string> values;
};

std::vector<KindDocValues> DocValues() {
    const std::string qubo_energy = ":math:`q^{T} Q q`";
    const std::string none;
    return {
        {"Upper triangular matrix representation of QUBO model with real coefficients.",
         true,
         {"Binary", none, "q", ".000000", qubo_energy, ".0",
          "([[0.75, 0.25, 0.5],\n"
          "     [0, 1, 0.75],\n"
          "     [0, 0, 1.25]], 1.5)",
          "([[0, 1, 2],\n"
          "     [0, 0, 3],\n"
          "     [0, 0, 0]], 0.0)",
          none, none, kToIsingParagraph, none}},
        {"Upper triangular matrix representation of QUBO model with integer coefficients.",
         true,
         {"Binary", "Int", "q", none, qubo_energy, none,
          "([[0, 0, 0],\n"
          "     [0, 0, 0],\n"
          "     [0, 0, 0]], 0)",
          "([[0, 1, 2],\n"
          "     [0, 0, 3],\n"
          "     [0, 0, 0]], 0)",
          none, none, kToIsingParagraph, none}},
        {"Upper triangular matrix representation of the Ising model with real coefficients.",
         false,
         {"Ising", none, "s", ".000000", kIsingEnergy, ".0",
          "([[0, 1, 2],\n"
          "     [0, 0, 3],\n"
          "     [0, 0, 0]], 0.0)",
          "([[-6, 4, 8],\n"
          "     [0, -8, 12],\n"
          "     [0, 0, -10]], 6.0)",
          none, none, none, kToQuboParagraph}},
        {"Upper triangular matrix representation of the Ising model with integer coefficients.",
         false,
         {"Ising", "Int", "s", none, kIsingEnergy, none,
          "([[0, 1, 2],\n"
          "     [0, 0, 3],\n"
          "     [0, 0, 0]], 0)",
          "([[-6, 4, 8],\n"
          "     [0, -8, 12],\n"
          "     [0, 0, -10]], 6)",
          none, none, none, kToQuboParagraph}},
    };
}

std::vector<MatrixDocEntry> MethodDocEntries() {
    const std::string example = kExample;
    return {
        {"__init__", "__init__(size)",
         std::string("Returns a zero-matirx with specified size.\n"
                     "\n"
                     "Args:\n"
                     "    size (:obj:`int`): Size of the matrix.\n"
                     "\n"
                     ".. admonition:: Example\n"
                     "\n") +
             example},
        {"evaluate", "evaluate(self , object)",
         std::string("Evaluates the matrix with array `%3%`.\n"
                     "\n"
                     "Args:\n"
                     "    object: array-like.\n"
                     "        The size of arary `object` should be equal to the matrix size.\n"
                     "\n"
                     "Returns:\n"
                     "    %5%\n"
                     "\n"
                     ".. admonition:: Example\n"
                     "\n") +
             example +
             "    >>> m.evaluate([0, 1, 1])\n"
             "    3%6%\n"},
        {"to_IsingMatrix", "",
         std::string("Converts the matrix to :class:`Ising%2%Matrix`.\n"
                     "\n"
                     "%11%\n"
                     "\n"
                     "This function returns the pair of the converted :class:`Ising%2%Matrix`"
                     " :math:`J` and the constant term :math:`c` in the converted Ising model"
                     " formulation.\n"
                     "\n"
                     "Returns:\n"
                     "    :math:`(J, c)`\n"
                     "\n"
                     ".. admonition:: Example\n"
                     "\n") +
             example +
             "    >>> m.to_IsingMatrix()\n"
             "    %7%\n"},
        {"to_Poly", "",
         std::string("Converts the matrix to :class:`%1%%2%Poly`.\n"
                     "\n"
                     "Returns:\n"
                     "    :class:`%1%%2%Poly`: polynomial expression of the matrix\n"
                     "\n"
                     ".. admonition:: Example\n"
                     "\n") +
             example +
             "    >>> m.to_Poly()\n"
             "    %3%_0 %3%_1 + 2%4% %3%_0 %3%_2 + 3%4% %3%_1 %3%_2\n"},
        {"to_BinaryMatrix", "",
         std::string(
             "Converts the matrix to :class:`Binary%2%Matrix`.\n"
             "\n"
             "%12%\n"
             "\n"
             "This function returns the pair of the converted :class:`Binary%2%Matrix`"
             " :math:`Q` and the constant term :math:`c` in the converted QUBO formulation.\n"
             "\n"
             "Returns:\n"
             "    :math:`(Q, c)`\n"
             "\n"
             ".. admonition:: Example\n"
             "\n") +
             example +
             "    >>> m.to_BinaryMatrix()\n"
             "    %8%\n"},
        {"resize", "",
         "Resizes the matrix.\n"
         "\n"
         ".. admonition:: Example\n"
         "\n"
         "    >>> from morvane import %1%%2%Matrix\n"
         "    >>> m = %1%%2%Matrix(2)\n"
         "    >>> m[0, 1] = 1\n"
         "    >>> m\n"
         "    [[0, 1],\n"
         "     [0, 0]]\n"
         "    >>> m.resize(3)\n"
         "    >>> m\n"
         "    [[0, 1, 0],\n"
         "     [0, 0, 0],\n"
         "     [0, 0, 0]]\n"},
        {"size", "",
         "Returns the matrix size.\n"
         "\n"
         "Returns:\n"
         "    :obj:`int`: size of the matrix\n"
         "\n"
         ".. admonition:: Example\n"
         "\n"
         "    >>> from morvane import %1%%2%Matrix\n"
         "    >>> m = %1%%2%Matrix(3)\n"
         "    >>> m.size()\n"
         "    3\n"},
    };
}

// A template with the kind's values; values it does not refer to are no error.
std::string Fill(const std::string& text, const std::vector<std::string>& values) {
    boost::format f(text);
    f.exceptions(boost::io::all_error_bits ^
                 (boost::io::too_many_args_bit | boost::io::too_few_args_bit));
    for (const std::string& v : values) f % v;
    return f.str();
}

// The filled texts contain no placeholder; the table renders what it stores
// once more, so a literal percent sign must stay escaped.
std::string Escaped(const std::string& text) {
    std::string r;
    for (char c : text) {
        if (c == '%') r += '%';
        r += c;
    }
    return r;
}

void BuildMatrixDocstrings(client::DocstringTable& docs) {
    const char* const stems[] = {"Binary", "BinaryInt", "Ising", "IsingInt"};
    const auto kinds = DocValues();
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        const std::string text = std::string(kinds[k].first_sentence) +
                                 (kinds[k].qubo ? kQuboClassText : kIsingClassText) + kOperatorNote;
        docs.Add(std::string("__class__/") + stems[k], Escaped(text));
    }
    for (const MatrixDocEntry& entry : MethodDocEntries()) {
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            docs.Add(std::string(entry.name) + "/" + stems[k], entry.signature,
                     Escaped(Fill(entry.text, kinds[k].values)));
        }
    }
}

void BuildConvertToMatrixDocstring(client::DocstringTable& docs) {
    docs.Add("convert_to_matrix", "convert_to_matrix(poly, size = None)",
             "Converts Poly class to Matrix class.\n"
             "\n"
             "    Args:\n"
             "        poly: Poly class.\n"
             "        size (:obj:`int`, optional): matrix size.\n"
             "\n"
             "    Returns:\n"
             "        matrix class\n"
             "\n"
             "    Note:\n"
             "        The correspondence between Poly class and Matrix class is described as"
             " follows.\n"
             "\n"
             "        ===================== =====================\n"
             "        poly                   matrix\n"
             "        ===================== =====================\n"
             "        :obj:`BinaryPoly`      :obj:`BinaryMatrix`\n"
             "        :obj:`BinaryIntPoly`   :obj:`BinaryIntMatrix`\n"
             "        :obj:`IsingPoly`       :obj:`IsingMatrix`\n"
             "        :obj:`IsingIntPoly`    :obj:`IsingIntMatrix`\n"
             "        ===================== =====================\n"
             "\n");
}

}  // namespace

void DeclareMatrix(py::module_& module, const std::string& suffix) {
    py::class_<QuboMatrix<double>> binary(module, ("Binary" + suffix).c_str());
    py::class_<QuboMatrix<int>> binary_int(module, ("BinaryInt" + suffix).c_str());
    py::class_<IsingMatrix<double>> ising(module, ("Ising" + suffix).c_str());
    py::class_<IsingMatrix<int>> ising_int(module, ("IsingInt" + suffix).c_str());

    client::DocstringTable docs;
    BuildMatrixDocstrings(docs);
    client::DocstringTable convert_docs;
    BuildConvertToMatrixDocstring(convert_docs);

    DeclareMatrixClass<Binary, double>(binary, docs);
    DeclareMatrixClass<Binary, int>(binary_int, docs);
    DeclareMatrixClass<Ising, double>(ising, docs);
    DeclareMatrixClass<Ising, int>(ising_int, docs);

    DeclareConvertToMatrix<Binary, double>(module, convert_docs);
    DeclareConvertToMatrix<Binary, int>(module, convert_docs);
    DeclareConvertToMatrix<Ising, double>(module, convert_docs);
    DeclareConvertToMatrix<Ising, int>(module, convert_docs);
}

}  // namespace tarvok::python
