/*
 * Gives the editor's member files one set of colours, the table of the three effect switches, and
 * helpers for measuring text and reading raw parameter values. The parameter readers take an id
 * and accept one that does not exist, so callers need no null test of their own.
 */
#pragma once

// The palette and small helpers the editor's member files share.

#include "processor/TarnwellAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>

namespace tarnwell::editorshared
{
// Needed for literals with characters beyond ASCII, which the plain juce::String constructor does
// not accept.
inline juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

inline constexpr float kDimmedAlpha = 0.42f;

// The colours are written as alpha, red, green, blue; the leading ff makes each one opaque.
inline constexpr juce::uint32 kLightGrey = 0xffc0c0c8;
inline constexpr juce::uint32 kTextGrey = 0xffd8d8d8;
inline constexpr juce::uint32 kAmber = 0xffffbb33;
inline constexpr juce::uint32 kAmberText = 0xff1a1408;
inline constexpr juce::uint32 kChorusCyan = 0xff4dd0e1;
inline constexpr juce::uint32 kDelayGreen = 0xff62d2a2;
inline constexpr juce::uint32 kReverbPink = 0xfff06292;
inline constexpr juce::uint32 kViolet = 0xff7c4dff;

struct EffectSwitchRow
{
    const char* text;
    juce::uint32 colour;
    const char* parameterId;
    const char* tooltip;
};

// Each row ties a label to its parameter id, so a row must be moved or changed as a whole.
inline const EffectSwitchRow kEffectSwitches[3] = {
    { "CHORUS", kChorusCyan, "chorusOn",
      "Chorus (click the name: on / off): a slow swinging copy of the sound, its lows kept dry and centred" },
    { "DELAY", kDelayGreen, "delayOn",
      "Delay (click the name: on / off): a tape delay whose repeats darken as they go, the time a note at the song's tempo" },
    { "REVERB", kReverbPink, "revOn",
      "Reverb (click the name: on / off): Plate, Hall, Ambience and Room, Modulated and Spring" },
};

inline int textWidth (const juce::String& text, const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
}

// An unknown id reads as off, and so does a value of exactly 0.5.
inline bool rawSwitchOn (TarnwellAudioProcessor& processor, const char* id)
{
    const auto* value = processor.parameters.getRawParameterValue (id);
    return value != nullptr && value->load() > 0.5f;
}

// An unknown id gives 0, which the caller cannot tell from a real 0.
inline float rawValue (TarnwellAudioProcessor& processor, const char* id)
{
    const auto* value = processor.parameters.getRawParameterValue (id);
    return value != nullptr ? value->load() : 0.0f;
}
} // namespace tarnwell::editorshared
