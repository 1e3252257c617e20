#pragma once

// What the loader fuzz targets check for every input. The unit tests replay each target's
// seed corpus through the same functions, so a crash once found and fixed stays fixed.

#include "convolution/AudioFileChecks.h"
#include "processor/DiLoop.h"
#include "processor/TarnwellAudioProcessor.h"
#include "state/JsonReader.h"
#include "support/LegacyXmlBytes.h"
#include "support/SameVarTree.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <locale.h>   // newlocale and, with stdlib.h, strtod_l: decimals read in the C locale
#include <stdlib.h>
#include <string>
#include <string_view>

namespace fuzzharness
{
inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}

/** A prepared processor, as the targets reuse it for every input. */
inline void prepare (TarnwellAudioProcessor& p)
{
    p.stopTimer();
    p.prepareToPlay (48000.0, 256);
}

/** One block of a steady tone must come out finite, whatever was loaded. */
inline bool playsFinite (TarnwellAudioProcessor& p)
{
    juce::AudioBuffer<float> buffer (2, 256);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (c, i, 0.25f * (float) std::sin (0.05 * i));
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    return allFinite (buffer);
}

/** Arbitrary bytes as a saved state. */
inline bool stateLoadHolds (TarnwellAudioProcessor& p, const std::uint8_t* data, std::size_t size)
{
    p.setStateInformation (data, (int) std::min<std::size_t> (size, 1u << 30));
    for (const auto* slot : { &p.engine.slotA, &p.engine.slotB })
        if (slot->sourceIr.getNumChannels() > kMaxAudioFileChannels || ! samplesAreUsable (slot->sourceIr))
            return false;
    return playsFinite (p);
}

inline bool holdsTextElement (const juce::XmlElement& xml)
{
    for (const auto* child : xml.getChildIterator())
        if (child->isTextElement() || holdsTextElement (*child))
            return true;
    return false;
}

/** Our reader of outside XML against the framework's parser, which only sees a text the
    reader took (anything else could overflow its stack). Such a text must parse there
    without an error into the same tree; and what the framework's writer makes of that
    tree must read as the framework reads it, refused only where a text element's white
    space would be the locale's to judge (legacy states hold no text elements). */
inline bool xmlReaderMatchesFramework (const char* text, std::size_t size)
{
    size = (std::size_t) (std::find (text, text + size, '\0') - text);
    const auto read = readXml (text, size, kLegacyStateXmlLimits);
    if (read.root == nullptr)
        return true;

    juce::XmlDocument document (juce::String::fromUTF8 (text, (int) size));
    const auto parsed = document.getDocumentElement();
    if (parsed == nullptr || document.getLastParseError().isNotEmpty() || ! read.root->isEquivalentTo (parsed.get(), false))
        return false;

    const auto written = read.root->toString();
    const auto again = readXml (written, kLegacyStateXmlLimits);
    if (again.root == nullptr)
        return again.refusal == XmlRefusal::malformed && holdsTextElement (*read.root);
    const auto reparsed = juce::parseXML (written);
    return reparsed != nullptr && again.root->isEquivalentTo (reparsed.get(), false);
}

/** Whether the framework's JSON parser reads the text otherwise than JSON does, or would
    overflow on it: a surrogate pair it takes as two lone halves; a number of 19 digits or
    more (it keeps 18, and overflows an int64 on an integer beyond it); an exponent beyond
    300 in size (it overflows an int on a long one, and takes one below -308 for zero).
    Digits and exponents are counted anywhere, strings included, which errs on the safe side. */
inline bool frameworkMisreadsJson (std::string_view text)
{
    int digits = 0;   // of the number being scanned, its fraction counted with its integer part
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const auto isDigit = [&text] (std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
        if (isDigit (i))
        {
            if (++digits >= 19)
                return true;
            continue;
        }
        if (text[i] == '.' && digits > 0)
            continue;
        if ((text[i] == 'e' || text[i] == 'E') && digits > 0)
        {
            auto at = i + 1;
            if (at < text.size() && (text[at] == '+' || text[at] == '-'))
                ++at;
            int exponent = 0;
            for (; isDigit (at); ++at)
                exponent = std::min (exponent * 10 + (text[at] - '0'), 1000);
            if (exponent > 300)
                return true;
            i = at - 1;
        }
        digits = 0;

        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'u' && (text[i + 2] == 'd' || text[i + 2] == 'D')
            && std::string_view ("89abAB").find (text[i + 3]) != std::string_view::npos)
            return true;
        if (text[i] == '\\')
            ++i;
    }
    return false;
}

