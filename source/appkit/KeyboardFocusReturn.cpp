#include "appkit/KeyboardFocusReturn.h"

#include "desktop/DesktopConnection.h"

#include <X11/Xlib.h>

namespace quillstrand::appkit
{
namespace
{
// Whether the X input focus is in a window of this program's or in none at all (the root
// window, or no window): only then may the program take it. Asked on the desktop code's
// own connection, whose reply leaves no framework events waiting.
bool inputFocusIsFree()
{
    auto* connection = quillstrand::desktop::DesktopConnection::get();
    if (connection == nullptr)
        return false;
    auto* display = connection->display();
    ::Window focus = None;
    int revertTo = 0;
    XGetInputFocus (display, &focus, &revertTo);
    if (focus == None || focus == PointerRoot)
        return true;

    for (auto window = focus;;)
    {
        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
            if ((::Window) (juce::pointer_sized_uint) juce::ComponentPeer::getPeer (i)->getNativeHandle() == window)
                return true;

        ::Window root = None, parent = None, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return false;
        if (children != nullptr)
            XFree (children);
        if (window == root)
            return true;
        if (parent == None || parent == root)
            return false;
        window = parent;
    }
}
} // namespace

KeyboardFocusReturn::KeyboardFocusReturn (juce::Component& c) : content (c)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

KeyboardFocusReturn::~KeyboardFocusReturn()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void KeyboardFocusReturn::contentFocusChanged (juce::Component::FocusChangeType cause)
{
    // Called while the window takes the focus, before it has it: the content's taking it
    // back makes the framework skip the window's own gain.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused != nullptr && focused->isParentOf (&content) && content.isShowing()
        && ! content.isCurrentlyBlockedByAnotherModalComponent())
    {
        focusInside();
        return;
    }

    // The framework gives the window's focus back to the component that had it as another
    // window of the program's closes. A button the user had clicked would then take a plain
    // Return; the content takes the focus instead. A click or Tab leaves it on the button.
    if (cause == juce::Component::focusChangedDirectly && dynamic_cast<juce::Button*> (focused) != nullptr
        && content.isParentOf (focused))
        content.grabKeyboardFocus();
}

bool KeyboardFocusReturn::noComponentInsideHasFocus() const
{
    // The window around the content holds the focus for nothing: its keys reach no
    // component inside it.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused == nullptr || focused->isParentOf (&content);
}

void KeyboardFocusReturn::focusInside()
{
    auto* peer = content.getPeer();
    auto* last = peer != nullptr ? peer->getLastFocusedSubcomponent() : nullptr;
    const auto keeps = content.isParentOf (last) && last->isShowing() && last->getWantsKeyboardFocus()
                    && dynamic_cast<juce::Button*> (last) == nullptr;
    (keeps ? last : &content)->grabKeyboardFocus();
}

void KeyboardFocusReturn::globalFocusChanged (juce::Component*)
{
    if (! noComponentInsideHasFocus() || ! content.isShowing())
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
    // Only while the X focus is still the program's or nobody's (a window of another
    // application keeps it) and no modal window of its own, such as a dialog, is up in front
    // of this one.
    auto* peer = content.getPeer();
    auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    if (peer == nullptr || ! content.isShowing() || ! noComponentInsideHasFocus()
        || (modal != nullptr && modal->getPeer() != peer) || ! inputFocusIsFree())
        return;

    focusInside();
}

} // namespace quillstrand::appkit
