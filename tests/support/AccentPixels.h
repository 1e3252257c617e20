#pragma once

#include "appkit/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace testing_support
{

// How many pixels of the button, painted as it is now, are the accent colour: the dialogs'
// focus ring is drawn in it.
inline int accentPixels (juce::Button& button)
{
    const auto image = button.createComponentSnapshot (button.getLocalBounds());
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt (x, y) == tarnwell::palette::kViolet ? 1 : 0;
    return count;
}

} // namespace testing_support
