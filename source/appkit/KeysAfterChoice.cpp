#include "appkit/KeysAfterChoice.h"

namespace quillstrand::appkit
{

/** A modal component of no size inside the content: while it is the uppermost modal one, the
    framework gives it the keys of every window of the program's. */
class KeysAfterChoice::Holder : public juce::Component
{
public:
    Holder()
    {
        setInterceptsMouseClicks (false, false);
        setWantsKeyboardFocus (false);
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        held.push_back (key);
        return true;
    }

    // A key going up while the choice is pending concerns nobody: its press is held here.
    bool keyStateChanged (bool) override { return true; }

    // A click meanwhile neither beeps nor raises anything.
    void inputAttemptWhenModal() override {}

    std::vector<juce::KeyPress> held;
};

KeysAfterChoice::KeysAfterChoice (juce::Component& c) : content (c), holder (std::make_unique<Holder>())
{
    juce::Desktop::getInstance().addGlobalMouseListener (this);
}

KeysAfterChoice::~KeysAfterChoice()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    if (holder->isCurrentlyModal (false))
        holder->exitModalState (0);
    if (auto* parent = holder->getParentComponent())
        parent->removeChildComponent (holder.get());
}

bool KeysAfterChoice::isHolding() const
{
    return holder->isCurrentlyModal (false);
}

void KeysAfterChoice::mouseDown (const juce::MouseEvent& e)
{
    // A press on a menu or a dialog of the program's, which the release may close.
    auto* modal = juce::Component::getCurrentlyModalComponent();
    const auto* window = modal != nullptr ? modal->getTopLevelComponent() : nullptr;
    pressedModal = window != nullptr && window != content.getTopLevelComponent() && modal != holder.get()
                       && e.eventComponent != nullptr && e.eventComponent->getTopLevelComponent() == window
                       ? modal
                       : nullptr;
}

void KeysAfterChoice::mouseUp (const juce::MouseEvent&)
{
    const auto closed = std::exchange (pressedModal, nullptr);
    // The release chose: the window it went to has just left its modal state, and its
    // callbacks, which act on the choice, wait for the framework's next turn.
    if (closed != nullptr && ! closed->isCurrentlyModal (false) && ! isHolding() && content.isShowing())
        hold();
}

void KeysAfterChoice::hold()
{
    holder->held.clear();
    content.addAndMakeVisible (*holder);
    holder->enterModalState (false);
    // The closed window keeps the X focus until the framework deletes it at its next turn,
    // and keys that X sends to a window already deleted are dropped: the window the content
    // is in takes the X focus now, so that the keys typed next come to it.
    if (auto* peer = content.getPeer())
        peer->grabFocus();
    // Posted after the closed window's callbacks, which the framework posted as it closed:
    // the keys are handed on once they have run, before any X event read after them.
    juce::MessageManager::callAsync ([self = juce::WeakReference<KeysAfterChoice> (this)] {
        if (self != nullptr)
            self->release();
    });
}

void KeysAfterChoice::release()
{
    if (! isHolding())
        return;

    auto keys = std::move (holder->held);
    holder->held.clear();
    holder->exitModalState (0);
    content.removeChildComponent (holder.get());

    // As if typed now: the framework gives them to the modal window the choice opened,
    // else to the focused component of the window.
    const juce::WeakReference<KeysAfterChoice> self (this);
    for (const auto& key : keys)
    {
        auto* peer = content.getPeer();
        if (peer == nullptr)
            break;
        peer->handleKeyPress (key);
        if (self == nullptr)
            break;
    }
}

} // namespace quillstrand::appkit