/** Whether a number our JSON reader took alone reads as the C library's reader of decimals
    (correctly rounded) has it: the integers that fit typed as the framework types them,
    the rest the nearest double, refused as out of range where that is infinite. */
inline bool jsonNumberReadsToNearest (std::string_view number)
{
    const auto read = readJson (number.data(), number.size(), { number.size(), 1, 0 });
    const bool negative = number.front() == '-';
    const auto digits = number.substr (negative ? 1 : 0);

    if (digits.find_first_of (".eE") == std::string_view::npos && digits.size() <= 19)
    {
        std::uint64_t magnitude = 0;
        for (const auto digit : digits)
            magnitude = magnitude * 10 + (std::uint64_t) (digit - '0');
        const auto value = negative ? (std::int64_t) (0 - magnitude) : (std::int64_t) magnitude;
        if (magnitude < (std::uint64_t (1) << 31))
            return read.value.isInt() && (int) read.value == value;
        if (magnitude <= (std::uint64_t (1) << 63) - (negative ? 0 : 1))
            return read.value.isInt64() && (juce::int64) read.value == value;
    }

    static const auto cLocale = newlocale (LC_ALL_MASK, "C", nullptr);
    const auto nearest = strtod_l (std::string (number).c_str(), nullptr, cLocale);
    if (std::isinf (nearest))
        return read.refusal == JsonRefusal::outOfRange;
    const double ours = read.value;
    return read.value.isDouble() && std::memcmp (&ours, &nearest, sizeof (double)) == 0;
}

/** Every number of a text our JSON reader took, read alone by it again (a number reads the
    same wherever it stands). */
inline bool jsonNumbersReadToNearest (std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '"')
        {
            for (++i; text[i] != '"'; ++i)
                if (text[i] == '\\')
                    ++i;
        }
        else if (text[i] == '-' || (text[i] >= '0' && text[i] <= '9'))
        {
            const auto end = std::min (text.find_first_not_of ("0123456789+-.eE", i), text.size());
            if (! jsonNumberReadsToNearest (text.substr (i, end - i)))
                return false;
            i = end - 1;
        }
    }
    return true;
}

/** Whether two trees of vars are the same but for doubles, which the framework's writer
    keeps to 15 or 16 digits. */
inline bool sameVarTreeButRounding (const juce::var& a, const juce::var& b)
{
    if (a.isDouble() && b.isDouble())
    {
        const double x = a, y = b;
        return std::abs (x - y) <= 1e-14 * std::max (std::abs (x), std::abs (y)) || std::abs (x - y) < 1e-300;
    }
    if (const auto* items = a.getArray(); items != nullptr && b.isArray())
    {
        const auto* others = b.getArray();
        if (items->size() != others->size())
            return false;
        for (int i = 0; i < items->size(); ++i)
            if (! sameVarTreeButRounding (items->getReference (i), others->getReference (i)))
                return false;
        return true;
    }
    auto* object = a.getDynamicObject();
    auto* other = b.getDynamicObject();
    if (object != nullptr && other != nullptr)
    {
        const auto& members = object->getProperties();
        const auto& others = other->getProperties();
        if (members.size() != others.size())
            return false;
        for (int i = 0; i < members.size(); ++i)
            if (members.getName (i) != others.getName (i) || ! sameVarTreeButRounding (members.getValueAt (i), others.getValueAt (i)))
                return false;
        return true;
    }
    return testsupport::sameVarTree (a, b);
}

/** Our reader of outside JSON against the framework's parser, which only sees a text the
    reader took (anything else could overflow its stack) and reads right. Such a text must
    build the very same tree there; a value other than an array or an object is compared
    with the parser's reader of one value. Every number must read to the nearest double (or
    the integer it is), and what the framework's writer makes of the tree must read back,
    as a legacy preset's metadata does. */
