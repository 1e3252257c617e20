/*
 * Drives the register commands (copy, paste, undo, select, keys and menu) against a real audio
 * processor while the system clipboard is swapped for one in memory. The tests change the gain or
 * a stored register, run a command, then read the result back from the processor's history, the
 * gain parameter and the clipboard's content and copy count. A refresh counter and recorded
 * notices show what the user interface would have been told. Later tests feed in clipboard text
 * that must be refused, then check that a sound pasted back is exact.
 */
#include <gtest/gtest.h>

#include "appkit/ClipboardSeam.h"
#include "editor/RegisterActions.h"
#include "processor/TarnwellAudioProcessor.h"
#include "state/Sound.h"
#include "support/ExactValues.h"
#include "support/RepeatedText.h"

using quillstrand::appkit::MemoryClipboard;
using quillstrand::appkit::ScopedClipboardOverride;

namespace
{
// Declaration order matters here: the override takes the memory clipboard and the actions take the
// processor, so both must be built first. Destruction runs the other way, so nothing is left
// pointing at a destroyed member.
struct RegisterFixture : ::testing::Test
{
    std::unique_ptr<TarnwellAudioProcessor> processor = std::make_unique<TarnwellAudioProcessor>();
    MemoryClipboard memory;
    ScopedClipboardOverride useMemory { memory };
    int refreshes = 0;
    RegisterActions actions { *processor, [this] { ++refreshes; } };

    // Takes the normalised 0 to 1 value, not decibels. The commit closes the change as an undo
    // step of its own; without it, the undo checks would have no earlier gain to return to.
    void setGain (float normalised)
    {
        processor->parameters.getParameter ("gain")->setValueNotifyingHost (normalised);
        processor->history.commit();
    }

    float gain() const { return processor->parameters.getParameter ("gain")->getValue(); }

    // Returns the first item whose text matches exactly, looking into sub-menus as well, or null
    // when there is none. The pointer leads into the menu passed in, so that menu must outlive it.
    static juce::PopupMenu::Item* findItem (juce::PopupMenu& menu, const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().text == text)
                return &it.getItem();
        return nullptr;
    }
};
} // namespace

TEST_F (RegisterFixture, CopyAndPasteThroughTheClipboard)
{
    setGain (0.25f);
    actions.copyRegisterToClipboard (0);
    ASSERT_TRUE (memory.content.startsWith ("<?xml"));
    const auto copied = juce::ValueTree::fromXml (memory.content);
    EXPECT_TRUE (actions.isPastableSound (copied));

    // Paste into register B: it becomes B's sound without touching the live one.
    setGain (0.75f);
    EXPECT_TRUE (actions.pasteRegisterFromClipboard (1));
    EXPECT_TRUE (processor->history.hasStored (1));
    EXPECT_FLOAT_EQ (gain(), 0.75f);
    // Selecting B makes its stored sound live. The gain moves from 0.75 to 0.25, which proves that
    // the paste stored the copied sound and not the current one.
    actions.select (1);
    EXPECT_NEAR (gain(), 0.25f, 1e-4f);

    // Into the active register: applied live, one undo step away.
    actions.copyRegisterToClipboard (1);
    // Register 1 is active now, so this edit is live. The paste takes the gain from 0.5 to 0.25,
    // and a single undo brings 0.5 back.
    setGain (0.5f);
    EXPECT_TRUE (actions.pasteRegisterFromClipboard (1));
    EXPECT_NEAR (gain(), 0.25f, 1e-4f);
    actions.undo();
    EXPECT_NEAR (gain(), 0.5f, 1e-4f);

    // Copying an empty register leaves the clipboard as it was.
    const auto copies = memory.copies;
    // The number of copies is compared, not the text, so writing the same content again would also
    // be noticed.
    actions.copyRegisterToClipboard (3);
    actions.copyRegisterToClipboard (7);
    EXPECT_EQ (memory.copies, copies);
}

TEST_F (RegisterFixture, OnlyASoundOfThisProcessorPastes)
{
    // The entries fail at different depths: no XML at all, the right root with nothing inside, the
    // right root and Params around a foreign child, and a different root around Params and PARAMS.
    const char* refused[] = {
        "plain text",
        "<Sound/>",
        "<Sound><Params><OTHER/></Params></Sound>",
        "<Workspace><Params><PARAMS/></Params></Workspace>",
    };
    for (const auto* text : refused)
    {
        memory.content = text;
        // A refusal must also leave the refresh callback uncalled, since nothing changed that
        // would need redrawing.
        const auto before = refreshes;
        EXPECT_FALSE (actions.pasteRegisterFromClipboard (0)) << text;
        EXPECT_EQ (refreshes, before);
    }
}

