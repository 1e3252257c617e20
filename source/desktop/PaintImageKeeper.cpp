#include "desktop/PaintImageKeeper.h"

namespace quillstrand::desktop
{

namespace
{
// Well inside the framework's three seconds, even for a busy message thread.
constexpr int kKeepEveryMs = 1000;
} // namespace

PaintImageKeeper::~PaintImageKeeper()
{
    stopTimer();
}

void PaintImageKeeper::follow (juce::Component* window)
{
    followed = window;
    if (window == nullptr)
        stopTimer();
    else
        startTimer (kKeepEveryMs);
}

void PaintImageKeeper::timerCallback()
{
    auto* window = followed.getComponent();
    if (window == nullptr)
    {
        stopTimer();
        return;
    }
    if (auto* peer = window->getPeer(); peer != nullptr && window->isVisible())
        peer->performAnyPendingRepaintsNow();
}

} // namespace quillstrand::desktop
