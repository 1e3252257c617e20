#include <gtest/gtest.h>

#include "appkit/ReadingOrder.h"

using quillstrand::appkit::ReadingOrder;

// Names as people look for them in a list: case and accents aside, numbers by their value.
TEST (ReadingOrder, NamesSortAsPeopleReadThem)
{
    const struct
    {
        const char* first;
        const char* second;
    } cases[] = {
        { "IR 2", "IR 10" },
        { "IR 0009", "IR 10" },
        { "apple", "Banana" },
        { "Banana", "cherry" },
        { "Crème brûlée", "Crest" },
        { "Cre\xcc\x80me", "Crest" },   // the accent written as a mark of its own
        { "Tom", "\xc3\x9cn\xc3\xaf R\xc3\xb6\xc3\xb6m" },
        { "\xc3\x9cn\xc3\xaf R\xc3\xb6\xc3\xb6m", "Vox" },
        { "\xc3\x85se", "Axe" },
        { "Stra\xc3\x9f" "e", "Strasze" },
        { "\xc5\x81\xc3\xb3" "d\xc5\xba", "Lola" },
        { "Take 1.wav", "Take 1b.wav" },
        { "A", "a" },   // equal but for case: a fixed order all the same
    };
    for (const auto& c : cases)
    {
        const auto first = juce::String::fromUTF8 (c.first), second = juce::String::fromUTF8 (c.second);
        EXPECT_TRUE (ReadingOrder::before (first, second)) << first << " before " << second;
        EXPECT_FALSE (ReadingOrder::before (second, first)) << first << " before " << second;
    }
}
