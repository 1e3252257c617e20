#include <gtest/gtest.h>

#include "state/XmlReader.h"
#include "support/RepeatedText.h"

#include <string>

using testsupport::distinctNamesDescending;
using testsupport::repeated;

namespace
{
XmlRefusal refusalOf (const std::string& text, const XmlLimits& limits = kLegacyStateXmlLimits)
{
    return readXml (text.data(), text.size(), limits).refusal;
}

// The framework's parser is the reference for every text the reader takes; these texts are
// shallow, so it may see them.
::testing::AssertionResult readsAsTheFramework (const std::string& text)
{
    const auto read = readXml (text.data(), text.size(), kLegacyStateXmlLimits);
    if (read.root == nullptr)
        return ::testing::AssertionFailure() << "refused: " << xmlRefusalName (read.refusal);

    juce::XmlDocument document (juce::String::fromUTF8 (text.data(), (int) text.size()));
    const auto parsed = document.getDocumentElement();
    if (parsed == nullptr || document.getLastParseError().isNotEmpty())
        return ::testing::AssertionFailure() << "the framework fails: " << document.getLastParseError();
    if (! read.root->isEquivalentTo (parsed.get(), false))
        return ::testing::AssertionFailure() << "trees differ:\n" << read.root->toString() << "\n" << parsed->toString();
    return ::testing::AssertionSuccess();
}

// Small limits, so that each case shows its bound with a few bytes.
constexpr XmlLimits kSmall { 200, 3, 5, 6, 3, 6 };
} // namespace

TEST (XmlReader, BuildsTheFrameworksTreeFromWellFormedText)
{
    const std::string cases[] = {
        "<a/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<a x=\"1\" y='2'>\n  <b z=\"&amp;&lt;&gt;&quot;&apos;\"/>\n</a>\n",
        "<!-- before --><?pi x?> <a/> <!-- after --><?pi?>\n",
        "<a x = \"1\"\n\ty\t=\t'\"'></a >",                                       // white space around '=' and in the end tag
        "<a x=\"line\nbreak\r\nand\ttab\" y=\"&#10;&#13;&#9;\"/>",              // values keep raw line ends, as the framework's do
        "<a x=\"&#65;&#x42;&#0000000067;&#xe9;&#x1F3B8;&#1114111;&#x7f;&#1;\"/>",
        "<a x=\"\xD0\xB6\xE6\x97\xA5\xF0\x9F\x8E\xB8\"/>",
        "<a><b/>text<c/> more &amp; more <d/></a>",                              // text elements between elements
        "<a>  <b/>  \n\t<c/>\r\n</a>",                                          // white space alone is no text
        "<a>  lead and trail  </a>",
        "<a>x<!-- c -->y<!-- -->  <!---->z</a>",                                // comments inside text join it
        "<a> <!-- c --> x</a>",                                                 // white space before a comment stays with the text
        "<a>one\r\ntwo\rthree\n\rfour</a>",                                     // line ends become "\n"
        "<a>&#32;&#10;<b/>&#13;</a>",                                            // references of white space alone
        "<a><![CDATA[raw <b> & \r\n ]]><![CDATA[]]>tail<![CDATA[ ]]></a>",       // CDATA as it stands, even empty
        "<a>&#x3000;x</a>",
        "<a>\xE3\x80\x80y\xC2\xA0</a>",
        "<a>]]&gt;]]> > '\"</a>",
        "<_:a-b.c x.y:z_-=\"1\"><_:a-b.c/></_:a-b.c>",
        "<a>" + repeated ("<b>", 31) + "deep" + repeated ("</b>", 31) + "</a>",  // 33 levels with the text: allowed is 32
    };
    for (const auto& text : cases)
    {
        if (text.find ("deep") != std::string::npos)
            EXPECT_EQ (refusalOf (text), XmlRefusal::tooDeep);
        else
            EXPECT_TRUE (readsAsTheFramework (text)) << text;
    }
    EXPECT_TRUE (readsAsTheFramework ("<a>" + repeated ("<b>", 30) + "deep" + repeated ("</b>", 30) + "</a>"));
}