inline bool jsonReaderMatchesFramework (const char* text, std::size_t size)
{
    constexpr JsonLimits limits { 1024u * 1024u, 32, 1024 };
    const auto read = readJson (text, size, limits, JsonEscapes::frameworkWriter);
    if (! read.isValid())
        return true;

    const auto strict = readJson (text, size, limits);
    if (strict.isValid() && ! testsupport::sameVarTree (strict.value, read.value))
        return false;
    if (! jsonNumbersReadToNearest ({ text, size }))
        return false;

    const auto written = juce::JSON::toString (read.value, true);
    const auto again = readJson (written, { (std::size_t) INT_MAX, limits.maxDepth, limits.maxDistinctKeys }, JsonEscapes::frameworkWriter);
    if (! again.isValid() || ! sameVarTreeButRounding (read.value, again.value))
        return false;

    if (frameworkMisreadsJson ({ text, size }))
        return true;
    const auto asString = juce::String::fromUTF8 (text, (int) size);
    const bool container = read.value.isArray() || read.value.getDynamicObject() != nullptr;
    return testsupport::sameVarTree (read.value, container ? juce::JSON::parse (asString) : juce::JSON::fromString (asString));
}

/** Arbitrary bytes as a legacy state or preset: binary XML as it is, any other bytes as the
    text of one. Their text read by our XML reader and by the framework's, the bytes by our
    JSON reader and the framework's (a legacy preset's metadata is JSON), then the bytes
    read as a saved state, then as a legacy preset. */
inline bool legacyLoadHolds (TarnwellAudioProcessor& p, const std::uint8_t* data, std::size_t size)
{
    size = std::min<std::size_t> (size, 1u << 30);
    const auto block = tarnwell::startsAsBinaryXml (data, size)
                           ? juce::MemoryBlock (data, size)
                           : testsupport::binaryXmlText (std::string (reinterpret_cast<const char*> (data), size));
    const auto headerBytes = tarnwell::startsAsBinaryXml (data, size) ? std::min<std::size_t> (size, 8) : 0;
    if (! xmlReaderMatchesFramework (reinterpret_cast<const char*> (data) + headerBytes, size - headerBytes)
        || ! jsonReaderMatchesFramework (reinterpret_cast<const char*> (data), size))
        return false;

    if (! stateLoadHolds (p, static_cast<const std::uint8_t*> (block.getData()), block.getSize()))
        return false;

    p.loadPresetData (static_cast<const char*> (block.getData()), (int) block.getSize(), "fuzz");
    for (const auto* slot : { &p.engine.slotA, &p.engine.slotB })
        if (slot->sourceIr.getNumChannels() > kMaxAudioFileChannels || ! samplesAreUsable (slot->sourceIr))
            return false;
    return playsFinite (p);
}

/** Arbitrary bytes as an IR file dropped on slot I. */
inline bool irLoadHolds (TarnwellAudioProcessor& p, const std::uint8_t* data, std::size_t size)
{
    p.loadSlotIrFromMemory (data, size, true, "fuzz.wav");
    const auto& ir = p.engine.slotA.sourceIr;
    if (ir.getNumChannels() > kMaxAudioFileChannels || ! samplesAreUsable (ir))
        return false;
    return playsFinite (p);
}

/** Arbitrary bytes as a DI-loop file (written to file, which is overwritten). */
inline bool loopLoadHolds (TarnwellAudioProcessor& p, const juce::File& file, const std::uint8_t* data, std::size_t size)
{
    if (! file.replaceWithData (data, size))
        return true; // nothing to test without the file

    // A refused file keeps the previous loop, which was checked when it came.
    const auto* before = p.loopBuffer.getNumChannels() > 0 ? p.loopBuffer.getReadPointer (0) : nullptr;
    p.loadLoopFile (file);
    const auto& loop = p.loopBuffer;
    const bool loaded = loop.getNumChannels() > 0 && loop.getReadPointer (0) != before;
    if (loaded && (loop.getNumChannels() > 2 || loop.getNumSamples() > tarnwell::kMaxLoopSamples || ! samplesAreUsable (loop)))
        return false;
    p.loopPlaying.store (true);
    const bool finite = playsFinite (p);
    p.loopPlaying.store (false);
    return finite;
}
} // namespace fuzzharness
