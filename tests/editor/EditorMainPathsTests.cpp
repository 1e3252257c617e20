#include <gtest/gtest.h>

#include "desktop/DesktopWorkArea.h"
#include "appkit/PresetSlotCell.h"
#include "editor/EditorFixture.h"
#include "editor/TarnwellAudioProcessorEditor.h"
#include "editor/WidgetTestSupport.h"
#include "processor/TarnwellAudioProcessor.h"
#include "state/Presets.h"
#include "support/MessagePump.h"
#include "support/ScopedTestDisplay.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

// The window's main paths, driven as a user drives them: the preset menu and the
// header's arrows, full screen, the dimmed rows, a slider drag.
namespace
{
using editortest::EditorFixture;
using editortest::StandaloneContent;
using editortest::StandaloneWindow;

//==============================================================================
// An open popup menu read through its own item components: each one paints itself
// once through this look, which keeps the item it was asked to draw.
class MenuReader : public juce::LookAndFeel_V4
{
public:
    struct Shown
    {
        juce::String text;
        bool ticked = false, enabled = false, highlighted = false;
    };

    static juce::Component* openMenu()
    {
        auto& modal = *juce::ModalComponentManager::getInstance();
        return modal.getNumModalComponents() > 0 ? modal.getModalComponent (0) : nullptr;
    }

    std::vector<Shown> read (juce::Component& menu)
    {
        shown.clear();
        for (auto* item : menu.getChildren())
        {
            juce::Image image (juce::Image::ARGB, std::max (1, item->getWidth()), std::max (1, item->getHeight()), true);
            juce::Graphics g (image);
            item->setLookAndFeel (this);
            item->paintEntireComponent (g, false);
            item->setLookAndFeel (nullptr);
        }
        return shown;
    }

    const Shown* find (juce::Component& menu, const juce::String& text)
    {
        items = read (menu);
        for (const auto& item : items)
            if (item.text == text)
                return &item;
        return nullptr;
    }

    /** Moves the highlight down to the item with this text and presses Return, as the keyboard would. */
    bool choose (juce::Component& menu, const juce::String& text)
    {
        for (int presses = 0; presses < 64; ++presses)
        {
            for (const auto& item : read (menu))
                if (item.highlighted && item.text == text)
                    return menu.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            menu.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        }
        return false;
    }

    void drawPopupMenuItemWithOptions (juce::Graphics&, const juce::Rectangle<int>&, bool isHighlighted,
                                       const juce::PopupMenu::Item& item, const juce::PopupMenu::Options&) override
    {
        shown.push_back ({ item.text, item.isTicked, item.isEnabled, isHighlighted });
    }

private:
    std::vector<Shown> shown, items;
};

void closeMenus()
{
    juce::PopupMenu::dismissAllActiveMenus();
    testsupport::pumpPendingMessages();
}
} // namespace

