#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

/* A check of XML text from outside (legacy states and presets, the clipboard) before it
   reaches the framework's parser. That parser recurses once per nested element, expands
   entities from a document type definition without limit, and grows an attribute value by
   an exact reallocation at each character reference; its tree conversion looks up every
   attribute among those already set. Neither this program nor the framework writes a
   document type definition, so text holding one is refused, and the rest is bounded so
   that the parse takes time in proportion to the text's length. */

/** The most a text may hold. Only its first zero byte ends the text, as the framework reads it. */
struct XmlLimits
{
    std::size_t maxBytes = 0;
    int maxDepth = 0;                  ///< elements open at once
    int maxElements = 0;               ///< start tags in the whole text
    int maxAttributes = 0;             ///< attributes in the whole text
    int maxAttributesPerElement = 0;
    std::uint64_t maxReferenceCopy = 0; ///< bytes the parser copies growing values at references
};

/** What a state or preset an earlier release wrote can hold, with a wide margin. The largest
    real ones are 8 elements deep, with about 220 elements and 480 attributes, at most 12 on
    one element; their IR pool can make them megabytes long (the size bound is that of the
    largest preset file opened). */
inline constexpr XmlLimits kLegacyStateXmlLimits { 256u * 1024u * 1024u, 32, 20000, 40000, 1000, 64u * 1024u * 1024u };

/** A sound copied to the clipboard: no IR audio, 3 elements deep, about 40 elements. */
inline constexpr XmlLimits kClipboardSoundXmlLimits { 1024u * 1024u, 32, 20000, 40000, 1000, 16u * 1024u * 1024u };

enum class XmlRefusal
{
    none,
    documentType,     ///< "<!DOCTYPE" or "<!ENTITY", in any case
    tooLarge,
    tooDeep,
    tooManyElements,
    tooManyAttributes,
    tooManyReferences ///< character references in long attribute values
};

/** One linear pass over the text; none when it may be handed to the framework's parser. */
XmlRefusal preflightXml (const char* utf8, std::size_t size, const XmlLimits& limits) noexcept;
XmlRefusal preflightXml (const juce::String& text, const XmlLimits& limits);

/** The refusal's name as a load error reports it ("DocumentType", "DepthLimit", ...). */
const char* xmlRefusalName (XmlRefusal refusal) noexcept;
