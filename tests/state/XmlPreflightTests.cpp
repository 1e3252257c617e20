#include <gtest/gtest.h>

#include "state/XmlPreflight.h"

#include <string>

namespace
{
std::string repeated (const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

XmlRefusal check (const std::string& text, const XmlLimits& limits = kLegacyStateXmlLimits)
{
    return preflightXml (text.data(), text.size(), limits);
}

// Small limits, so that each case shows its bound with a few bytes.
constexpr XmlLimits kSmall { 200, 3, 5, 6, 3, 40 };
} // namespace

TEST (XmlPreflight, RefusesADocumentTypeWhereverTheParserWouldFindIt)
{
    const std::string selfReferencing = "<!DOCTYPE a [<!ENTITY a \"x&a;&a;\">]><a>&a;</a>";
    const std::pair<const char*, std::string> refused[] = {
        { "at the start", selfReferencing },
        { "after white space, a header and a comment", " \n<?xml version=\"1.0\"?><!-- c -->" + selfReferencing },
        { "in lower case", "<!doctype a [<!entity a \"x&a;\">]><a>&a;</a>" },
        { "an entity alone, mixed case", "<a><!EnTiTy a \"x\"></a>" },
        { "inside an attribute value", "<a b=\"<!DOCTYPE\"/>" },
    };
    for (const auto& [what, text] : refused)
        EXPECT_EQ (check (text), XmlRefusal::documentType) << what;

    // Only the markup counts: the words alone, or escaped, are text like any other.
    for (const auto* text : { "<a b=\"DOCTYPE ENTITY\"/>", "<a>&lt;!DOCTYPE a&gt;</a>", "<a><![CDATA[x]]><!-- DOCTYPE --></a>" })
        EXPECT_EQ (check (text), XmlRefusal::none) << text;
}

TEST (XmlPreflight, BoundsEachMeasureAndCountsAsTheParserReads)
{
    const std::pair<std::string, XmlRefusal> cases[] = {
        { "<a><b><c/></b></a>", XmlRefusal::none },                               // 3 open at most, 3 elements
        { "<a><b><c></c></b></a>", XmlRefusal::none },
        { "<a><b><c><d/></c></b></a>", XmlRefusal::none },                        // an empty tag opens nothing
        { "<a><b><c><d></d></c></b></a>", XmlRefusal::tooDeep },
        { "<a><b></b><b></b><b></b></a>", XmlRefusal::none },                     // closing tags close
        { "<a><b/><b/><b/><b/><b/></a>", XmlRefusal::tooManyElements },
        { "<a><!-- <b><b><b><b> --><![CDATA[<b><b><b>]]><?p <b><b><b>?></a>", XmlRefusal::none },
        { "<a x='>' y=\"<b><b><b>\" z='1'/>", XmlRefusal::none },                  // tags inside values are text
        { "<a w='1' x='1' y='1' z='1'/>", XmlRefusal::tooManyAttributes },         // 4 on one element
        { "<a x='1' y='1'><b x='1' y='1'><c x='1' y='1'/></b></a>", XmlRefusal::none },
        { "<a x='1' y='1'><b x='1' y='1'><c x='1' y='1' z='1'/></b></a>", XmlRefusal::tooManyAttributes },
        { "<a x='&amp;&amp;&amp;'/>", XmlRefusal::none },           // references near a value's start
        { "<a x='" + std::string (30, 'q') + "&amp;&amp;'/>", XmlRefusal::tooManyReferences },
        { "<a>" + repeated ("&amp;", 30) + "</a>", XmlRefusal::none },             // text grows in a stream
        { "<a>" + std::string (200, 'q') + "</a>", XmlRefusal::tooLarge },
        { std::string ("<a/>") + '\0' + "<b><b><b><b>", XmlRefusal::none },       // the text ends at its zero byte
        { "<a><b><c><d", XmlRefusal::none },                                      // left open: the parser refuses it
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (check (text, kSmall), expected) << text;
}

// The payloads that took seconds in the framework's parser, or overflowed its stack, are
// refused by one pass over their bytes.
TEST (XmlPreflight, RefusesThePayloadsThatStalledOrCrashedTheParser)
{
    const std::pair<std::string, XmlRefusal> cases[] = {
        { repeated ("<a>", 30000) + repeated ("</a>", 30000), XmlRefusal::tooDeep },
        { "<a x='" + repeated ("&amp;", 40000) + "'/>", XmlRefusal::tooManyReferences },
        { "<a>" + repeated ("<b x='1'/>", 30000) + "</a>", XmlRefusal::tooManyElements },
        { "<a" + repeated (" x='1'", 2000) + "/>", XmlRefusal::tooManyAttributes },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (check (text), expected) << text.substr (0, 40);

    EXPECT_EQ (preflightXml (juce::String (repeated ("<a>", 100).c_str()), kClipboardSoundXmlLimits), XmlRefusal::tooDeep);
    EXPECT_STREQ (xmlRefusalName (XmlRefusal::documentType), "DocumentType");
    EXPECT_STREQ (xmlRefusalName (XmlRefusal::tooDeep), "DepthLimit");
}