//==============================================================================
TEST (EditorMainPaths, AFactoryPresetChosenInTheWindowLoadsAndIsTicked)
{
    // Menus place themselves on a display.
    testsupport::ScopedTestDisplay display ({ 0, 0, 1920, 1080 });
    const auto factory = listFactoryPresets();
    ASSERT_GE (factory.size(), 4u);

    enum class Gesture { menu, previousArrow, nextArrowTwice };
    struct Case { Gesture gesture; size_t chosen; const char* what; };
    const Case cases[] = {
        { Gesture::menu, 2, "the menu's factory item" },
        { Gesture::previousArrow, factory.size() - 1, "previous from the first user preset: the last factory one" },
        { Gesture::nextArrowTwice, 0, "next from the last user preset wraps to the default, then the first factory one" },
    };

    for (const auto& c : cases)
    {
        presetsDirectory().deleteRecursively();
        EditorFixture fixture;
        const struct MenusClosed { ~MenusClosed() { closeMenus(); } } menusClosedBeforeTheWindow;
        auto& processor = *fixture.processor;
        auto* cell = fixture.all<quillstrand::appkit::chrome::PresetSlotCell>().front();
        const auto& chosen = factory[c.chosen];

        // A user preset of the presets folder, dropped on the window, is the current one.
        fixture.setRaw ("gain", -7.0f);
        processor.presetMeta.name = "Mine";
        auto mine = presetFileForName ("Mine", presetsDirectory());
        ASSERT_TRUE (presetsDirectory().createDirectory());
        ASSERT_TRUE (savePresetToFile (processor, mine));
        fixture.editor->filesDropped ({ mine.getFullPathName() }, 500, 300);
        ASSERT_EQ (cell->getModel().currentKind, 3) << c.what;
        ASSERT_EQ (cell->getModel().currentName, "Mine") << c.what;

        // A recent IR the lists do not show yet: only a rebuild brings it in.
        const juce::String recent = "/nowhere/Recent Cab.wav";
        const auto listsShowRecent = [&fixture, &recent] (int s)
        {
            const auto& list = fixture.slot (s).getIRList();
            return std::any_of (list.begin(), list.end(), [&recent] (const IrListEntry& e) { return e.file.getFullPathName() == recent; });
        };
        processor.recentUserIrs.insert (0, recent);
        ASSERT_FALSE (listsShowRecent (0));

        MenuReader reader;
        switch (c.gesture)
        {
            case Gesture::menu:
            {
                cell->getNameItem().onClick();   // what a click on the preset name runs
                auto* menu = MenuReader::openMenu();
                ASSERT_NE (menu, nullptr);
                const auto* item = reader.find (*menu, chosen.name);
                ASSERT_NE (item, nullptr) << chosen.name;
                EXPECT_FALSE (item->ticked);
                ASSERT_TRUE (reader.choose (*menu, chosen.name));
                ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return processor.presetMeta.name == chosen.name; }));
                break;
            }
            case Gesture::previousArrow:
                cell->getPreviousArrow().triggerClick();
                break;
            case Gesture::nextArrowTwice:
                cell->getNextArrow().triggerClick();
                testsupport::pumpPendingMessages();
                ASSERT_EQ (cell->getModel().currentKind, 1) << c.what;
                cell->getNextArrow().triggerClick();
                break;
        }
        testsupport::pumpPendingMessages();

        // Loaded: the sound is the preset's, as if loaded on its own, and nothing differs from it.
        EXPECT_EQ (processor.presetMeta.name, chosen.name) << c.what;
        EXPECT_TRUE (processor.presetIsFactory) << c.what;
        {
            TarnwellAudioProcessor reference;
            ASSERT_FALSE (reference.loadPresetData (chosen.data, chosen.size, chosen.name).has_value());
            EXPECT_EQ (processor.currentSoundText(), reference.currentSoundText()) << c.what;
        }

        // The IR lists were rebuilt at once, not on a later tick.
        for (int s = 0; s < 2; ++s)
            EXPECT_TRUE (listsShowRecent (s)) << c.what << ", slot " << s;

        // The preset cell and the menu tick it, and nothing else.
        const auto& model = cell->getModel();
        EXPECT_EQ (model.currentKind, 2) << c.what;
        EXPECT_EQ (model.currentIndex, (int) c.chosen) << c.what;
        EXPECT_FALSE (model.modified) << c.what;

        cell->getNameItem().onClick();
        auto* menu = MenuReader::openMenu();
        ASSERT_NE (menu, nullptr);
        for (const auto& item : reader.read (*menu))
        {
            const auto isChosen = item.text == chosen.name;
            EXPECT_EQ (item.ticked, isChosen) << c.what << ": " << item.text;
            if (item.text == "Save")
                EXPECT_FALSE (item.enabled) << c.what << ": a factory preset is not saved over";
        }
        closeMenus();

        // The user file is forgotten: a sound restored later under another name
        // (no preset) does not make it current again.
        processor.presetIsFactory = false;
        processor.presetMeta.name = "Restored";
        fixture.tick();
        EXPECT_NE (cell->getModel().currentKind, 3) << c.what;
    }
    presetsDirectory().deleteRecursively();
}