// What the framework's writer makes of any tree reads as the framework reads it: every
// character of a value or a text, written raw or as a reference.
TEST (XmlReader, ReadsWhatTheFrameworksWriterWrites)
{
    juce::String everyKind;
    for (juce::juce_wchar c = 1; c < 0x800; ++c)
        everyKind << juce::String::charToString (c);
    for (const juce::juce_wchar c : { 0x3000, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x1F3B8, 0x10FFFF })
        everyKind << juce::String::charToString (c);

    juce::XmlElement root ("TarnwellState");
    root.setAttribute ("all", everyKind);
    root.setAttribute ("path", juce::String::fromUTF8 ("/home/\xD0\xBF\xD0\xBE/\xE9\x9F\xB3\xE6\xA5\xBD/cab.wav"));
    auto* child = root.createNewChildElement ("Sound");
    child->setAttribute ("empty", juce::String());
    child->addTextElement ("text " + everyKind);
    root.createNewChildElement ("Empty");

    for (const auto& format : { juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine() })
    {
        const auto text = root.toString (format).toStdString();
        EXPECT_TRUE (readsAsTheFramework (text));
    }
}

TEST (XmlReader, RefusesWhatIsNotWellFormed)
{
    const std::pair<const char*, std::string> cases[] = {
        { "no root", "" },
        { "only a prolog", "<?xml version=\"1.0\"?><!-- c -->" },
        { "text before the root", "x<a/>" },
        { "a byte order mark", "\xEF\xBB\xBF<a/>" },
        { "a second root", "<a/><b/>" },
        { "text after the root", "<a/>x" },
        { "unclosed", "<a><b></b>" },
        { "an end tag that does not match", "<a><b></a></b>" },
        { "an end tag with attributes", "<a></a x='1'>" },
        { "space before the name", "< a/>" },
        { "a name starting with a digit", "<1a/>" },
        { "a name with a character beyond ASCII", "<a\xC3\xA9/>" },
        { "a quote inside a tag's name", "<a\"b\"/>" },
        { "a quote without a name", "<a \"x\"/>" },
        { "a comment inside a start tag", "<a <!-- c -->/>" },
        { "a processing instruction inside a start tag", "<a <?p?> x='1'/>" },
        { "a processing instruction inside the root", "<a><?p?></a>" },
        { "a processing instruction inside text", "<a>x<?p?>y</a>" },
        { "attributes without space between", "<a x='1'y='2'/>" },
        { "a value without quotes", "<a x=1/>" },
        { "a name without a value", "<a x/>" },
        { "a name given twice", "<a x='1' x='2'/>" },
        { "'<' inside a value", "<a x='<'/>" },
        { "an unterminated value", "<a x='1/>" },
        { "an unknown entity", "<a>&nbsp;</a>" },
        { "an entity in upper case", "<a x='&AMP;'/>" },
        { "a reference without ';'", "<a>&amp</a>" },
        { "a reference to zero", "<a x='&#0;'/>" },
        { "a reference to a surrogate", "<a x='&#xD800;'/>" },
        { "a reference beyond Unicode", "<a x='&#x110000;'/>" },
        { "a reference with a letter", "<a x='&#1a;'/>" },
        { "an empty reference", "<a x='&#;'/>" },
        { "too many decimal digits", "<a x='&#0000000000065;'/>" },
        { "too many hex digits", "<a x='&#x000000041;'/>" },
        { "an unterminated comment", "<a><!-- x</a>" },
        { "an unterminated CDATA section", "<a><![CDATA[x</a>" },
        { "another declaration", "<a><!ELEMENT a></a>" },
        { "white space beyond XML's inside a tag", "<a\v/>" },
        { "text of spaces only a locale calls spaces", "<a>\xE3\x80\x80 <b/></a>" },
        { "the same as a reference", "<a>&#x3000;<b/></a>" },
        { "invalid UTF-8", "<a x='\xC0\x80'/>" },
        { "a hex reference with a capital X", "<a x='&#X41;'/>" },
    };
    for (const auto& [what, text] : cases)
        EXPECT_EQ (refusalOf (text), XmlRefusal::malformed) << what;

    const std::string documentTypes[] = {
        "<!DOCTYPE a [<!ENTITY a \"x&a;&a;\">]><a>&a;</a>",
        " \n<?xml version=\"1.0\"?><!-- c --><!doctype a><a/>",
        "<a><!EnTiTy a \"x\"></a>",
    };
    for (const auto& text : documentTypes)
        EXPECT_EQ (refusalOf (text), XmlRefusal::documentType) << text;

    // The words in a value, a comment or CDATA are text like any other.
    for (const auto* text : { "<a b=\"DOCTYPE ENTITY\"/>", "<a>&lt;!DOCTYPE a&gt;</a>", "<a><![CDATA[<!DOCTYPE a>]]><!-- <!DOCTYPE --></a>" })
        EXPECT_TRUE (readsAsTheFramework (text)) << text;
}