TEST_F (RegisterFixture, KeysSelectUndoAndWaitForTheDrag)
{
    setGain (0.3f);
    setGain (0.6f);
    // JUCE maps this modifier to Command on macOS and to Ctrl on Windows and Linux.
    const auto ctrl = juce::ModifierKeys::commandModifier;

    // The digit '2' stands for register 1, counted from zero. With a second argument of 1 the key
    // is reported as handled, yet the active register stays 0.
    EXPECT_TRUE (actions.handleKey (juce::KeyPress ('2'), 1));   // swallowed during a drag
    EXPECT_EQ (processor->history.active, 0);
    EXPECT_TRUE (actions.handleKey (juce::KeyPress ('2'), 0));
    EXPECT_EQ (processor->history.active, 1);
    EXPECT_TRUE (actions.handleKey (juce::KeyPress ('1'), 0));

    // The history of register 0 must survive the trip to register 1 and back: undo goes from 0.6
    // to 0.3 and redo returns to 0.6. Upper and lower case key codes are both used, as the
    // letter's case must not matter.
    EXPECT_TRUE (actions.handleKey (juce::KeyPress ('Z', ctrl, 0), 0));
    EXPECT_NEAR (gain(), 0.3f, 1e-4f);
    EXPECT_TRUE (actions.handleKey (juce::KeyPress ('z', ctrl | juce::ModifierKeys::shiftModifier, 0), 0));
    EXPECT_NEAR (gain(), 0.6f, 1e-4f);

    EXPECT_TRUE (actions.handleKey (juce::KeyPress ('C', ctrl, 0), 1));   // copies even while dragging
    EXPECT_EQ (memory.copies, 1);
    // False leaves the key to other handlers, unlike the digit above, which was consumed. The
    // clipboard holds the sound just copied, so the same key works once the drag is over.
    EXPECT_FALSE (actions.handleKey (juce::KeyPress ('V', ctrl, 0), 1));  // passed on while dragging
    EXPECT_TRUE (actions.handleKey (juce::KeyPress ('V', ctrl, 0), 0));

    memory.content = "not a sound";
    EXPECT_FALSE (actions.handleKey (juce::KeyPress ('V', ctrl, 0), 0));
    // The modifiers must fit as well: Shift with '2' selects nothing, and a bare 'Z' is no undo.
    EXPECT_FALSE (actions.handleKey (juce::KeyPress ('2', juce::ModifierKeys::shiftModifier, 0), 0));
    EXPECT_FALSE (actions.handleKey (juce::KeyPress ('Z'), 0));
}

TEST_F (RegisterFixture, MenuOffersOnlyUsableSources)
{
    memory.content = "plain text";
    auto menuB = actions.snapshotMenu (1);
    auto* copyHere = findItem (menuB, "Copy here from");
    ASSERT_NE (copyHere, nullptr);
    ASSERT_NE (copyHere->subMenu, nullptr);
    EXPECT_EQ (copyHere->subMenu->getNumItems(), 1);   // only A, the active one
    EXPECT_FALSE (findItem (menuB, "Copy this to")->isEnabled);
    EXPECT_FALSE (findItem (menuB, "Copy sound")->isEnabled);
    EXPECT_FALSE (findItem (menuB, "Paste sound")->isEnabled);

    actions.copyRegisterToClipboard (0);
    auto menuA = actions.snapshotMenu (0);
    // The active register's entry carries the shortcut in its text, while B's entry above was
    // plain "Copy sound". The key description differs between platforms, so the expected label is
    // built from it here.
    const auto copyHint = "Copy sound  (" + juce::KeyPress ('C', juce::ModifierKeys::commandModifier, 0).getTextDescriptionWithIcons() + ")";
    ASSERT_NE (findItem (menuA, copyHint), nullptr);
    EXPECT_TRUE (findItem (menuA, copyHint)->isEnabled);
    // Disabled because no other register holds a sound yet.
    EXPECT_EQ (findItem (menuA, "Copy here from")->isEnabled, false);

    // "Copy this to" B from A's menu, then a dragged copy onto itself does nothing.
    setGain (0.4f);
    // Result 201 from register 0's menu fills register 1. Further down, 100 from register 2's menu
    // fetches from register 0.
    actions.handleMenuResult (0, 201);
    EXPECT_TRUE (processor->history.hasStored (1));
    const auto before = refreshes;
    actions.copy (2, 2);
    EXPECT_EQ (refreshes, before);
    actions.handleMenuResult (2, 100);   // A onto C
    EXPECT_TRUE (processor->history.hasStored (2));
}