//==============================================================================
TEST (EditorMainPaths, AWindowTooLargeForTheScreenIsFittedInsideTheWorkAreaBeforeItShows)
{
    // The application's window: its title bar and the "input muted" bar above the editor. A
    // taskbar along the bottom, where there is one, is announced by the window manager: the
    // window stays above it. The window is fitted before it shows, with no refresh between.
    enum class Gesture { opened, lowTo16By9, zoomChosen };
    struct Case
    {
        int width, height, taskbar;
        bool low;
        int savedZoom;
        Gesture gesture;
        juce::Point<int> at { 40, 30 };
        bool fills = true;
    };
    const Case cases[] = {
        { 1366, 768, 0, false, 200, Gesture::opened },
        { 1366, 768, 0, true, 200, Gesture::opened },
        { 1366, 768, 0, true, 150, Gesture::opened },       // the low window too wide at 150 %
        { 1366, 768, 0, true, 125, Gesture::lowTo16By9 },
        { 1280, 720, 0, false, 200, Gesture::opened },
        { 1280, 720, 0, true, 200, Gesture::opened },
        { 1280, 720, 0, true, 125, Gesture::opened },       // the low window too wide at 125 %
        { 1280, 720, 0, true, 125, Gesture::lowTo16By9 },
        { 1280, 720, 0, false, 100, Gesture::zoomChosen },  // 200 % chosen in the settings
        { 1920, 1080, 0, false, 200, Gesture::opened },
        { 1920, 1080, 0, true, 200, Gesture::opened },
        { 1366, 789, 0, false, 125, Gesture::opened },      // 731 high fits the room, 731.25 does not
        { 1366, 768, 26, false, 200, Gesture::opened },
        { 1024, 600, 26, false, 200, Gesture::opened },
        { 1920, 1080, 26, false, 200, Gesture::opened },
        { 1366, 768, 26, true, 125, Gesture::lowTo16By9 },
        { 1366, 768, 26, false, 100, Gesture::zoomChosen },
        { 1366, 768, 26, false, 100, Gesture::opened, { 40, 400 }, false }, // placed over the taskbar
    };
    for (const auto& c : cases)
    {
        const juce::Rectangle<int> screen (c.width, c.height);
        const auto workArea = screen.withTrimmedBottom (c.taskbar);
        testsupport::ScopedTestDisplay display (screen);
        const quillstrand::desktop::ScopedWorkAreaAnnouncement announced (
            c.taskbar > 0 ? std::optional (workArea) : std::nullopt);
        EditorFixture fixture ([&c] (juce::PropertiesFile& settings)
                               {
                                   settings.setValue ("zoom", c.savedZoom);
                                   settings.setValue ("windowLow", c.low);
                               });
        auto& editor = *fixture.editor;
        StandaloneWindow shown (editor, c.at, true);
        if (c.gesture == Gesture::lowTo16By9)
            editor.makeSettingsPanel()->wideButton.onClick();
        else if (c.gesture == Gesture::zoomChosen)
            editor.makeSettingsPanel()->zoomButtons.back().onClick();

        const auto label = juce::String (c.width) + "x" + juce::String (c.height) + " taskbar " + juce::String (c.taskbar)
                         + (c.low ? " low " : " 16:9 ") + juce::String (c.savedZoom) + " %, gesture " + juce::String ((int) c.gesture);
        const auto outer = shown.outerBounds();
        EXPECT_TRUE (workArea.contains (outer)) << label << ": " << outer.toString();
        // Fitted, not shrunk further: it fills the work area's height or width to a pixel.
        if (c.fills)
            EXPECT_TRUE (outer.getHeight() >= workArea.getHeight() - 1 || outer.getWidth() >= workArea.getWidth() - 1)
                << label << ": " << outer.toString();
        // The window is the editor's zoomed area, the bars above it and its border: nothing cut.
        const auto area = shown.content.getLocalArea (&editor, editor.getLocalBounds());
        EXPECT_EQ (shown.content.getBounds().getBottom(), shown.window.getHeight() - 1) << label;
        EXPECT_EQ (shown.content.getHeight(), area.getHeight() + StandaloneContent::kInputMutedBarHeight) << label;
        EXPECT_EQ (editor.getBounds().getWidth(), tarnwell::kEditorWidth) << label;
    }
}

