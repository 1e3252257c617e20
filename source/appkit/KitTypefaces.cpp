/*
 * Decodes the embedded fonts on first use and builds JUCE fonts from them. Base64 pieces are
 * joined, decoded and checked with FreeType before JUCE is given the bytes. Undecodable text or a
 * failed check yields a null typeface, and brandFont and readoutFont then fall back to JUCE's
 * default face at the same height.
 */
#include "appkit/KitTypefaces.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>

namespace quillstrand::appkit
{

bool isUsableFontData (const void* data, size_t size)
{
    if (data == nullptr || size < 12)
        return false;

    FT_Library library = nullptr;
    if (FT_Init_FreeType (&library) != 0)
        return false;

    bool usable = false;
    FT_Face face = nullptr;

    // FreeType reads this buffer in place rather than copying it, so the data must stay alive
    // until FT_Done_Face.
    if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) == 0)
    {
        // The renderer divides by the ascender-descender span and reads the
        // family name unchecked; a face must be an outline font with both.
        usable = FT_IS_SCALABLE (face)
              && face->num_glyphs > 0
              && face->family_name != nullptr
              && face->ascender - face->descender > 0
              && face->units_per_EM > 0;
        FT_Done_Face (face);
    }

    FT_Done_FreeType (library);
    return usable;
}

juce::Typeface::Ptr typefaceFromBase64 (std::span<const std::string_view> pieces)
{
    juce::MemoryOutputStream text;
    // Joined before decoding, so a piece need not end on a whole group of four Base64 characters.
    for (auto piece : pieces)
        text.write (piece.data(), piece.size());

    juce::MemoryOutputStream bytes;
    if (! juce::Base64::convertFromBase64 (bytes, text.toString()))
        return nullptr;

    if (! isUsableFontData (bytes.getData(), bytes.getDataSize()))
        return nullptr;

    return juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getDataSize());
}

juce::Typeface::Ptr brandTypeface()
{
    // Built once; the static keeps it until the process ends.
    static const juce::Typeface::Ptr typeface = typefaceFromBase64 (fontdata::michroma);
    return typeface;
}

juce::Typeface::Ptr readoutTypeface()
{
    // As with the brand face, a null result is kept too: a font that failed once is not tried
    // again.
    static const juce::Typeface::Ptr typeface = typefaceFromBase64 (fontdata::scienceGothic);
    return typeface;
}

juce::Font brandFont (float height)
{
    if (auto typeface = brandTypeface())
        return juce::Font (typeface).withHeight (height);
    return juce::Font (height, juce::Font::bold);
}

juce::Font readoutFont()
{
    if (auto typeface = readoutTypeface())
        return juce::Font (typeface).withHeight (13.0f);
    return juce::Font (13.0f);
}

juce::Font markFont (float height)
{
    return brandFont (height);
}

} // namespace quillstrand::appkit
