#include <gtest/gtest.h>

#include "appkit/Dialog.h"

#include "support/ScopedTestDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The program's dialogs open centred over the window they belong to, also where no window
// of the program's is active (a file dropped from another program's window): the
// framework alone would centre them on the screen.
TEST (Dialog, CentredOverItsOwner)
{
    testsupport::ScopedTestDisplay screen ({ 0, 0, 1920, 1080 });
    juce::DocumentWindow main ("Main", juce::Colours::black, 0);
    main.setBounds (100, 150, 700, 500);
    main.setVisible (true);
    juce::DocumentWindow other ("Other", juce::Colours::black, 0);
    other.setBounds (1200, 500, 600, 400);

    struct Case
    {
        const char* what;
        juce::Component* given;
        juce::Component& expected;
    };
    const Case cases[] = {
        { "nothing given: the main window", nullptr, main },
        { "the window given", &other, other },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        quillstrand::appkit::Dialog dialog ("Preset not loaded", "Broken.halvorne: not a preset file",
                                            juce::MessageBoxIconType::WarningIcon, c.given);
        dialog.addButton ("OK", 0);
        const auto centre = dialog.getBounds().getCentre(), wanted = c.expected.getBounds().getCentre();
        EXPECT_LE (std::abs (centre.x - wanted.x), 1) << dialog.getBounds().toString();
        EXPECT_LE (std::abs (centre.y - wanted.y), 1) << dialog.getBounds().toString();
    }
}