TEST (EditorMainPaths, ASizeTheWindowManagerReportsNeitherStretchesNorCutsTheEditor)
{
    // A window manager may size the window itself, or report a size it had earlier after the
    // window asked for another: the window then fits its content to that size, and the
    // editor keeps its own size and zoom whatever the content is given.
    testsupport::ScopedTestDisplay display ({ 1920, 1080 });
    EditorFixture fixture;
    auto& editor = *fixture.editor;
    StandaloneWindow shown (editor, { 100, 100 }, true);
    const auto zoom = editor.getTransform().mat00;
    const auto before = editor.getBounds();
    for (const auto& reported : { juce::Rectangle<int> (0, 0, 1920, 1080), juce::Rectangle<int> (100, 100, 830, 490),
                                  shown.window.getBounds().withWidth (1678) })
    {
        shown.window.setBounds (reported);
        EXPECT_EQ (editor.getBounds(), before) << reported.toString();
        EXPECT_EQ (editor.getTransform().mat00, zoom) << reported.toString();
    }
}

//==============================================================================
TEST (EditorMainPaths, FullScreenTakesTheZoomThatFillsTheDisplay)
{
    // zoom = max(0.75, min(room width / 1040, room height / window height, 2)), the room being
    // the display less the "input muted" bar where it shows; within a pixel where the
    // framework's rounding of the zoomed editor would take the window past the display.
    struct Case { int width, height; bool low, inputMuted; double zoom; };
    const Case cases[] = {
        { 1920, 1080, false, false, 1920.0 / 1040.0 },
        { 1920, 900, false, false, 900.0 / 585.0 },    // the height decides
        { 1920, 900, true, false, 900.0 / 492.0 },     // the low window is shorter
        { 1280, 1024, false, false, 1280.0 / 1040.0 }, // the width decides
        { 3840, 2160, false, false, 2.0 },
        { 640, 480, false, false, 0.75 },
        { 1920, 1080, false, true, 1050.0 / 585.0 },
        { 1366, 768, false, true, 738.0 / 585.0 },
        { 1280, 720, true, true, 1280.0 / 1040.0 },
    };
    for (const auto& c : cases)
    {
        const juce::Rectangle<int> screen (c.width, c.height);
        testsupport::ScopedTestDisplay display (screen);
        EditorFixture fixture ({}, juce::AudioProcessor::wrapperType_Standalone,
                               [&c] (TarnwellAudioProcessor& processor)
                               { processor.preferences->getUserSettings()->setValue ("windowLow", c.low); });
        auto& editor = *fixture.editor;
        ASSERT_EQ (editor.isLowWindow(), c.low);
        StandaloneWindow shown (editor, { 20, 30 }, c.inputMuted);
        auto& window = shown.window;

        auto* enter = fixture.withTooltip<quillstrand::appkit::IconButton> ("Full screen");
        ASSERT_NE (enter, nullptr);
        shown.click (*enter);

        const auto label = juce::String (c.width) + "x" + juce::String (c.height) + (c.low ? " low" : "")
                         + (c.inputMuted ? " input muted" : "");
        const auto pixel = 1.0 / tarnwell::baseHeightFor (c.low);
        ASSERT_TRUE (editor.isFullScreen()) << label;
        EXPECT_NEAR (editor.getEffectiveZoom(), c.zoom, c.inputMuted ? pixel : 1e-9) << label;
        EXPECT_NEAR (editor.getTransform().mat00, c.zoom, c.inputMuted ? pixel : 1e-6) << label;
        EXPECT_DOUBLE_EQ (editor.getUserZoom(), 1.0) << label;
        EXPECT_EQ (juce::Desktop::getInstance().getKioskModeComponent(), &window) << label;
        // The window covers the display, to a pixel where the editor's stretched layout rounds
        // down, never past it; it shows the whole editor.
        EXPECT_EQ (window.getPosition(), juce::Point<int>()) << label;
        EXPECT_TRUE (window.getWidth() == c.width || window.getWidth() == c.width - 1) << label << ": " << window.getWidth();
        EXPECT_TRUE (window.getHeight() == c.height || window.getHeight() == c.height - 1) << label << ": " << window.getHeight();
        EXPECT_TRUE (screen.contains (editor.getScreenBounds())) << label << ": " << editor.getScreenBounds().toString();
    }
}

