#include "appkit/KeyboardFocusReturn.h"

namespace quillstrand::appkit
{

KeyboardFocusReturn::KeyboardFocusReturn (juce::Component& c) : content (c)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

KeyboardFocusReturn::~KeyboardFocusReturn()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void KeyboardFocusReturn::globalFocusChanged (juce::Component* focused)
{
    if (focused != nullptr || ! content.isShowing())
        return;

    // A menu still open holds the focus until it closes. Its callbacks run in the reverse
    // order of their attaching, so the focus is given back only after the menu's own ones,
    // once its choice is done: a dialog the choice opened takes the focus instead.
    auto& modals = *juce::ModalComponentManager::getInstance();
    if (auto* modal = modals.getModalComponent (0))
    {
        modals.attachCallback (modal, juce::ModalCallbackFunction::create (
            [self = juce::WeakReference<KeyboardFocusReturn> (this)] (int) {
                juce::MessageManager::callAsync ([self] {
                    if (self != nullptr)
                        self->giveFocusBack();
                });
            }));
        return;
    }
    giveFocusBack();
}

void KeyboardFocusReturn::giveFocusBack()
{
    // Only while the focus is still the program's (another application's window keeps it)
    // and no modal window of its own, such as a dialog, is up in front of this one.
    auto* peer = content.getPeer();
    auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    if (peer == nullptr || ! content.isShowing() || ! juce::Process::isForegroundProcess()
        || juce::Component::getCurrentlyFocusedComponent() != nullptr
        || (modal != nullptr && modal->getPeer() != peer))
        return;

    auto* last = peer->getLastFocusedSubcomponent();
    (content.isParentOf (last) ? last : &content)->grabKeyboardFocus();
}

} // namespace quillstrand::appkit
