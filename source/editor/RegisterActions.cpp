/*
 * Turns menu results and key presses into steps on the processor's compare history, and carries
 * sounds between its registers and the clipboard as XML text. The menu and the keyboard end in the
 * same copy and paste methods, and a change to the history is followed by the refresh callback.
 * Clipboard text goes through clipboardTree and then isPastableSound before it can reach a
 * register. snapshotMenu and handleMenuResult share their ids, so the two must change together.
 */
#include "editor/RegisterActions.h"

#include "appkit/ClipboardSeam.h"
#include "appkit/Dialog.h"
#include "processor/TarnwellAudioProcessor.h"
#include "state/Sound.h"
#include "state/XmlReader.h"

namespace
{
juce::String letterOf (int index)
{
    return juce::String::charToString ((juce::juce_wchar) ('A' + index));
}

// The key hint after a menu item, as the framework writes the key ("ctrl + C").
juce::String keyHint (juce::juce_wchar key)
{
    return "  (" + juce::KeyPress (key, juce::ModifierKeys::commandModifier, 0).getTextDescriptionWithIcons() + ")";
}
// The clipboard's text as a tree; any text can be there, so our own reader reads it, never
// the framework's parser. Text that is no XML, or malformed, gives an invalid tree as any
// other text that is not a sound does; a document type or a limit sets refusal.
juce::ValueTree clipboardTree (XmlRefusal& refusal)
{
    const auto read = readXml (quillstrand::appkit::textFromClipboard(), kClipboardSoundXmlLimits);
    refusal = read.refusal == XmlRefusal::malformed ? XmlRefusal::none : read.refusal;
    return read.root != nullptr ? juce::ValueTree::fromXml (*read.root) : juce::ValueTree();
}
} // namespace

RegisterActions::RegisterActions (TarnwellAudioProcessor& p, std::function<void()> refreshAfterHistoryStep)
    : processor (p),
      refresh (std::move (refreshAfterHistoryStep))
{
    notify = [] (const juce::String& title, const juce::String& text) {
        quillstrand::appkit::showNotice (juce::MessageBoxIconType::WarningIcon, title, text);
    };
}

void RegisterActions::select (int index)
{
    processor.selectRegister (index);
    if (refresh)
        refresh();
}

void RegisterActions::copy (int from, int to)
{
    if (from == to)
        return;
    const auto count = processor.history.registerCount;
    // An index out of range copies nothing, though the refresh below still runs.
    if (from >= 0 && from < count && to >= 0 && to < count)
        processor.history.copyRegister (from, to);
    if (refresh)
        refresh();
}

void RegisterActions::undo()
{
    // The history reports whether it took a step; with nothing to undo, the refresh is skipped.
    if (processor.history.undo() && refresh)
        refresh();
}

void RegisterActions::redo()
{
    if (processor.history.redo() && refresh)
        refresh();
}

bool RegisterActions::isUsable (int index) const
{
    return index == processor.history.active || processor.history.hasStored (index);
}

juce::ValueTree RegisterActions::soundOf (int index)
{
    auto& history = processor.history;
    if (index < 0 || index >= history.registerCount)
        return {};
    if (index == history.active)
        return Sound::toValueTree (Sound::fromProcessor (processor));
    // A ValueTree is a handle to shared data, so the caller gets a deep copy; edits to the
    // returned tree cannot reach the stored register.
    if (const auto& stored = history.registers[(size_t) index])
        return stored->createCopy();
    return {};
}

void RegisterActions::copyRegisterToClipboard (int index)
{
    const auto tree = soundOf (index);
    if (! tree.isValid())
        return;
    if (auto xml = tree.createXml())
        quillstrand::appkit::copyTextToClipboard (xml->toString());
}

bool RegisterActions::isPastableSound (const juce::ValueTree& tree) const
{
    // A missing child comes back as an invalid tree, whose type matches nothing, so the chain
    // needs no checks in between. Only the first child of "Params" is looked at.
    return tree.hasType ("Sound")
        && tree.getChildWithName ("Params").getChild (0).hasType (processor.parameters.state.getType());
}

