/*
 * Gives the call-out its target area in its parent's coordinates: local to the top-level window,
 * or screen coordinates when the anchor is itself top-level.
 */
#include "appkit/AnchoredPanel.h"

namespace quillstrand::appkit
{

juce::CallOutBox& showAnchoredPanel (juce::Component& anchor, std::unique_ptr<juce::Component> panel)
{
    auto* top = anchor.getTopLevelComponent();

    if (top != nullptr && top != &anchor)
        return juce::CallOutBox::launchAsynchronously (std::move (panel), top->getLocalArea (&anchor, anchor.getLocalBounds()), top);

    return juce::CallOutBox::launchAsynchronously (std::move (panel), anchor.getScreenBounds(), nullptr);
}

} // namespace quillstrand::appkit
