#include "appkit/KeyboardFocusReturn.h"

namespace quillstrand::appkit
{

void KeyboardFocusReturn::attachTo (juce::Component& content)
{
    new KeyboardFocusReturn (content); // deleted with the content
}

KeyboardFocusReturn::KeyboardFocusReturn (juce::Component& c) : content (c)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
    content.addComponentListener (this);
}

KeyboardFocusReturn::~KeyboardFocusReturn()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    content.removeComponentListener (this);
}

void KeyboardFocusReturn::componentBeingDeleted (juce::Component&)
{
    delete this;
}

void KeyboardFocusReturn::globalFocusChanged (juce::Component* focused)
{
    if (focused != nullptr || ! content.isShowing())
        return;

    // A menu still open holds the focus until it closes; the framework deletes its window first.
    auto& modals = *juce::ModalComponentManager::getInstance();
    if (auto* modal = modals.getModalComponent (0))
    {
        modals.attachCallback (modal, juce::ModalCallbackFunction::create (
            [self = juce::WeakReference<KeyboardFocusReturn> (this)] (int) {
                if (self != nullptr)
                    self->giveFocusBack();
            }));
        return;
    }
    giveFocusBack();
}

void KeyboardFocusReturn::giveFocusBack()
{
    // Only while the focus is still the program's: another application's window keeps it.
    auto* peer = content.getPeer();
    if (peer == nullptr || ! content.isShowing() || ! juce::Process::isForegroundProcess()
        || juce::Component::getCurrentlyFocusedComponent() != nullptr)
        return;

    auto* last = peer->getLastFocusedSubcomponent();
    (content.isParentOf (last) ? last : &content)->grabKeyboardFocus();
}

} // namespace quillstrand::appkit