// The clipboard can hold any text: one the XML parser must not see, or one of more distinct
// names than the framework's pool of names takes quickly, is neither offered nor pasted, and
// a paste says why.
TEST_F (RegisterFixture, HostileClipboardTextIsRefusedBeforeTheParser)
{
    setGain (0.25f);
    actions.copyRegisterToClipboard (0);
    // The XML declaration is cut off because a DOCTYPE is put in front below, and a declaration
    // may stand only at the very start of a document.
    const auto sound = memory.content.fromFirstOccurrenceOf ("?>", false, false);
    juce::StringArray notices;
    actions.notify = [&] (const juce::String& title, const juce::String& text) { notices.add (title + ": " + text); };

    juce::String deep;
    for (int i = 0; i < 40; ++i)
        deep << "<x>";
    for (int i = 0; i < 40; ++i)
        deep << "</x>";

    // Each text is a working sound changed in one respect, so a refusal can be put down to that
    // change.
    const juce::String hostile[] = {
        "<!DOCTYPE Sound [<!ENTITY a \"x\">]>" + sound,
        sound.replace ("</Sound>", deep + "</Sound>"),
        sound.replace ("</Sound>", juce::String (testsupport::distinctNamesDescending (19800)) + "</Sound>"),   // no other bound
    };
    // If the closing tag were missing, replace would change nothing and the text would still be a
    // valid sound. This makes sure that the nesting really went in.
    ASSERT_TRUE (hostile[1].contains (deep));
    // The live gain now differs from the copied 0.25, so a paste that slipped through into the
    // live sound would show.
    setGain (0.75f);
    for (const auto& text : hostile)
    {
        memory.content = text;
        auto menu = actions.snapshotMenu (1);
        auto* paste = findItem (menu, "Paste sound");
        ASSERT_NE (paste, nullptr);
        EXPECT_FALSE (paste->isEnabled);
        EXPECT_FALSE (actions.handleKey (juce::KeyPress ('V', juce::ModifierKeys::commandModifier, 0), 0));
        EXPECT_FALSE (actions.pasteRegisterFromClipboard (1));
        EXPECT_FALSE (processor->history.hasStored (1));
        EXPECT_FLOAT_EQ (gain(), 0.75f);
    }
    // Three texts, each tried by key and by direct call, give six notices; building the menu adds
    // none. Indices 0, 2 and 4 are therefore the first notice for each text.
    ASSERT_EQ (notices.size(), 6);
    EXPECT_EQ (notices[0], "Sound not pasted: The clipboard's text was not read: DocumentType");
    EXPECT_EQ (notices[2], "Sound not pasted: The clipboard's text was not read: DepthLimit");
    EXPECT_EQ (notices[4], "Sound not pasted: The clipboard's text was not read: NameLimit");

    // The sound itself still pastes.
    memory.content = sound;
    EXPECT_TRUE (actions.pasteRegisterFromClipboard (1));
}

