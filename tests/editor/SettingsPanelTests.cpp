/*
 * Builds the settings panel with callbacks that append what they receive to plain vectors, then
 * checks its layout, the values it reports and how it is painted. The callbacks hold the vectors
 * by reference, so each test declares its reports before the panel. Controls are driven directly
 * through their state or click handlers, without a window or a mouse.
 */
#include <gtest/gtest.h>

#include "editor/SettingsPanel.h"
#include "editor/TarnwellLookAndFeel.h"
#include "support/Painting.h"

#include <vector>

namespace
{
// One list per callback, so a test can check the order and number of calls as well as the values.
struct Reports
{
    std::vector<bool> headTrim, spectrum, window;
    std::vector<int> input;
    std::vector<double> zoom;
};

SettingsPanel::ZoomSteps stepsFor (Reports& reports, bool low, std::array<bool, 5> fits)
{
    SettingsPanel::ZoomSteps steps;
    // The second step is ticked at the start in each panel built here.
    steps.current = { false, true, false, false, false };
    steps.fits = fits;
    steps.low = low;
    steps.onZoom = [&reports] (double z) { reports.zoom.push_back (z); };
    steps.onWindow = [&reports] (bool l) { reports.window.push_back (l); };
    return steps;
}

// By default the first three zoom steps fit the display and the last two do not. The fixed
// arguments switch head trim on and the spectrum off.
std::unique_ptr<SettingsPanel> makePanel (Reports& reports, int inputSource = 0, bool low = false,
                                          std::array<bool, 5> fits = { true, true, true, false, false })
{
    return std::make_unique<SettingsPanel> (
        true, inputSource, false,
        [&reports] (bool on) { reports.headTrim.push_back (on); },
        [&reports] (int v) { reports.input.push_back (v); },
        [&reports] (bool on) { reports.spectrum.push_back (on); },
        stepsFor (reports, low, fits));
}
} // namespace

TEST (SettingsPanel, LaysOutItsRowsAtTheirPlaces)
{
    Reports reports;
    auto panel = makePanel (reports);
    // The panel gives itself this size; nothing here has called setSize yet.
    ASSERT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 264, 282));

    EXPECT_EQ (panel->titleLabel.getY(), 12);
    EXPECT_EQ (panel->headTrimToggle.getBounds(), juce::Rectangle<int> (14, 52, 236, 26));
    EXPECT_EQ (panel->inputBox.getBounds(), juce::Rectangle<int> (72, 85, 118, 20));
    EXPECT_EQ (panel->dividerY, 115);
    EXPECT_EQ (panel->spectrumToggle.getY(), 137);
    // The buttons are 44 wide with gaps of 4, so each starts 48 after the one before. The last
    // ends at 206 + 44 = 250, which leaves the same margin of 14 on the right as on the left.
    const int zoomX[] = { 14, 62, 110, 158, 206 };
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ (panel->zoomButtons[i].getBounds(), juce::Rectangle<int> (zoomX[i], 183, 44, 24)) << i;
    EXPECT_EQ (panel->wideButton.getBounds(), juce::Rectangle<int> (72, 213, 87, 24));
    EXPECT_EQ (panel->lowButton.getBounds(), juce::Rectangle<int> (163, 213, 87, 24));

    // Squeezed, the lowest rows shrink to nothing first.
    panel->setSize (264, 140);
    EXPECT_EQ (panel->spectrumToggle.getHeight(), 0);
    EXPECT_EQ (panel->lowButton.getHeight(), 0);
    EXPECT_EQ (panel->headTrimToggle.getHeight(), 26);
}