TEST (EditorMainPaths, EscapeAndTheButtonLeaveFullScreenWhereTheWindowWas)
{
    testsupport::ScopedTestDisplay display ({ 0, 0, 1920, 1080 }, { 0, 0, 1920, 1040 });
    enum class Leave { escape, button };
    struct Case { Leave leave; bool lowMeanwhile; const char* what; };
    const Case cases[] = {
        { Leave::escape, false, "Escape" },
        { Leave::button, false, "the leave button" },
        { Leave::escape, true, "Escape after the low window was chosen in full screen" },
    };
    for (const auto& c : cases)
    {
        EditorFixture fixture;
        auto& editor = *fixture.editor;
        StandaloneWindow shown (editor, { 300, 200 });
        auto& window = shown.window;
        fixture.tick();   // the first showing tick fits the window: zoom 1 fits here
        const auto before = window.getBounds();
        const auto editorBefore = editor.getScreenBounds();

        auto* enter = fixture.withTooltip<quillstrand::appkit::IconButton> ("Full screen");
        ASSERT_NE (enter, nullptr);
        shown.click (*enter);
        ASSERT_TRUE (editor.isFullScreen()) << c.what;
        fixture.tick (3);   // the kiosk guard keeps it while the window is the kiosk
        ASSERT_TRUE (editor.isFullScreen()) << c.what;
        EXPECT_EQ (fixture.withTooltip<quillstrand::appkit::IconButton> ("Full screen"), nullptr) << c.what;
        if (c.lowMeanwhile)
        {
            editor.makeSettingsPanel()->lowButton.onClick();
            ASSERT_TRUE (editor.isFullScreen()) << c.what;
        }

        auto* leaveButton = fixture.withTooltip<quillstrand::appkit::IconButton> ("Leave full screen (Esc)");
        ASSERT_NE (leaveButton, nullptr) << c.what;
        if (c.leave == Leave::escape)
            EXPECT_TRUE (StandaloneWindow::press (juce::KeyPress (juce::KeyPress::escapeKey), *leaveButton)) << c.what;
        else
            shown.click (*leaveButton);

        // Back where it was, at the zoom chosen, in the shape chosen.
        const auto shorter = c.lowMeanwhile ? 585 - 492 : 0;
        EXPECT_FALSE (editor.isFullScreen()) << c.what;
        EXPECT_DOUBLE_EQ (editor.getEffectiveZoom(), 1.0) << c.what;
        EXPECT_EQ (juce::Desktop::getInstance().getKioskModeComponent(), nullptr) << c.what;
        EXPECT_EQ (window.getBounds(), before.withTrimmedBottom (shorter)) << c.what;
        EXPECT_EQ (editor.getScreenBounds(), editorBefore.withTrimmedBottom (shorter)) << c.what;
        EXPECT_EQ (editor.getLocalBounds(), juce::Rectangle<int> (1040, 585 - shorter)) << c.what;
        EXPECT_NE (fixture.withTooltip<quillstrand::appkit::IconButton> ("Full screen"), nullptr) << c.what;
        EXPECT_FALSE (StandaloneWindow::press (juce::KeyPress (juce::KeyPress::escapeKey), editor)) << c.what << ": nothing left to leave";
    }
}

