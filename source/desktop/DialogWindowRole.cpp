// The framework's X11 window system (its display connection and Xlib entry points).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "desktop/DialogWindowRole.h"

#include "desktop/DesktopConnection.h"

namespace quillstrand::desktop
{

namespace
{
bool showsOnDesktop (const juce::Component& window)
{
    return window.isOnDesktop() && window.isVisible() && window.getPeer() != nullptr;
}

juce::Component* uppermostModalWindowBelow (const juce::Component* dialog)
{
    auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating();
    if (modal == nullptr)
        return nullptr;

    // Windows above the dialog (it may not be modal yet) are not what it was opened over.
    auto first = 0;
    for (int i = 0; i < modal->getNumModalComponents(); ++i)
        if (modal->getModalComponent (i) == dialog)
            first = i + 1;

    // Menus and call-out boxes are modal too, but they go as soon as anything else is done.
    for (int i = first; i < modal->getNumModalComponents(); ++i)
        if (auto* window = dynamic_cast<juce::TopLevelWindow*> (modal->getModalComponent (i)))
            if (window != dialog && showsOnDesktop (*window))
                return window;
    return nullptr;
}

bool isDialog (const juce::Component& window)
{
    return dynamic_cast<const juce::AlertWindow*> (&window) != nullptr || dynamic_cast<const juce::DialogWindow*> (&window) != nullptr;
}

juce::Component* mainWindow (const juce::Component* dialog)
{
    // A dialog dismissed a moment ago may still show, no longer modal: it is no main window.
    juce::Component* found = nullptr;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
    {
        auto* window = juce::TopLevelWindow::getTopLevelWindow (i);
        if (window == dialog || ! showsOnDesktop (*window) || window->isCurrentlyModal (false) || isDialog (*window))
            continue;
        if (window->isActiveWindow())
            return window;
        if (found == nullptr)
            found = window;
    }
    return found;
}

::Window nativeWindow (const juce::Component& window)
{
    auto* peer = window.getPeer();
    return peer != nullptr ? (::Window) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
}
} // namespace

DialogWindowRole::DialogWindowRole (juce::Component& d, juce::Component* o) : dialog (d), owner (o)
{
    dialog.addComponentListener (this);
    tellWindowManager();
}

DialogWindowRole::~DialogWindowRole()
{
    dialog.removeComponentListener (this);
}

juce::Component* DialogWindowRole::findOwner (const juce::Component* dialog, juce::Component* given)
{
    if (given != nullptr)
        if (auto* window = given->getTopLevelComponent(); window != dialog && window->isOnDesktop())
            return window;
    if (auto* below = uppermostModalWindowBelow (dialog))
        return below;
    return mainWindow (dialog);
}

juce::Component* DialogWindowRole::ownerWindow() const
{
    return findOwner (&dialog, owner.getComponent());
}

void DialogWindowRole::componentParentHierarchyChanged (juce::Component&)
{
    // The framework makes a new window for a new title bar style; it maps it at once only
    // where the dialog shows already.
    tellWindowManager();
}

void DialogWindowRole::componentVisibilityChanged (juce::Component&)
{
    // A top-level window maps itself as it learns that it shows, before its listeners hear
    // of it: the role was told at the window's making. This only follows a change of owner.
    if (dialog.isVisible())
        tellWindowManager();
}

void DialogWindowRole::tellWindowManager()
{
    // Sent on the framework's connection, so that the window manager has it before the
    // framework's map, whose request follows on the same connection.
    auto* display = DesktopConnection::frameworkDisplay();
    const auto window = dialog.isOnDesktop() ? nativeWindow (dialog) : 0;
    auto* own = window != 0 && display != nullptr ? DesktopConnection::get() : nullptr;
    if (own == nullptr)
        return;

    const auto* ownerComponent = ownerWindow();
    const auto ownerNative = ownerComponent != nullptr ? nativeWindow (*ownerComponent) : 0;
    if (window == toldWindow && ownerNative == toldOwner)
        return;
    toldWindow = window;
    toldOwner = ownerNative;

    // Atoms are the server's, whichever connection asks: asking on our own connection
    // waits for no reply on the framework's.
    const auto typeAtom = XInternAtom (own->display(), "_NET_WM_WINDOW_TYPE", False);
    const auto dialogType = XInternAtom (own->display(), "_NET_WM_WINDOW_TYPE_DIALOG", False);

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x11 = juce::X11Symbols::getInstance();
    x11->xChangeProperty (display, window, typeAtom, XA_ATOM, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*> (&dialogType), 1);
    if (ownerNative != 0)
        x11->xChangeProperty (display, window, XA_WM_TRANSIENT_FOR, XA_WINDOW, 32, PropModeReplace,
                              reinterpret_cast<const unsigned char*> (&ownerNative), 1);
    else
        x11->xDeleteProperty (display, window, XA_WM_TRANSIENT_FOR);
    x11->xFlush (display);
}

} // namespace quillstrand::desktop