TEST (SettingsPanel, ReportsTogglesAndInputRouting)
{
    Reports reports;
    auto panel = makePanel (reports, 2);
    // The source counts from 0 while the box's ids count from 1, because a JUCE combo box keeps id
    // 0 for "nothing selected". Source 2 is therefore id 3.
    EXPECT_EQ (panel->inputBox.getSelectedId(), 3);
    EXPECT_TRUE (panel->headTrimToggle.getToggleState());
    EXPECT_FALSE (panel->spectrumToggle.getToggleState());
    EXPECT_TRUE (reports.input.empty());   // the initial values are set silently

    panel->headTrimToggle.setToggleState (false, juce::sendNotificationSync);
    panel->spectrumToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (reports.headTrim, std::vector<bool> { false });
    EXPECT_EQ (reports.spectrum, std::vector<bool> { true });

    // Starting from id 3, each step is a real change, which the box needs before it notifies. The
    // ids 2, 1, 3 arrive as sources 1, 0, 2.
    for (int id : { 2, 1, 3 })
        panel->inputBox.setSelectedId (id, juce::sendNotificationSync);
    // Clearing the selection reports source 0, not -1.
    panel->inputBox.setSelectedId (0, juce::sendNotificationSync);
    EXPECT_EQ (reports.input, (std::vector<int> { 1, 0, 2, 0 }));
}

TEST (SettingsPanel, ZoomStepsTickOneAndDisableWhatDoesNotFit)
{
    Reports reports;
    auto panel = makePanel (reports);
    EXPECT_EQ (panel->zoomButtons[0].getButtonText(), "75 %");
    EXPECT_EQ (panel->zoomButtons[4].getButtonText(), "200 %");
    EXPECT_TRUE (panel->zoomButtons[1].getToggleState());
    EXPECT_TRUE (panel->zoomButtons[2].isEnabled());
    EXPECT_FALSE (panel->zoomButtons[3].isEnabled());
    EXPECT_EQ (panel->zoomButtons[2].getTooltip(), "Scale the window to 125 %");
    EXPECT_EQ (panel->zoomButtons[3].getTooltip(), "The display cannot hold the window at 150 %");

    // Calling the handler skips the button's own click toggling, so the tick seen afterwards was
    // set by the panel. It moves from the second step to the third.
    panel->zoomButtons[2].onClick();
    panel->zoomButtons[2].onClick();   // a chosen step stays chosen
    EXPECT_EQ (reports.zoom, (std::vector<double> { 1.25, 1.25 }));
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ (panel->zoomButtons[i].getToggleState(), i == 2) << i;
}

TEST (SettingsPanel, WindowButtonsAreExclusive)
{
    Reports reports;
    auto panel = makePanel (reports, 0, true);
    EXPECT_TRUE (panel->lowButton.getToggleState());
    EXPECT_FALSE (panel->wideButton.getToggleState());

    // Low is already chosen, and pressing it again still reports. The value says whether the low
    // window is wanted, so Wide reports false.
    panel->lowButton.onClick();
    panel->wideButton.onClick();
    EXPECT_EQ (reports.window, (std::vector<bool> { true, false }));
    EXPECT_TRUE (panel->wideButton.getToggleState());
    EXPECT_FALSE (panel->lowButton.getToggleState());
}

TEST (SettingsPanelPicture, PaintsInTheProductLook)
{
    Reports reports;
    TarnwellLookAndFeel look;
    auto panel = makePanel (reports, 1, false);
    panel->setLookAndFeel (&look);

    // The call-out's own background, as the bubble shows it.
    juce::Image image (juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true);
    {
        // The inner block ends the drawing context before the image is saved and its pixels are
        // read.
        juce::Graphics g (image);
        g.fillAll (look.findColour (juce::ResizableWindow::backgroundColourId));
        panel->paintEntireComponent (g, true);
    }
    testing_support::saveScreenshot (image, "settings-callout");

    // The divider is drawn where the layout put it.
    EXPECT_GT (image.getPixelAt (100, panel->dividerY).getBrightness(),
               image.getPixelAt (100, panel->dividerY - 3).getBrightness());
    // A component does not own its look and feel, so the link is cut before the local object goes
    // away.
    panel->setLookAndFeel (nullptr);
}
