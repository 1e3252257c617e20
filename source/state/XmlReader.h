#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

/* The reader of XML text from outside (legacy states and presets, the clipboard). The
   framework's parser must never see such text: it recurses once per nested element, expands
   entities of a document type definition without limit, skips comments and processing
   instructions inside tags as white space and goes on parsing after its own errors, so no
   check with a grammar of its own can vouch for what it will do.

   This reader accepts the well-formed XML that the framework's writer produces, and a little
   more, and builds the very tree the framework's parser builds from such text: the same
   names, attributes in order, values, and text elements with the parser's white-space
   handling. It refuses everything else: a document type, comments or processing
   instructions inside tags, processing instructions inside the root element, references
   other than the five named ones and character references, a '<' inside a value, an end tag
   that does not match, and text whose white space only the locale could decide. It keeps
   an explicit stack instead of recursing, and takes time in proportion to the text. */

/** The most a text may hold. Only its first zero byte ends the text, as the framework reads it. */
struct XmlLimits
{
    std::size_t maxBytes = 0;
    int maxDepth = 0;                  ///< levels of the tree, the root's being 1
    int maxElements = 0;               ///< elements and text elements in the whole tree
    int maxAttributes = 0;             ///< attributes in the whole tree
    int maxAttributesPerElement = 0;
    int maxDistinctNames = 0;          ///< element and attribute names, each counted once
};

/** What a state or preset an earlier release wrote can hold, with a wide margin. The largest
    real ones are 8 levels deep, with about 220 elements and 480 attributes, at most 12 on
    one element, and 40 distinct names; their IR pool can make them megabytes long (the size
    bound is that of the largest preset file opened). The tree's own copy and destruction
    recurse once per level, and it adds each attribute after walking past the element's
    others. Every name kept enters the framework's one global pool of names, a sorted array
    that shifts its later entries to insert one: the reader counts a name before it goes
    there, so a text of tens of thousands of distinct names is refused as it is read. */
inline constexpr XmlLimits kLegacyStateXmlLimits { 256u * 1024u * 1024u, 32, 20000, 40000, 256, 1024 };

/** A sound copied to the clipboard: no IR audio, 3 levels deep, about 40 elements. */
inline constexpr XmlLimits kClipboardSoundXmlLimits { 1024u * 1024u, 32, 20000, 40000, 256, 1024 };

enum class XmlRefusal
{
    none,
    malformed,        ///< not XML this reader reads: the framework's parser would fail, or do otherwise
    documentType,     ///< "<!DOCTYPE" or "<!ENTITY", in any case, where markup may stand
    tooLarge,
    tooDeep,
    tooManyElements,
    tooManyAttributes,
    tooManyNames      ///< more distinct element and attribute names than the limits allow
};

struct XmlReadResult
{
    std::unique_ptr<juce::XmlElement> root;   ///< null when refused
    XmlRefusal refusal = XmlRefusal::none;
};

/** Reads the text (UTF-8, up to size bytes or its first zero byte) into a tree, or refuses it. */
XmlReadResult readXml (const char* utf8, std::size_t size, const XmlLimits& limits);
XmlReadResult readXml (const juce::String& text, const XmlLimits& limits);

/** The refusal's name as a load error reports it ("DocumentType", "DepthLimit", ...). */
const char* xmlRefusalName (XmlRefusal refusal) noexcept;
