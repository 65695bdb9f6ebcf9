#include "python/version_check.hpp"

#include <gtest/gtest.h>

using tarvok::python::InterpreterVersionMatches;

TEST(VersionCheck, AcceptsTheCompiledVersionFollowedByANonDigit) {
    EXPECT_TRUE(InterpreterVersionMatches("3.8", "3.8.0 (default, Oct 1 2020)"));
    EXPECT_TRUE(InterpreterVersionMatches("3.8", "3.8.18+"));
    EXPECT_TRUE(InterpreterVersionMatches("3.8", "3.8"));
    EXPECT_TRUE(InterpreterVersionMatches("3.11", "3.11.2 (main, Mar 13 2023)"));
}

TEST(VersionCheck, RefusesOtherVersions) {
    EXPECT_FALSE(InterpreterVersionMatches("3.8", "3.80.1"));
    EXPECT_FALSE(InterpreterVersionMatches("3.8", "3.9.7"));
    EXPECT_FALSE(InterpreterVersionMatches("3.8", "2.7.18"));
    EXPECT_FALSE(InterpreterVersionMatches("3.11", "3.1"));
    EXPECT_FALSE(InterpreterVersionMatches("3.1", "3.11.2"));
}
