#include <gtest/gtest.h>

#include <boost/format.hpp>

#include "client/docstring_table.hpp"

namespace tarvok::client {
namespace {

TEST(DocstringTable, FirstInsertionWins) {
    DocstringTable t;
    t.Add("x", "A").Add("x", "B");
    EXPECT_EQ(t.Lookup("x"), "A");
}

TEST(DocstringTable, HeaderAndBody) {
    DocstringTable t;
    t.Add("prop", "", "The energy.\n\n:type: :obj:`float`\n");
    t.Add("solve", "solve(*args, **kwargs)", "Overloads");
    EXPECT_EQ(t.Lookup("prop"), "The energy.\n\n:type: :obj:`float`\n");
    EXPECT_EQ(t.Lookup("solve"), "solve(*args, **kwargs)\nOverloads");
}

TEST(DocstringTable, EachNameIsHandedOutOnce) {
    DocstringTable t;
    t.Add("present", "text");
    EXPECT_EQ(t.Lookup("missing"), "no docstring");
    EXPECT_EQ(t.Lookup("missing"), "");
    EXPECT_EQ(t.Lookup("present"), "text");
    EXPECT_EQ(t.Lookup("present"), "");
}

TEST(DocstringTable, TemplatesAreRendered) {
    DocstringTable t;
    t.Add("pct", "100%% sure");
    EXPECT_EQ(t.Lookup("pct"), "100% sure");
    EXPECT_THROW(t.Add("bad", "%1% needs an argument"), boost::io::format_error);
    EXPECT_THROW(t.Add("bad", "50% off"), boost::io::format_error);
}

}  // namespace
}  // namespace tarvok::client