// Shapes that hid nesting or floods from a looser pre-check, each on a real sound that would
// paste: right-clicking a register and Ctrl+V neither crash nor stall, nothing is offered
// or pasted, and like any other text that is not a sound, nothing is said.
TEST_F (RegisterFixture, HiddenNestingAndFloodsOnTheClipboardAreRefused)
{
    using testsupport::repeated;
    setGain (0.25f);
    actions.copyRegisterToClipboard (0);
    const auto sound = memory.content.fromFirstOccurrenceOf ("?>", false, false).trim().toStdString();
    // The helper below cuts exactly six characters, the length of "<Sound", so the text has to
    // begin with that tag.
    ASSERT_EQ (sound.rfind ("<Sound", 0), 0u);
    juce::StringArray notices;
    actions.notify = [&] (const juce::String& title, const juce::String& text) { notices.add (title + ": " + text); };

    // Puts text between the root's name and whatever follows it, so the insertion lands inside the
    // start tag itself.
    const auto withInStartTag = [&] (const std::string& inside) { return "<Sound " + inside + sound.substr (6); };
    const auto beforeEnd = [&] (const std::string& text, const std::string& inner) {
        return text.substr (0, text.rfind ("</Sound>")) + inner + "</Sound>";
    };
    const auto nested = repeated ("<b>", 30000) + repeated ("</b>", 30000);
    std::string attributes;
    for (int i = 0; i < 80000; ++i)
        attributes += " a" + std::to_string (i) + "='1'";

    // The first four hold a lone quote, which a scan that pairs quotes could take as the start of
    // a long attribute value, hiding the tags behind it. The last two put a > into a comment
    // inside the start tag, where a scan that stops at > would miss the 80000 entities or
    // attributes that follow.
    const std::string hostile[] = {
        beforeEnd (withInStartTag ("<!-- \" -->"), nested),
        beforeEnd (sound, "<a \"" + repeated ("<b>", 200000)),
        beforeEnd (withInStartTag ("<?p \" ?>"), nested),
        beforeEnd (sound, "<x\"y>" + nested),
        withInStartTag ("<!-- > --> x=\"" + repeated ("&amp;", 80000) + "\""),
        withInStartTag ("<!-- > -->" + attributes),
    };
    setGain (0.75f);
    for (const auto& text : hostile)
    {
        memory.content = juce::String::fromUTF8 (text.data(), (int) text.size());
        auto menu = actions.snapshotMenu (1);
        auto* paste = findItem (menu, "Paste sound");
        ASSERT_NE (paste, nullptr);
        // Just the start of the text is printed on failure, as these strings run to hundreds of
        // thousands of characters.
        EXPECT_FALSE (paste->isEnabled) << text.substr (0, 60);
        EXPECT_FALSE (actions.handleKey (juce::KeyPress ('V', juce::ModifierKeys::commandModifier, 0), 0));
        EXPECT_FALSE (actions.pasteRegisterFromClipboard (1));
        EXPECT_FALSE (processor->history.hasStored (1));
        EXPECT_FLOAT_EQ (gain(), 0.75f);
    }
    EXPECT_TRUE (notices.isEmpty()) << notices.joinIntoString ("\n");

    // The unchanged text pastes, so the refusals came from what was inserted.
    memory.content = sound;
    EXPECT_TRUE (actions.pasteRegisterFromClipboard (1));
}

TEST_F (RegisterFixture, APastedSoundBringsItsValuesBitForBit)
{
    const auto cases = exactvalues::table (processor->parameters);
    // The exact values are written into the sound and its text, not into the processor, so they
    // can reach the parameters only through the paste.
    auto sound = Sound::fromProcessor (*processor);
    exactvalues::write (sound.params, cases);
    memory.content = Sound::toValueTree (sound).toXmlString();

    // The second and third rounds paste over values that are already in place, so repeated pasting
    // must not make them drift.
    for (int paste = 0; paste < 3; ++paste)
    {
        ASSERT_TRUE (actions.pasteRegisterFromClipboard (processor->history.active));
        exactvalues::expectKept (processor->parameters, cases, "paste");
    }
}

// Copying the sound, changing it and pasting the copy back undoes the change: the sound is
// the saved one again.
TEST_F (RegisterFixture, PastingBackACopiedSoundUndoesEveryChange)
{
    // The fixed seed gives the same sequence of values on each run, so a failing round can be
    // repeated.
    juce::Random random (85);
    const auto dragEveryControl = [&]
    {
        // Switches and choices are left alone. The single commit after the loop turns the whole
        // sweep into one history step.
        for (const auto& spec : tarnwell::kParamSpecs)
            if (spec.kind == tarnwell::ParamKind::Float)
                processor->parameters.getParameter (spec.id)->setValueNotifyingHost (random.nextFloat());
        processor->history.commit();
    };
    for (int round = 0; round < 12; ++round)
    {
        dragEveryControl();
        // The baseline is settled on the same values that are copied next. The second sweep moves
        // away from them, and the paste must restore the sound's text character for character,
        // which is stricter than comparing values within a tolerance.
        processor->settleBaseline();
        actions.copyRegisterToClipboard (processor->history.active);

        dragEveryControl();
        ASSERT_TRUE (actions.pasteRegisterFromClipboard (processor->history.active));
        EXPECT_EQ (processor->currentSoundText(), processor->baselineText) << "round " << round;
    }
}