//==============================================================================
TEST (EditorMainPaths, BypassAndOffBlocksDimTheRowsAsTheyDimTheSlotsAndTheMix)
{
    EditorFixture fixture ({}, juce::AudioProcessor::wrapperType_Standalone,
                           [] (TarnwellAudioProcessor& processor)
                           {
                               processor.setTwoIrs (true);
                               processor.setAmpOn (true);
                               processor.setFxOn (true);
                           });
    auto& processor = *fixture.processor;
    if (! processor.slotReady[1].load())
        ASSERT_TRUE (fixture.slot (1).selectIR (0));
    ASSERT_TRUE (processor.slotReady[1].load());

    // How a component looks: in use, dimmed but still usable, or dimmed and out of use.
    enum Look { lit, dimmed, off, mixedUp };
    const auto lookOf = [] (juce::Component& c)
    {
        const auto alpha = c.getAlpha();
        if (alpha > 0.99f)
            return c.isEnabled() ? lit : mixedUp;
        if (std::abs (alpha - 0.42f) < 0.01f)
            return c.isEnabled() ? dimmed : off;
        return mixedUp;
    };

    // The groups of the window, each a set of components that dim together.
    const auto labelsWith = [&fixture] (std::initializer_list<const char*> texts)
    {
        std::vector<juce::Component*> found;
        for (auto* label : fixture.own<juce::Label>())
            for (const auto* text : texts)
                if (label->getText() == text)
                    found.push_back (label);
        return found;
    };
    const auto tips = [&fixture] (std::initializer_list<const char*> starts)
    {
        std::vector<juce::Component*> found;
        for (const auto* start : starts)
        {
            auto* c = fixture.withTooltip<juce::Component> (juce::String::fromUTF8 (start));
            EXPECT_NE (c, nullptr) << start;
            if (c != nullptr)
                found.push_back (c);
        }
        return found;
    };

    auto amp = tips ({ "Power tubes: 6L6", "Power tubes: EL34", "Power tubes: EL84", "Power tubes: KT88",
                       "Push-pull", "Single-ended", "Tight", "Depth \xe2\x80\x94 the lows", "Presence", "Volume" });
    for (auto* label : labelsWith ({ "TIGHT", "PRESENCE", "VOLUME" }))
        amp.push_back (label);
    amp.push_back (fixture.own<TubeDisplay>().front());

    // Two captions read "DEPTH" and two "MIX": in child order the amp's depth comes
    // before the chorus one, the delay's mix before the reverb's.
    std::vector<juce::Label*> depths;
    for (auto* label : fixture.own<juce::Label>())
        if (label->getText() == "DEPTH")
            depths.push_back (label);
    ASSERT_EQ (depths.size(), 2u);
    amp.push_back (depths[0]);
    std::vector<juce::Label*> mixes;
    for (auto* label : fixture.own<juce::Label>())
        if (label->getText() == "MIX")
            mixes.push_back (label);
    ASSERT_EQ (mixes.size(), 2u);

    auto chorus = tips ({ "Depth \xe2\x80\x94 how far" });
    chorus.push_back (depths[1]);
    auto delay = tips ({ "Repeats", "Mix \xe2\x80\x94 how loud", "Time \xe2\x80\x94", "Tempo \xe2\x80\x94" });
    for (auto* label : labelsWith ({ "REPEATS" }))
        delay.push_back (label);
    delay.push_back (mixes[0]);
    auto reverb = tips ({ "Mix \xe2\x80\x94 how much", "Decay", "Reverb mode" });
    for (auto* label : labelsWith ({ "DECAY" }))
        reverb.push_back (label);
    reverb.push_back (mixes[1]);
    const auto routing = tips ({ "PRE \xe2\x80\x94", "POST \xe2\x80\x94" });
    const auto switches = tips ({ "Chorus (click", "Delay (click", "Reverb (click" });
    auto& slotA = fixture.slot (0);
    auto& slotB = fixture.slot (1);
    const std::vector<juce::Component*> slotOne { &slotA.hpfButton, &slotA.lpfButton, &slotA.trimButton, &slotA.phaseButton };
    const std::vector<juce::Component*> slotTwo { &slotB.hpfButton, &slotB.lpfButton, &slotB.trimButton, &slotB.phaseButton };
    auto* mix = fixture.withTooltip<juce::Slider> ("Box I / II balance");
    ASSERT_NE (mix, nullptr);
    ASSERT_EQ (amp.size(), 15u);

    // One editor through every case in turn, so each case is also a change from the one before.
    struct Case
    {
        bool bypass, chorusOn, delayOn, reverbOn, muteA;
        Look amp, chorus, delay, reverb, routing, switches, slotOne, slotTwo;
        bool mixEnabled;
    };
    const Case cases[] = {
        { false, true, true, true, false, lit, lit, lit, lit, lit, lit, lit, lit, true },
        { true, true, true, true, false, off, off, off, off, off, off, off, off, false },
        { false, false, true, true, false, lit, dimmed, lit, lit, lit, lit, lit, lit, true },
        { false, true, false, true, false, lit, lit, dimmed, lit, lit, lit, lit, lit, true },
        { false, true, true, false, false, lit, lit, lit, dimmed, lit, lit, lit, lit, true },
        { false, false, false, false, false, lit, dimmed, dimmed, dimmed, dimmed, lit, lit, lit, true },
        { true, false, false, false, false, off, off, off, off, off, off, off, off, false },
        { false, true, true, true, true, lit, lit, lit, lit, lit, lit, off, lit, false },   // slot I muted
        { false, true, true, true, false, lit, lit, lit, lit, lit, lit, lit, lit, true },
    };
    // How bright a component shows in the painted window: its brightest pixel's channels summed.
    const auto brightness = [&fixture] (juce::Component& component)
    {
        auto& editor = *fixture.editor;
        const auto area = editor.getLocalArea (&component, component.getLocalBounds());
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        {
            juce::Graphics g (image);
            g.reduceClipRegion (area);
            editor.paintEntireComponent (g, true);
        }
        int brightest = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                brightest = std::max (brightest, p.getRed() + p.getGreen() + p.getBlue());
            }
        return (double) brightest;
    };
    std::vector<double> litBrightness;

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        fixture.setRaw ("bypass", c.bypass ? 1.0f : 0.0f);
        fixture.setRaw ("chorusOn", c.chorusOn ? 1.0f : 0.0f);
        fixture.setRaw ("delayOn", c.delayOn ? 1.0f : 0.0f);
        fixture.setRaw ("revOn", c.reverbOn ? 1.0f : 0.0f);
        fixture.setRaw ("muteA", c.muteA ? 1.0f : 0.0f);
        fixture.tick();

        // Each group's state, and its first component as painted: fainter than in the first, all-lit case.
        size_t group = 0;
        const auto expectGroup = [&] (const std::vector<juce::Component*>& components, Look look, const char* name)
        {
            for (auto* component : components)
                EXPECT_EQ (lookOf (*component), look) << "case " << i << ", " << name << ": " << component->getName()
                                                      << " alpha " << component->getAlpha();
            const auto shown = brightness (*components.front());
            if (i == 0)
                litBrightness.push_back (shown);
            else if (look != lit)
                EXPECT_LT (shown, 0.75 * litBrightness[group]) << "case " << i << ", " << name << " painted";
            ++group;
        };
        expectGroup (amp, c.amp, "amp row");
        expectGroup (chorus, c.chorus, "chorus");
        expectGroup (delay, c.delay, "delay");
        expectGroup (reverb, c.reverb, "reverb");
        expectGroup (routing, c.routing, "PRE / POST");
        expectGroup (switches, c.switches, "block switches");
        expectGroup (slotOne, c.slotOne, "slot I");
        expectGroup (slotTwo, c.slotTwo, "slot II");
        EXPECT_EQ (slotA.display.isEnabled(), c.slotOne == lit) << "case " << i;
        EXPECT_EQ (mix->isEnabled(), c.mixEnabled) << "case " << i;
    }
}

