#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillstrand::appkit::chrome
{

// Something the header's tab can hold: it says how wide it wants to be.
class BlisterMark : public juce::Component
{
public:
    virtual int widthForHeight (int height) const = 0;
};

} // namespace quillstrand::appkit::chrome
