/*
 * Checks isJsonNestedAtMost, which tells whether a text opens more levels of arrays and objects
 * than allowed. It has to read quotes and escapes as the framework's parser does, since a bracket
 * counts only outside a string.
 */
#include <gtest/gtest.h>

#include "state/JsonNesting.h"

#include <string>

TEST (JsonNesting, CountsLevelsAsTheFrameworkParserReadsThem)
{
    // deepest is the limit and passes the expected answer: "[[1]]" has two levels and passes at 2,
    // while an array in an object in an array has three and fails.
    struct Case { std::string text; int deepest; bool passes; const char* what; };
    const Case cases[] = {
        { "[[1]]", 2, true, "as deep as allowed" },
        { "[{\"a\":[]}]", 2, false, "objects and arrays both count" },
        { "[\"[[[\"]", 1, true, "brackets in a double-quoted string" },
        { "['[[[']", 1, true, "brackets in a single-quoted string" },
        { "['\"', [[1]]]", 1, false, "a double quote inside single quotes opens nothing" },
        { "[\"'\", [[1]]]", 1, false, "nor a single quote inside double quotes" },
        { "[\"\\\"[[\"]", 1, true, "an escaped quote does not end the string" },
        { "['\\'[[']", 1, true, "nor an escaped single quote" },
        { "[\"\\\\\", [[1]]]", 1, false, "an escaped backslash does end it" },
        { "[\"\\u0022[[\"]", 1, true, "a \\u escape takes four more characters" },
        { "[\"\\u00\", [[[", 1, true, "the parser gives up at a broken \\u escape" },
        { "[] [[[", 1, true, "the parser stops after the first value" },
        { "[\"[[[", 1, true, "an unterminated string" },
        { "", 0, true, "empty" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isJsonNestedAtMost (juce::String::fromUTF8 (c.text.data(), (int) c.text.size()), c.deepest), c.passes)
            << c.what << ": " << c.text;

    // The shape of a crafted reply: a quote the old reading took for a string's start.
    const auto crafted = "['\"', " + std::string (100000, '[');
    // The quoted part closes before the comma, so the 100000 brackets count against a limit of 16.
    EXPECT_FALSE (isJsonNestedAtMost (juce::String (crafted.c_str()), 16));
}
