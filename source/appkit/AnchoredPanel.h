#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quillstrand::appkit
{

// Shows a panel in a call-out pointing at an anchor: inside the anchor's
// top-level window when it has one, else on the desktop. The call-out owns
// the panel and closes on a click outside it.
juce::CallOutBox& showAnchoredPanel (juce::Component& anchor, std::unique_ptr<juce::Component> panel);

} // namespace quillstrand::appkit
