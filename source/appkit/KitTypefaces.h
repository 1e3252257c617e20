#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <span>
#include <string_view>

namespace quillstrand::appkit
{

// The kit's two open typefaces, decoded from the Base64 text compiled into
// the program on first use. Null when the data does not decode or is not a
// font the renderer can use; the fonts below then fall back to the default.
juce::Typeface::Ptr brandTypeface();   // Michroma
juce::Typeface::Ptr readoutTypeface(); // Science Gothic

juce::Font brandFont (float height); // Michroma, else the default font in bold
juce::Font readoutFont();            // Science Gothic at 13, else the default font at 13
juce::Font markFont (float height);  // the brand mark's font: Michroma, else brandFont

// True when FreeType reads the bytes as a scalable face with glyphs and usable
// metrics. The framework's font loader trusts its input; this is the gate.
bool isUsableFontData (const void* data, size_t size);

// Joins Base64 pieces, decodes them and builds a typeface when the bytes pass
// isUsableFontData; null otherwise.
juce::Typeface::Ptr typefaceFromBase64 (std::span<const std::string_view> pieces);

namespace fontdata
{
// The TrueType files as Base64 text, in pieces (defined in fonts/).
extern const std::span<const std::string_view> michroma;
extern const std::span<const std::string_view> scienceGothic;
} // namespace fontdata

} // namespace quillstrand::appkit
