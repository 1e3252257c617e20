/*
 * Runs the show-folder menu command with a launcher that reports failure and checks the notice
 * that results. The notice handler flattens title, text and warning flag into one string, so a
 * single entry can be checked at both ends.
 */
#include <gtest/gtest.h>

#include "appkit/DesktopLauncher.h"
#include "editor/PresetActions.h"
#include "processor/TarnwellAudioProcessor.h"

#include <utility>

// "Show the presets folder" where the desktop cannot show it (no xdg-open) says why in a
// notice, in place of doing nothing.
TEST (PresetFolderNotice, WhereTheFolderCannotBeShownANoticeSaysWhy)
{
    TarnwellAudioProcessor processor;
    PresetActions::Callbacks callbacks;
    callbacks.showModel = [] (const auto&) {};
    callbacks.rebuildIrLists = [] {};
    callbacks.refreshSlots = [] {};
    callbacks.syncFilters = [] {};
    callbacks.updateUndoButtons = [] {};
    PresetActions actions (processor, callbacks);
    juce::StringArray notices;
    actions.notify = [&notices] (const juce::String& title, const juce::String& text, bool warning) {
        notices.add (title + "|" + text + (warning ? "|warning" : ""));
    };

    auto previous = quillstrand::appkit::launcher::setRunner ([] (const juce::StringArray&) { return false; });
    actions.handleMenuResult (PresetActions::showFolderId);
    // Put back before the assertions, because ASSERT_EQ returns from the test on failure and would
    // leave the failing runner in place for later tests.
    quillstrand::appkit::launcher::setRunner (std::move (previous));

    ASSERT_EQ (notices.size(), 1);
    EXPECT_TRUE (notices[0].startsWith ("Presets folder not shown|The folder " + presetsDirectory().getFullPathName() + " cannot be shown: "))
        << notices[0];
    EXPECT_TRUE (notices[0].endsWith ("|warning"));
}
