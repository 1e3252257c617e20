#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace quillstrand::appkit
{

/** The order in which people look for a name in a list: case and accents aside ("Crème"
    among the C's, "Ünï" among the U's), and runs of digits by their value ("IR 2" before
    "IR 10"). Names equal in that order keep a fixed order of their own, so a list sorts the
    same each time. */
class ReadingOrder
{
public:
    /** A name made ready for comparing: many comparisons of one name (a sort) fold it once. */
    class Key
    {
    public:
        explicit Key (const juce::String& name);

    private:
        friend class ReadingOrder;
        std::u32string folded;
        juce::String name;
    };

    /** Whether a comes before b. */
    static bool before (const Key& a, const Key& b);
    static bool before (const juce::String& a, const juce::String& b) { return before (Key (a), Key (b)); }
};

} // namespace quillstrand::appkit
