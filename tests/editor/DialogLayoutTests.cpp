#include <gtest/gtest.h>

#include "editor/PresetActions.h"
#include "editor/RegisterActions.h"
#include "processor/TarnwellAudioProcessor.h"
#include "support/MessagePump.h"
#include "support/Painting.h"
#include "support/ScopedTestDisplay.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

// The program's own dialogs, each opened as the program opens it and painted at the scales of
// zoom 100, 150 and 200: the icon, the text and the buttons stand wholly inside the box, and
// the icon lies clear of the text and the buttons.
namespace
{
using Pixels = std::vector<juce::Point<int>>;

// Whether two paintings of the same size differ at a pixel (beyond edge smoothing).
bool differs (const juce::Image& a, const juce::Image& b, int x, int y)
{
    const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
    return std::abs (p.getRed() - q.getRed()) > 16 || std::abs (p.getGreen() - q.getGreen()) > 16
        || std::abs (p.getBlue() - q.getBlue()) > 16 || std::abs (p.getAlpha() - q.getAlpha()) > 16;
}

Pixels differences (const juce::Image& a, const juce::Image& b)
{
    Pixels found;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (differs (a, b, x, y))
                found.push_back ({ x, y });
    return found;
}

juce::Rectangle<int> boundsOf (const Pixels& pixels)
{
    if (pixels.empty())
        return {};
    auto area = juce::Rectangle<int> (pixels.front(), pixels.front()).withSize (1, 1);
    for (auto p : pixels)
        area = area.getUnion (juce::Rectangle<int> (p.x, p.y, 1, 1));
    return area;
}

// The buttons and fields: every child but the unseen label that reads the text out.
std::vector<juce::Component*> controlsOf (juce::AlertWindow& alert)
{
    std::vector<juce::Component*> controls;
    for (auto* child : alert.getChildren())
        if (child->isVisible() && dynamic_cast<juce::Label*> (child) == nullptr)
            controls.push_back (child);
    return controls;
}

// The box as its look paints it, without its buttons and fields.
juce::Image paintBox (juce::AlertWindow& alert, float scale)
{
    const auto controls = controlsOf (alert);
    for (auto* c : controls)
        c->setVisible (false);
    auto image = testing_support::paintComponent (alert, scale);
    for (auto* c : controls)
        c->setVisible (true);
    return image;
}

// The box as its look paints it with no text: the look handed an empty text layout, and the
// text area the alert window keeps (10 pixels in from the sides and the top).
juce::Image paintBoxWithoutText (juce::AlertWindow& alert, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) alert.getWidth() * scale),
                       juce::roundToInt ((float) alert.getHeight() * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    juce::TextLayout noText;
    alert.getLookAndFeel().drawAlertBox (g, alert, { 10, 10, alert.getWidth() - 20, alert.getHeight() - 10 }, noText);
    return image;
}

// What the box is without icon, text and controls: an empty alert of the same size and look.
juce::Image paintEmptyBox (juce::AlertWindow& alert, float scale)
{
    juce::AlertWindow empty ({}, {}, juce::MessageBoxIconType::NoIcon);
    empty.setLookAndFeel (&alert.getLookAndFeel());
    for (const auto id : { juce::AlertWindow::backgroundColourId, juce::AlertWindow::outlineColourId })
        empty.setColour (id, alert.findColour (id));
    empty.setSize (alert.getWidth(), alert.getHeight());
    auto image = testing_support::paintComponent (empty, scale);
    empty.setLookAndFeel (nullptr);
    return image;
}

void expectLaidOutInside (juce::AlertWindow& alert, float scale)
{
    SCOPED_TRACE ("\"" + alert.getName().toStdString() + "\" " + std::to_string (alert.getWidth()) + "x"
                  + std::to_string (alert.getHeight()) + " at scale " + std::to_string (scale));
    constexpr int margin = 4;   // pixels at zoom 100 along the edge that only the frame may touch

    const auto whole = testing_support::paintComponent (alert, scale);
    const auto box = paintBox (alert, scale);
    const auto textless = paintBoxWithoutText (alert, scale);
    const auto empty = paintEmptyBox (alert, scale);
    ASSERT_EQ (whole.getBounds(), empty.getBounds());

    // Nothing but the frame along the edges: an icon, a line of text or a button that reached
    // the edge would be cut by it.
    const auto ring = juce::roundToInt ((float) margin * scale);
    int touching = 0;
    juce::Point<int> first;
    for (auto p : differences (whole, empty))
        if (! whole.getBounds().reduced (ring).contains (p) && touching++ == 0)
            first = p;
    EXPECT_EQ (touching, 0) << "pixels of icon, text or buttons within " << margin << " px of the edge, the first at "
                            << first.x << "," << first.y;

    const auto inner = alert.getLocalBounds().reduced (margin);
    for (auto* control : controlsOf (alert))
        EXPECT_TRUE (inner.contains (control->getBounds()))
            << control->getName() << " at " << control->getBounds().toString() << " beyond " << inner.toString();

    // The icon alone, and the text alone (where the text shows, the painting without it differs).
    const auto icon = boundsOf (differences (textless, empty));
    if (alert.getAlertType() == juce::MessageBoxIconType::NoIcon)
        return;
    ASSERT_FALSE (icon.isEmpty()) << "no icon painted";
    int textOnIcon = 0;
    for (auto p : differences (box, textless))
        textOnIcon += icon.contains (p) ? 1 : 0;
    EXPECT_EQ (textOnIcon, 0) << "text painted over the icon at " << icon.toString();
    for (auto* control : controlsOf (alert))
        EXPECT_FALSE (icon.intersects ((control->getBounds().toFloat() * scale).getSmallestIntegerContainer()))
            << "the icon at " << icon.toString() << " under " << control->getName();
}

