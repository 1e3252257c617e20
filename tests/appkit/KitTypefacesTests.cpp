/*
 * Checks that the fonts embedded as Base64 text become usable typefaces and that damaged font data
 * is turned away. A helper joins and decodes the Michroma text into raw bytes. One test gives
 * those bytes, and spoilt copies of them, to the byte-level check; another gives the loader text
 * that it has to decode first, so a fault can be placed in either step.
 */
#include <gtest/gtest.h>

#include "appkit/KitTypefaces.h"

#include <random>

using namespace quillstrand::appkit;

namespace
{
juce::MemoryBlock decodedMichroma()
{
    juce::String text;
    // The pieces are joined before decoding because Base64 works in groups of four characters, and
    // a cut may fall inside a group.
    for (auto piece : fontdata::michroma)
        text += juce::String (piece.data(), piece.size());
    juce::MemoryOutputStream bytes;
    juce::Base64::convertFromBase64 (bytes, text);
    return bytes.getMemoryBlock();
}
} // namespace

TEST (KitTypefaces, BothEmbeddedFacesLoadAndTheFontsUseThem)
{
    ASSERT_NE (brandTypeface(), nullptr);
    ASSERT_NE (readoutTypeface(), nullptr);
    EXPECT_EQ (brandTypeface()->getName(), "Michroma");
    EXPECT_EQ (readoutTypeface()->getName(), "Science Gothic");

    // Built once: later calls hand out the same face.
    EXPECT_EQ (brandTypeface().get(), brandTypeface().get());

    EXPECT_EQ (brandFont (20.0f).getTypefacePtr().get(), brandTypeface().get());
    EXPECT_FLOAT_EQ (brandFont (20.0f).getHeight(), 20.0f);
    EXPECT_EQ (readoutFont().getTypefacePtr().get(), readoutTypeface().get());
    EXPECT_FLOAT_EQ (readoutFont().getHeight(), 13.0f);
    EXPECT_EQ (markFont (30.0f).getTypefacePtr().get(), brandTypeface().get());
}

TEST (KitTypefaces, BadFontDataIsRefusedBeforeTheRendererSeesIt)
{
    const auto good = decodedMichroma();
    ASSERT_TRUE (isUsableFontData (good.getData(), good.getSize()));

    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random (7);
    juce::MemoryBlock noise (good.getSize());
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) (random() & 0xff);

    juce::MemoryBlock truncated (good.getData(), 1000);
    // Twelve bytes hold the sfnt header alone: it announces tables that do not follow.
    juce::MemoryBlock headerOnly (good.getData(), 12);

    EXPECT_FALSE (isUsableFontData (nullptr, 100));
    EXPECT_FALSE (isUsableFontData (good.getData(), 0));
    EXPECT_FALSE (isUsableFontData (noise.getData(), noise.getSize()));
    EXPECT_FALSE (isUsableFontData (truncated.getData(), truncated.getSize()));
    EXPECT_FALSE (isUsableFontData (headerOnly.getData(), headerOnly.getSize()));
}

TEST (KitTypefaces, TypefaceFromBase64FallsBackToNullOnBadText)
{
    const auto good = decodedMichroma();
    const auto truncatedText = juce::Base64::toBase64 (good.getData(), 2000);
    // This string owns the characters that a string_view in the table below points to, so it must
    // outlive the cases.
    const auto truncatedPiece = std::string (truncatedText.toRawUTF8());

    struct Case
    {
        const char* what;
        std::vector<std::string_view> pieces;
    };
    const std::vector<Case> cases {
        { "nothing", {} },
        { "not Base64", { "@@@@ this is not base64 !!!!" } },
        { "valid Base64 of random bytes", { "q83vASNFZ4mrze8BI0VniavN7wEjRWeJq83vASNFZ4k=" } },
        { "a truncated font", { truncatedPiece } },
    };

    for (auto& c : cases)
        EXPECT_EQ (typefaceFromBase64 (c.pieces), nullptr) << c.what;

    // Pieces are joined before decoding, wherever they are cut.
    EXPECT_NE (typefaceFromBase64 (fontdata::scienceGothic), nullptr);
}
