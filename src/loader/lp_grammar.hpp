// Grammar of the LP files that the reader accepts.
//
// A restricted LP dialect: one objective whose quadratic part is a bracket
// divided by 2, constraints with one number on the right, empty bounds,
// general and semi-continuous headers, and binary lists. Operators need
// whitespace on both sides. A name that starts a line with a section keyword
// followed only by blanks is refused (`keyword_line`); that lookahead is what
// ends a sum or a name list in front of the next section.
//
// Only the rules of `Selector` leave parse-tree nodes; the reader walks them.
#pragma once

#include <tao/pegtl.hpp>
#include <tao/pegtl/contrib/parse_tree.hpp>

namespace tarvok::loader::lpparser {

namespace pegtl = tao::pegtl;
using pegtl::at;
using pegtl::blank;
using pegtl::bol;
using pegtl::digit;
using pegtl::eof;
using pegtl::eol;
using pegtl::eolf;
using pegtl::istring;
using pegtl::must;
using pegtl::not_at;
using pegtl::one;
using pegtl::opt;
using pegtl::plus;
using pegtl::seq;
using pegtl::sor;
using pegtl::star;
using pegtl::until;

// ---- characters and separators -------------------------------------------------------

struct comment : seq<one<'\\'>, until<eolf>> {};
struct space_or_comment : sor<one<' ', '\t', '\n', '\v', '\f', '\r'>, comment> {};
using ws = space_or_comment;
struct line_break : sor<eof, eol, comment> {};
struct keyword_line_break : sor<eol, comment> {};

struct add : one<'+'> {};
struct sub : one<'-'> {};
struct sign : sor<add, sub> {};

// ---- keywords ------------------------------------------------------------------------

struct minimize : sor<istring<'m', 'i', 'n', 'i', 'm', 'i', 'z', 'e'>,
                      istring<'m', 'i', 'n', 'i', 'm', 'u', 'm'>, istring<'m', 'i', 'n'>> {};
struct maximize : sor<istring<'m', 'a', 'x', 'i', 'm', 'i', 'z', 'e'>,
                      istring<'m', 'a', 'x', 'i', 'm', 'u', 'm'>, istring<'m', 'a', 'x'>> {};
struct constraint_keyword
    : sor<istring<'s', 'u', 'b', 'j', 'e', 'c', 't', ' ', 't', 'o'>,
          istring<'s', 'u', 'c', 'h', ' ', 't', 'h', 'a', 't'>, istring<'s', '.', 't', '.'>,
          istring<'s', 't', '.'>, istring<'s', 't'>> {};
struct bounds_keyword : istring<'b', 'o', 'u', 'n', 'd', 's'> {};
struct binary_keyword : sor<istring<'b', 'i', 'n', 'a', 'r', 'y'>,
                            istring<'b', 'i', 'n', 'a', 'r', 'i', 'e', 's'>,
                            istring<'b', 'i', 'n'>> {};
struct general_keyword : sor<istring<'g', 'e', 'n', 'e', 'r', 'a', 'l', 's'>,
                             istring<'g', 'e', 'n', 'e', 'r', 'a', 'l'>, istring<'g', 'e', 'n'>> {};
struct semi_keyword
    : sor<istring<'s', 'e', 'm', 'i', '-', 'c', 'o', 'n', 't', 'i', 'n', 'u', 'o', 'u', 's'>,
          istring<'s', 'e', 'm', 'i', 's'>, istring<'s', 'e', 'm', 'i'>> {};
struct end_keyword : istring<'e', 'n', 'd'> {};
struct section_keyword : sor<constraint_keyword, bounds_keyword, binary_keyword, general_keyword,
                             semi_keyword, end_keyword> {};
struct keyword_line : seq<bol, section_keyword, star<blank>, keyword_line_break> {};

// ---- names and numbers -----------------------------------------------------------------

struct identifier_first : sor<pegtl::alpha, one<'!', '"', '#', '$', '%', '&', '\'', '.', '/', ';',
                                                '?', '@', '_', '`', '|', '~'>> {};
struct identifier_other
    : sor<identifier_first, digit, one<'(', ')', ',', '<', '=', '>', '[', ']'>> {};
struct identifier : seq<not_at<keyword_line>, identifier_first, star<identifier_other>> {};
struct variable : identifier {};
struct constraint_name : identifier {};

struct exponent : seq<one<'e', 'E'>, opt<sign>, plus<digit>> {};
struct floating_point : sor<seq<one<'.'>, plus<digit>, opt<exponent>>,
                            seq<plus<digit>, one<'.'>, star<digit>, opt<exponent>>,
                            seq<plus<digit>, opt<exponent>>> {};

// ---- expressions -------------------------------------------------------------------------

struct linterm : seq<opt<floating_point, plus<ws>>, variable> {};
struct linear_sum : seq<linterm, star<plus<ws>, sign, plus<ws>, linterm>> {};
struct quadterm_mult
    : seq<opt<floating_point, plus<ws>>, variable, plus<ws>, one<'*'>, plus<ws>, variable> {};
struct quadterm_pow
    : seq<opt<floating_point, plus<ws>>, variable, star<ws>, one<'^'>, star<ws>, one<'2'>> {};
struct quadterm : sor<quadterm_mult, quadterm_pow> {};
struct quadratic_sum : seq<opt<sign, plus<ws>>, quadterm, star<plus<ws>, sign, plus<ws>, quadterm>> {
};
struct quadpart_obj : seq<one<'['>, plus<ws>, quadratic_sum, plus<ws>, one<']'>, star<ws>,
                          one<'/'>, star<ws>, one<'2'>> {};
struct quadpart_constraint : seq<one<'['>, plus<ws>, quadratic_sum, plus<ws>, one<']'>> {};

struct objective_item : sor<linear_sum, quadpart_obj, floating_point> {};
struct poly_obj
    : seq<opt<sign, plus<ws>>, objective_item, star<plus<ws>, sign, plus<ws>, objective_item>> {};
struct constraint_item : sor<linear_sum, quadpart_constraint> {};
struct constraint_left
    : seq<opt<sign, plus<ws>>, constraint_item, star<plus<ws>, sign, plus<ws>, constraint_item>> {};

struct eq : one<'='> {};
struct le : pegtl::string<'<', '='> {};
struct ge : pegtl::string<'>', '='> {};
struct gt : one<'>'> {};
struct lt : one<'<'> {};
struct relation : sor<eq, le, ge, gt, lt> {};

// ---- sections ------------------------------------------------------------------------------

struct objective_name : seq<identifier, opt<blank>, one<':'>> {};
struct objective_section
    : seq<bol, sor<minimize, maximize>, plus<ws>, opt<objective_name, plus<ws>>, poly_obj> {};

struct constraint : seq<opt<constraint_name, opt<blank>, one<':'>, plus<ws>>, constraint_left,
                        plus<ws>, relation, plus<ws>, opt<sign, star<ws>>, floating_point> {};
struct constraint_list : seq<constraint, star<star<blank>, line_break, star<ws>, constraint>> {};
struct constraint_section
    : seq<bol, constraint_keyword, opt<star<blank>, line_break, star<ws>, constraint_list>> {};

struct bounds_section : seq<bol, bounds_keyword, plus<ws>> {};

struct variable_list : seq<variable, star<plus<ws>, variable>> {};
struct binary_section
    : seq<bol, binary_keyword, opt<star<blank>, line_break, star<ws>, variable_list>> {};
struct general_section : seq<bol, general_keyword> {};
struct semi_continuous_section : seq<bol, semi_keyword> {};
struct type_header : sor<binary_section, general_section, semi_continuous_section> {};
struct variable_type_sections
    : seq<type_header, star<star<blank>, line_break, star<ws>, type_header>> {};

struct end_section : seq<bol, end_keyword> {};

struct grammar
    : seq<star<ws>, must<objective_section>, must<ws>, star<ws>, must<constraint_section>,
          must<ws>, star<ws>, opt<bounds_section>, must<variable_type_sections>, must<ws>,
          star<ws>, must<end_section>, star<ws>, must<eof>> {};

// ---- parse tree ------------------------------------------------------------------------------

template <class Rule>
using Selector = pegtl::parse_tree::selector<
    Rule, pegtl::parse_tree::store_content::on<floating_point, variable, constraint_name>,
    pegtl::parse_tree::remove_content::on<
        grammar, objective_section, minimize, maximize, poly_obj, add, sub, linterm,
        quadpart_obj, quadpart_constraint, quadterm_mult, quadterm_pow, constraint_section,
        constraint, constraint_left, eq, le, ge, gt, lt, binary_section>>;

// Every required part fails with the same message; the position says where.
template <class Rule>
struct Control : pegtl::normal<Rule> {
    template <class Input, class... States>
    [[noreturn]] static void raise(const Input& in, States&&...) {
        throw pegtl::parse_error("parse error", in);
    }
};

}  // namespace tarvok::loader::lpparser

namespace tarvok::loader {
using ParseTreeNode = tao::pegtl::parse_tree::node;
}
