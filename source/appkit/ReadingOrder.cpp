#include "appkit/ReadingOrder.h"

#include <string_view>

namespace quillstrand::appkit
{

namespace
{
// The base letters of U+0100 to U+017F (Latin Extended-A), capital and small alike.
constexpr std::string_view kExtendedABase = "aaaaaa" "cccccccc" "dddd" "eeeeeeeeee" "gggggggg" "hhhh" "iiiiiiiiii" "ii" "jj"
                                            "kkk" "llllllllll" "nnnnnnnnn" "oooooo" "oo" "rrrrrr" "ssssssss" "tttttt"
                                            "uuuuuuuuuuuu" "ww" "yyy" "zzzzzz" "s";
static_assert (kExtendedABase.size() == 0x80);

// The base letters of U+00C0 to U+00FF (Latin-1), capital and small alike; a space keeps
// the sign as it is (the multiplication and division signs), a digit stands for two letters.
constexpr std::string_view kLatin1Base = "aaaaaa1ceeeeiiiidnooooo ouuuuy32"
                                         "aaaaaa1ceeeeiiiidnooooo ouuuuy3y";
static_assert (kLatin1Base.size() == 0x40);

void appendFolded (std::u32string& out, juce::juce_wchar c)
{
    if (c < 0x80)
    {
        out += (char32_t) (c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        return;
    }
    if (c >= 0x300 && c <= 0x36f)
        return;   // a combining accent, as a name written decomposed carries it
    if (c >= 0xc0 && c <= 0xff)
    {
        switch (const auto base = kLatin1Base[(size_t) (c - 0xc0)])
        {
            case ' ': break;
            case '1': out += U"ae"; return;
            case '2': out += U"ss"; return;
            case '3': out += U"th"; return;
            default: out += (char32_t) base; return;
        }
    }
    else if (c >= 0x100 && c <= 0x17f)
    {
        out += (char32_t) kExtendedABase[(size_t) (c - 0x100)];
        return;
    }
    out += (char32_t) juce::CharacterFunctions::toLowerCase (c);
}

bool isDigit (char32_t c)
{
    return c >= '0' && c <= '9';
}

// Compares the folded names, a run of digits against another by its value.
int compareFolded (const std::u32string& a, const std::u32string& b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size())
    {
        if (isDigit (a[i]) && isDigit (b[j]))
        {
            while (i < a.size() && a[i] == '0' && i + 1 < a.size() && isDigit (a[i + 1]))
                ++i;
            while (j < b.size() && b[j] == '0' && j + 1 < b.size() && isDigit (b[j + 1]))
                ++j;
            auto endA = i, endB = j;
            while (endA < a.size() && isDigit (a[endA]))
                ++endA;
            while (endB < b.size() && isDigit (b[endB]))
                ++endB;
            if (endA - i != endB - j)
                return endA - i < endB - j ? -1 : 1;   // more digits, a larger value
            for (; i < endA; ++i, ++j)
                if (a[i] != b[j])
                    return a[i] < b[j] ? -1 : 1;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return 0;
}
} // namespace

ReadingOrder::Key::Key (const juce::String& n) : name (n)
{
    folded.reserve ((size_t) n.length());
    for (auto c : n)
        appendFolded (folded, c);
}

bool ReadingOrder::before (const Key& a, const Key& b)
{
    if (const auto order = compareFolded (a.folded, b.folded); order != 0)
        return order < 0;
    return a.name.compare (b.name) < 0;
}

} // namespace quillstrand::appkit