TEST (XmlReader, BoundsCountWhatTheTreeWillHold)
{
    const std::pair<std::string, XmlRefusal> cases[] = {
        { "<a><b><c/></b></a>", XmlRefusal::none },                               // 3 levels, 3 elements
        { "<a><b><c><d/></c></b></a>", XmlRefusal::tooDeep },                     // an empty element is a level too
        { "<a><b>text</b></a>", XmlRefusal::none },
        { "<a><b><c>text</c></b></a>", XmlRefusal::tooDeep },                     // and so is a text element
        { "<a><b><c>  </c></b></a>", XmlRefusal::none },                          // white space builds nothing
        { "<a><b></b><b></b><b></b></a>", XmlRefusal::none },
        { "<a><b/><b/><b/><b/><b/></a>", XmlRefusal::tooManyElements },
        { "<a>x<b/>y<b/>z</a>", XmlRefusal::tooManyElements },                   // text elements count
        { "<a><!-- <b><b><b><b> --><![CDATA[<b><b><b>]]></a>", XmlRefusal::none },
        { "<a x='1' y='2' z='3'/>", XmlRefusal::none },
        { "<a w='1' x='1' y='1' z='1'/>", XmlRefusal::tooManyAttributes },         // 4 on one element
        { "<a x='1' y='1'><b x='1' y='1'><c x='1' y='1'/></b></a>", XmlRefusal::none },
        { "<a x='1' y='1'><b x='1' y='1'><c x='1' y='1' z='1'/></b></a>", XmlRefusal::tooManyAttributes },
        { "<a x='1' y='1' z='1'><b w='1'/><w/></a>", XmlRefusal::none },           // 6 names: one both a tag and an attribute
        { "<a x='1' y='1' z='1'><b w='1'/><v/></a>", XmlRefusal::tooManyNames },   // 7 names
        { "<a x='1' y='1' z='1'><b w='1' v='1'/></a>", XmlRefusal::tooManyNames },
        { "<a x='" + repeated ("&amp;", 35) + "'/>", XmlRefusal::none },           // references cost what any byte does
        { "<a>" + std::string (200, 'q') + "</a>", XmlRefusal::tooLarge },
        { std::string ("<a/>") + '\0' + "<b><b><b><b>", XmlRefusal::none },       // the text ends at its zero byte
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (refusalOf (text, kSmall), expected) << text;

    EXPECT_EQ (readXml (juce::String (repeated ("<a>", 100)), kClipboardSoundXmlLimits).refusal, XmlRefusal::tooDeep);
    EXPECT_STREQ (xmlRefusalName (XmlRefusal::documentType), "DocumentType");
    EXPECT_STREQ (xmlRefusalName (XmlRefusal::tooDeep), "DepthLimit");
    EXPECT_STREQ (xmlRefusalName (XmlRefusal::tooManyNames), "NameLimit");
}

// The shapes that hid nesting and floods from a looser pre-check, and the plain ones, at
// the sizes that crashed or stalled the framework's parser.
TEST (XmlReader, RefusesHiddenAndPlainFloods)
{
    const auto nested = repeated ("<b>", 30000) + repeated ("</b>", 30000);
    std::string attributes;
    for (int i = 0; i < 120000; ++i)
        attributes += " a" + std::to_string (i) + "='1'";

    const std::pair<std::string, XmlRefusal> cases[] = {
        { "<TarnwellState <!-- \" -->>" + nested + "</TarnwellState>", XmlRefusal::malformed },
        { "<Sound><a \"" + repeated ("<b>", 200000), XmlRefusal::malformed },
        { "<Sound <?p \" ?>>" + nested + "</Sound>", XmlRefusal::malformed },
        { "<Sound><x\"y>" + nested + "</Sound>", XmlRefusal::malformed },
        { "<Sound <!-- > --> x=\"" + repeated ("&amp;", 500000) + "\"/>", XmlRefusal::malformed },
        { "<Sound <!-- > -->" + attributes + "/>", XmlRefusal::malformed },
        { nested, XmlRefusal::tooDeep },
        { "<a>" + repeated ("<b x='1'/>", 30000) + "</a>", XmlRefusal::tooManyElements },
        { "<a>" + repeated ("<![CDATA[]]>", 30000) + "</a>", XmlRefusal::tooManyElements },
        { "<a" + attributes + "/>", XmlRefusal::tooManyAttributes },
        { "<a>" + distinctNamesDescending (19999) + "</a>", XmlRefusal::tooManyNames },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (refusalOf (text), expected) << text.substr (0, 40);

    // A value of half a million references reads, as one of as many plain bytes would.
    const auto read = readXml ("<a x=\"" + repeated ("&#1082;", 500000) + "\"/>", kLegacyStateXmlLimits);
    ASSERT_NE (read.root, nullptr);
    EXPECT_EQ (read.root->getStringAttribute ("x").length(), 500000);
}
