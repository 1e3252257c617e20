#pragma once

#include <juce_graphics/juce_graphics.h>

// The product's accent colours. They live here rather than beside the editor's
// look-and-feel because the kit's panels and brand mark draw with them too, and the
// kit may not reach into the editor.
namespace tarnwell::palette
{
inline const juce::Colour kViolet { 0xff9778ff };   // the product icon's outer ring; panel accents
inline const juce::Colour kLilac { 0xffb9a6ff };    // the product icon's inner ring; panel accents
inline const juce::Colour kOrange { 0xffff8a3d };   // the icon's dot, the modified dot, drop-hover outlines
inline const juce::Colour kLavender { 0xffac93ff }; // the editor's colours for kit widgets
} // namespace tarnwell::palette
