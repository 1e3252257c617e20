#pragma once

#include <gtest/gtest.h>

#include "editor/TarnwellAudioProcessorEditor.h"
#include "processor/TarnwellAudioProcessor.h"

#include <functional>
#include <memory>
#include <vector>

// The editor's tests open the whole window through this fixture; the widget tests
// beside them need only widgettest's painting and mouse helpers.
namespace editortest
{
/** Lets X errors pass without ending the program, as the framework does for an
    application (it installs no handler for a test program, and Xlib's own ends the
    process). Without a window manager the framework names the window-manager
    protocols property with a null atom when it creates a desktop window, a request
    the X server refuses. Installed once, for the rest of the program. */
void letXErrorsPassAsTheApplicationDoes();

// A processor and its editor, the window preferences cleared, then set as the test
// asks before the editor opens.
struct EditorFixture
{
    explicit EditorFixture (std::function<void (juce::PropertiesFile&)> preferences = {},
                            juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_Standalone,
                            std::function<void (TarnwellAudioProcessor&)> beforeEditor = {})
    {
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = wrapper;
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
        processor = std::make_unique<TarnwellAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
        if (auto* settings = processor->preferences->getUserSettings())
        {
            for (const auto* key : { "zoom", "windowLow", "spectrumOn" })
                settings->removeValue (key);
            if (preferences)
                preferences (*settings);
        }
        if (beforeEditor)
            beforeEditor (*processor);
        letXErrorsPassAsTheApplicationDoes();   // the editor's menus and call-outs are desktop windows
        editor = std::make_unique<TarnwellAudioProcessorEditor> (*processor);
    }

    ~EditorFixture()
    {
        editor.reset();
        processor.reset();
    }

    float raw (const char* id) const { return processor->parameters.getRawParameterValue (id)->load(); }

    void setRaw (const char* id, float value)
    {
        auto* parameter = processor->parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Runs the editor's refresh timer by hand, count times.
    void tick (int count = 1)
    {
        for (int i = 0; i < count; ++i)
            editor->timerCallback();
    }

    // Every descendant of a type, in child order, depth first.
    template <typename Type>
    std::vector<Type*> all (juce::Component* from = nullptr)
    {
        std::vector<Type*> found;
        std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
        {
            for (auto* child : c.getChildren())
            {
                if (auto* typed = dynamic_cast<Type*> (child))
                    found.push_back (typed);
                visit (*child);
            }
        };
        visit (from != nullptr ? *from : *editor);
        return found;
    }

    // The first descendant of a type whose tooltip starts so.
    template <typename Type>
    Type* withTooltip (const juce::String& start)
    {
        for (auto* c : all<Type>())
            if (auto* client = dynamic_cast<juce::TooltipClient*> (c))
                if (client->getTooltip().startsWith (start))
                    return c;
        return nullptr;
    }

    // The editor's own children of a type, in child order (not those inside the slot
    // panels or the header).
    template <typename Type>
    std::vector<Type*> own()
    {
        std::vector<Type*> found;
        for (auto* child : editor->getChildren())
            if (auto* typed = dynamic_cast<Type*> (child))
                found.push_back (typed);
        return found;
    }

    SlotComponent& slot (int index) { return *own<SlotComponent>()[(size_t) index]; }

    std::unique_ptr<TarnwellAudioProcessor> processor;
    std::unique_ptr<TarnwellAudioProcessorEditor> editor;
};

// The content of the framework's standalone window: the "input muted" bar when it shows,
// and below it the editor in the editor's own zoomed coordinates; it sizes the editor to
// fill it and follows the editor's size.
class StandaloneContent : public juce::Component,
                          private juce::ComponentListener
{
public:
    static constexpr int kInputMutedBarHeight = 30;

    StandaloneContent (TarnwellAudioProcessorEditor& e, bool inputMuted) : editor (e), barHeight (inputMuted ? kInputMutedBarHeight : 0)
    {
        addChildComponent (bar);
        bar.setVisible (inputMuted);
        editor.addComponentListener (this);
        componentMovedOrResized (editor, false, true);
        addAndMakeVisible (editor);
    }

    ~StandaloneContent() override
    {
        editor.removeComponentListener (this);
        removeChildComponent (&editor);
    }

    void resized() override
    {
        bar.setBounds (getLocalBounds().withHeight (barHeight));
        const auto area = getLocalBounds().withTrimmedTop (barHeight);
        const auto topLeft = area.getTopLeft().toFloat().transformedBy (editor.getTransform().inverted());
        if (followingEditor)
            editor.setTopLeftPosition (topLeft.roundToInt());
        else
            editor.setBoundsConstrained (editor.getLocalArea (this, area.toFloat()).withPosition (topLeft).toNearestInt());
    }

private:
    void componentMovedOrResized (juce::Component&, bool, bool) override
    {
        const juce::ScopedValueSetter<bool> following (followingEditor, true);
        const auto area = getLocalArea (&editor, editor.getLocalBounds());
        setSize (area.getWidth(), area.getHeight() + barHeight);
    }

    TarnwellAudioProcessorEditor& editor;
    juce::Component bar;
    const int barHeight;
    bool followingEditor = false;
};

// The standalone application's window around the editor, built as the application builds
// it (the framework's document window with its own title bar, minimise and close buttons on
// the right), shown at a position. It ends any kiosk mode before it goes, so the desktop
// never keeps a deleted window.
struct StandaloneWindow
{
    StandaloneWindow (TarnwellAudioProcessorEditor& editor, juce::Point<int> position, bool inputMuted = false)
        : content (editor, inputMuted)
    {
        window.setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);
        window.setContentNonOwned (&content, true);
        window.setTopLeftPosition (position);
        window.setVisible (true);
    }

    ~StandaloneWindow()
    {
        juce::Desktop::getInstance().setKioskModeComponent (nullptr);
        window.clearContentComponent();
    }

    // A left click where the target shows, handed to the window as the windowing system does:
    // the component under the mouse gets it, and the keyboard focus moves as a click moves it.
    void click (juce::Component& target)
    {
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto at = peer->globalToLocal (target.getScreenBounds().getCentre().toFloat());
        const auto time = juce::Time::currentTimeMillis();
        for (const int buttons : { (int) juce::ModifierKeys::leftButtonModifier, 0 })
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys (buttons),
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    time + (buttons == 0 ? 20 : 0));
    }

    /** A key pressed while a component has the keyboard focus: the window hands it to that
        component, then up through its parents until one takes it. (Without a display no
        component can take the focus, so the test names the one that would have it.) */
    static bool press (const juce::KeyPress& key, juce::Component& focused)
    {
        for (auto* target = &focused; target != nullptr; target = target->getParentComponent())
            if (target->keyPressed (key))
                return true;
        return false;
    }

    /** The window's outer bounds on the screen, with the frame a window manager draws. */
    juce::Rectangle<int> outerBounds() const
    {
        juce::BorderSize<int> frame;
        if (auto* peer = window.getPeer())
            if (const auto size = peer->getFrameSizeIfPresent())
                frame = *size;
        return frame.addedTo (window.getScreenBounds());
    }

    const bool errorsPass = (letXErrorsPassAsTheApplicationDoes(), true);   // before the window is created
    StandaloneContent content;
    juce::DocumentWindow window { "Halvorne", juce::Colours::black,
                                  juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton };
};
} // namespace editortest