// The processor, the preset and register actions with the program's own dialogs, and a user
// preset to delete.
struct DialogLayout : ::testing::Test
{
    testsupport::ScopedTestDisplay display { { 0, 0, 1920, 1080 } };   // the alert sizes itself to the screen
    TarnwellAudioProcessor processor;
    std::unique_ptr<PresetActions> presets;
    RegisterActions registers { processor, [] {} };

    void SetUp() override
    {
        presetsDirectory().deleteRecursively();
        presets = std::make_unique<PresetActions> (processor, PresetActions::Callbacks {});
        ASSERT_TRUE (presets->saveAs ("Dialog Look").isEmpty());
    }

    void TearDown() override
    {
        closeDialogs();
        presets.reset();
        presetsDirectory().deleteRecursively();
    }

    // Closes what is open as Cancel would, through the dialog's own callback (which also lets
    // go of the dialog; deleted first, a dialog would be read by its callback after it is
    // gone), and lets the callbacks run before the next dialog opens. The warning about a name
    // in use opens the save dialog again as it goes, which goes in the next round.
    void closeDialogs()
    {
        auto& modal = *juce::ModalComponentManager::getInstance();
        for (int round = 0; round < 3 && (presets->dialog != nullptr || modal.getNumModalComponents() > 0); ++round)
        {
            modal.cancelAllModalComponents();
            auto settled = std::make_shared<bool> (false);
            juce::MessageManager::callAsync ([settled] { *settled = true; });
            testsupport::pumpMessagesUntil ([settled] { return *settled; });
        }
    }

    static juce::AlertWindow* shownNotice()
    {
        auto& modal = *juce::ModalComponentManager::getInstance();
        return modal.getNumModalComponents() > 0 ? dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (0)) : nullptr;
    }
};

TEST_F (DialogLayout, EveryDialogStandsWhollyInsideItsBoxAtEachZoom)
{
    struct Case
    {
        const char* title;
        std::function<juce::AlertWindow*()> open;
    };
    const auto longPath = presetsDirectory().getChildFile ("Default (copy 1).halvorne").getFullPathName();
    const std::vector<Case> dialogs {
        { "Delete preset", [&] { presets->deleteCurrentPreset(); return presets->dialog.get(); } },
        { "Save preset", [&] { presets->promptSavePreset ("Dialog Look 2"); return presets->dialog.get(); } },
        { "Name already in use", [&] {
             presets->promptSavePreset ("Dialog Look");
             presets->dialog->exitModalState (1);   // Save
             testsupport::pumpMessagesUntil ([&] { return presets->dialog != nullptr && presets->dialog->getName() == "Name already in use"; });
             return presets->dialog.get();
         } },
        { "Replace preset?", [&] {
             presets->confirm ("Replace preset?", "\"Dialog Look.halvorne\" already exists in " + longPath
                                   + ".\nThe preset is saved under this name. Replace the file?",
                               "Replace", [] (bool) {});
             return presets->dialog.get();
         } },
        { "Preset not saved", [&] {
             presets->notify ("Preset not saved", "Could not write " + longPath + ": the folder does not exist.", true);
             return shownNotice();
         } },
        { "Preset carries embedded audio", [&] {
             presets->notify ("Preset carries embedded audio", "This preset embeds its IR audio, so it travels inside the preset file.", false);
             return shownNotice();
         } },
        { "Sound not pasted", [&] {
             registers.notify ("Sound not pasted", "The clipboard's text was not read: too deep");
             return shownNotice();
         } },
    };

    for (const auto& dialog : dialogs)
    {
        auto* alert = dialog.open();
        ASSERT_NE (alert, nullptr) << dialog.title << " did not open";
        ASSERT_EQ (alert->getName(), dialog.title);
        for (const float scale : { 1.0f, 1.5f, 2.0f })
            expectLaidOutInside (*alert, scale);
        closeDialogs();
    }
}
} // namespace
