#include "desktop/FirstPaintBeforeMap.h"

namespace quillstrand::desktop
{

FirstPaintBeforeMap::FirstPaintBeforeMap (juce::Component& w) : window (w)
{
    window.addComponentListener (this);
    paintIfNewAndUnmapped();
}

FirstPaintBeforeMap::~FirstPaintBeforeMap()
{
    window.removeComponentListener (this);
}

void FirstPaintBeforeMap::componentParentHierarchyChanged (juce::Component&)
{
    // The framework makes a new native window as the window goes on the desktop and for
    // each new title bar style.
    paintIfNewAndUnmapped();
}

void FirstPaintBeforeMap::paintIfNewAndUnmapped()
{
    // A window that shows is mapped already: its first paint is the framework's to make.
    auto* peer = window.isOnDesktop() && ! window.isVisible() ? window.getPeer() : nullptr;
    if (peer == nullptr || peer->getNativeHandle() == painted)
        return;
    painted = peer->getNativeHandle();
    // The peer paints what it was asked to, whether or not the component shows yet.
    peer->repaint (window.getLocalBounds());
    peer->performAnyPendingRepaintsNow();
}

} // namespace quillstrand::desktop