bool RegisterActions::pasteRegisterFromClipboard (int index)
{
    auto refusal = XmlRefusal::none;
    const auto tree = clipboardTree (refusal);
    if (refusal != XmlRefusal::none && notify)
        notify ("Sound not pasted", juce::String ("The clipboard's text was not read: ") + xmlRefusalName (refusal));
    if (! isPastableSound (tree))
        return false;

    auto& history = processor.history;
    // The busy flag is held across the commit and the paste, and a call that finds it already set
    // leaves the registers alone.
    if (index >= 0 && index < history.registerCount && ! history.busy)
    {
        history.busy = true;
        // A dragged change becomes its own undo step before the paste replaces it.
        if (history.gestureDepth > 0)
        {
            history.gestureDepth = 0;
            history.commitPending();
        }
        history.pasteIntoRegister (index, tree, {});
        history.busy = false;
    }

    if (refresh)
        refresh();
    return true;
}

juce::PopupMenu RegisterActions::snapshotMenu (int index) const
{
    juce::PopupMenu copyFrom, copyTo;
    // An empty register can be a target but not a source, so only the "from" list is filtered. For
    // index 1 of four registers, the "to" ids are 200, 202 and 203.
    for (int j = 0; j < processor.history.registerCount; ++j)
    {
        if (j == index)
            continue;
        if (isUsable (j))
            copyFrom.addItem (100 + j, letterOf (j));
        copyTo.addItem (200 + j, letterOf (j));
    }

    const auto active = index == processor.history.active;
    auto refusal = XmlRefusal::none;
    // The refusal is dropped here: opening the menu only greys out the paste item, and the notice
    // is left to the paste itself.
    const auto pastable = isPastableSound (clipboardTree (refusal));

    juce::PopupMenu menu;
    menu.addSectionHeader ("Snapshot " + letterOf (index));
    menu.addSubMenu ("Copy here from", copyFrom, copyFrom.getNumItems() > 0);
    menu.addSubMenu ("Copy this to", copyTo, isUsable (index));
    menu.addSeparator();
    // The hint appears only for the active register because the keys act on that one, whichever
    // menu is open.
    menu.addItem (1, "Copy sound" + (active ? keyHint ('C') : juce::String()), isUsable (index));
    menu.addItem (2, "Paste sound" + (active ? keyHint ('V') : juce::String()), pastable);
    return menu;
}

void RegisterActions::showSnapshotMenu (int index, juce::Component& anchor, juce::LookAndFeel* menuLook)
{
    auto menu = snapshotMenu (index);
    menu.setLookAndFeel (menuLook);
    // The call returns before a choice is made, so index is captured by value and the result
    // applies to the register the menu was opened for.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&anchor),
                        [weak = juce::WeakReference<RegisterActions> (this), index] (int result) {
                            if (auto* self = weak.get())
                                self->handleMenuResult (index, result);
                        });
}

void RegisterActions::handleMenuResult (int index, int result)
{
    // A dismissed menu gives 0, which matches no branch. For index 0, result 102 copies register 2
    // into 0, while 202 copies 0 into 2.
    if (result == 1)
        copyRegisterToClipboard (index);
    else if (result == 2)
        pasteRegisterFromClipboard (index);
    else if (result >= 100 && result < 100 + processor.history.registerCount)
        copy (result - 100, index);
    else if (result >= 200 && result < 200 + processor.history.registerCount)
        copy (index, result - 200);
}

bool RegisterActions::handleKey (const juce::KeyPress& key, int openGestures)
{
    // The flags are compared for equality below, so a mouse button held during a drag has to be
    // stripped or no shortcut would match.
    const auto mods = key.getModifiers().withoutMouseButtons();
    const auto code = key.getKeyCode();
    const auto plain = mods.getRawFlags() == 0;
    const auto command = mods.getRawFlags() == juce::ModifierKeys::commandModifier;
    const auto commandShift = mods.getRawFlags() == (juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier);
    const auto idle = openGestures <= 0;

    if (plain && code >= '1' && code <= '4')
    {
        // Key '3' gives index 2, the register shown as C.
        if (idle)
            select (code - '1');
        return true;
    }

    // Letters arrive in upper case, or in lower case from some keyboards.
    const auto letter = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code);
    if (command && letter == 'Z')
    {
        if (idle)
            undo();
        return true;
    }
    if (commandShift && letter == 'Z')
    {
        if (idle)
            redo();
        return true;
    }
    if (command && letter == 'C')
    {
        // Copying only reads the sound, so it needs no idle check.
        copyRegisterToClipboard (processor.history.active);
        return true;
    }
    // The result is also false when the clipboard holds no pastable sound, so the key then stays
    // available to others.
    if (command && letter == 'V')
        return idle && pasteRegisterFromClipboard (processor.history.active);

    return false;
}