//==============================================================================
TEST (EditorMainPaths, ASliderDragIsOneUndoStepTakenOnlyWhenItEnds)
{
    EditorFixture fixture ({}, juce::AudioProcessor::wrapperType_Standalone,
                           [] (TarnwellAudioProcessor& processor)
                           {
                               processor.setTwoIrs (true);
                               processor.setFxOn (true);
                           });
    auto& history = fixture.processor->history;
    if (! fixture.processor->slotReady[1].load())
        ASSERT_TRUE (fixture.slot (1).selectIR (0));   // the mix slider works only with an IR in slot II
    fixture.tick (20);   // the sound set up before the window opened settles into its own step

    // Each slider dragged by a path of mouse moves (pixels from where the press lands).
    struct Case { const char* tooltip; const char* id; juce::Point<float> step; };
    const Case cases[] = {
        { "Input gain", "inputGain", { 0.0f, -6.0f } },     // fader: up
        { "Repeats", "delayRepeats", { 0.0f, -8.0f } },     // knob: up
        { "Box I / II balance", "mixAB", { 9.0f, 0.0f } },  // mix: right
    };
    for (const auto& c : cases)
    {
        auto* slider = fixture.withTooltip<juce::Slider> (c.tooltip);
        ASSERT_NE (slider, nullptr) << c.tooltip;
        ASSERT_TRUE (slider->isEnabled()) << c.tooltip;
        const auto startValue = fixture.raw (c.id);
        const auto stepsBefore = history.entryFor (history.active).undo.size();

        // Press in the upper half (knobs keep their value box at the bottom).
        const juce::Point<float> down { slider->getWidth() * 0.5f, slider->getHeight() * 0.35f };
        slider->mouseDown (widgettest::event (*slider, { down }));
        EXPECT_EQ (history.gestureDepth, 1) << c.tooltip;
        auto at = down;
        for (int move = 0; move < 5; ++move)
        {
            at += c.step;
            slider->mouseDrag (widgettest::event (*slider, { at, juce::ModifierKeys::leftButtonModifier, 1, true, down }));
            fixture.tick (8);
            EXPECT_EQ (history.entryFor (history.active).undo.size(), stepsBefore) << c.tooltip << ", move " << move;
        }
        // Held still for longer than a quiet change takes to become a step of its own.
        fixture.tick (2 * history.idleCommitTicks);
        EXPECT_EQ (history.entryFor (history.active).undo.size(), stepsBefore) << c.tooltip << ", held still";
        EXPECT_NE (fixture.raw (c.id), startValue) << c.tooltip << ": the drag moved it";
        const auto endValue = fixture.raw (c.id);

        slider->mouseUp (widgettest::event (*slider, { at, juce::ModifierKeys(), 1, true, down }));
        EXPECT_EQ (history.gestureDepth, 0) << c.tooltip;
        fixture.tick (20);   // and nothing more once it settles
        const auto& undo = history.entryFor (history.active).undo;
        ASSERT_EQ (undo.size(), stepsBefore + 1) << c.tooltip;
        EXPECT_EQ (undo.back().reason, quillstrand::appkit::CompareHistory::Reason::Gesture) << c.tooltip;

        // The one step takes the whole drag back, and redo brings it all again.
        ASSERT_TRUE (history.undo());
        EXPECT_NEAR (fixture.raw (c.id), startValue, 1e-4f) << c.tooltip;
        ASSERT_TRUE (history.redo());
        EXPECT_NEAR (fixture.raw (c.id), endValue, 1e-4f) << c.tooltip;
        fixture.tick (20);
    }
}
