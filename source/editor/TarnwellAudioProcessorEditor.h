#pragma once

#include "appkit/IconButton.h"
#include "appkit/KeyboardFocusReturn.h"
#include "appkit/KeysAfterChoice.h"
#include "desktop/KeptSizeConstrainer.h"
#include "appkit/PerfBadge.h"
#include "appkit/VersionBadge.h"
#include "appkit/VersionStamp.h"
#include "desktop/PaintImageKeeper.h"
#include "desktop/TitleBarDrag.h"
#include "desktop/WindowBoundsRecheck.h"
#include "desktop/WindowNameProperty.h"
#include "desktop/WindowSizeHold.h"
#include "editor/BlockSwitch.h"
#include "editor/CentreUnitSlider.h"
#include "editor/EditorRules.h"
#include "editor/ExactSliderAttachment.h"
#include "editor/Header.h"
#include "editor/HeaderToggles.h"
#include "editor/IconButton.h"
#include "editor/LayerCache.h"
#include "editor/LevelMeter.h"
#include "editor/NoteBox.h"
#include "editor/PresetActions.h"
#include "editor/RegisterActions.h"
#include "editor/SettingsPanel.h"
#include "editor/SlotComponent.h"
#include "editor/TarnwellLookAndFeel.h"
#include "editor/TempoField.h"
#include "editor/TubeClassButton.h"
#include "editor/TubeDisplay.h"
#include "processor/AudioEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <optional>
#include <memory>
#include <tuple>
#include <vector>

class TarnwellAudioProcessor;

/** The plug-in window. It owns every component of the window as a value member
    and learns of every change by polling the processor 30 times a second.
    Members are declared in construction order; each parameter attachment comes
    after the control it drives, so it goes first. Message thread only. */
class TarnwellAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::FileDragAndDropTarget,
                                     public juce::DragAndDropContainer,
                                     public juce::Timer,
                                     private juce::ComponentListener
{
public:
    explicit TarnwellAudioProcessorEditor (TarnwellAudioProcessor& processor);
    ~TarnwellAudioProcessorEditor() override;

    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    /** Stores the host's scale (not above 0 counts as 1) and applies zoom x host scale. */
    void setScaleFactor (float newScale) override;

    // Keys and file drops (EditorKeysAndDrop.cpp).
    bool keyPressed (const juce::KeyPress& key) override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // The settings call-out and zoom (EditorSettings.cpp).
    void showSettings();
    std::unique_ptr<SettingsPanel> makeSettingsPanel();
    SettingsPanel::ZoomSteps zoomSteps();
    void applyZoom (double zoom);

    //==============================================================================
    // Refreshes also used by the control handlers and the actions.
    void syncTubeButtons();
    void syncFxPosition();
    void updateLoopButton();
    void updateUndoButtons();
    void refreshAfterHistoryStep();
    /** Both slot panels, slot I first. */
    void rebuildIrLists();
    void refreshSlots();
    void syncSlotFilters();
    void toggleLoop();
    void setFullScreen (bool on);
    void fitToScreen();
    void dockFullScreenButton();

    /** "Undo" or "Redo", the label when enabled, and the key. */
    static juce::String historyTooltip (const juce::String& verb, bool enabled, const juce::String& label,
                                        juce::ModifierKeys modifiers);

    /** A bold font of height 14: the effect switches' names. */
    static juce::Font captionFont();

    //==============================================================================
    // Window state, read by the settings and the key handling.
    double getUserZoom() const noexcept { return userZoom; }
    double getEffectiveZoom() const noexcept { return effectiveZoom; }
    float getHostScale() const noexcept { return hostScale; }
    bool isFullScreen() const noexcept { return fullScreen; }
    bool isLowWindow() const noexcept { return lowWindow; }
    bool isSpectrumShown() const noexcept { return spectrumShown; }

    /** The 30 Hz refresh: meters, badge, enabled states, spectrum, and whatever the
        processor's change counters say has moved. */
    void timerCallback() override;

private:
    // Construction steps.
    void wireHeader();
    PresetActions::Callbacks presetCallbacks();
    void takeBaseline();
    void setUpControls();
    void setUpFader (juce::Slider& slider, const juce::String& name, const juce::String& tooltip, bool atRight);
    void setUpKnob (CentreUnitSlider& knob, const juce::String& parameterId,
                    std::unique_ptr<ExactSliderAttachment>& attachment,
                    const juce::String& tooltip, const juce::String& unit);
    void setUpCaption (juce::Label& label, const juce::String& text);
    /** Ties a slider to a continuous parameter by its plain value. */
    std::unique_ptr<ExactSliderAttachment> attachSlider (const juce::String& parameterId, juce::Slider& slider);

    // Handlers.
    void setParameter (const juce::String& id, float normalised);
    void switchTwoIrs();
    void showTwoIrLayout (bool shown);
    void showLoadPanel();
    void showLoopMenu();
    void onTempoEdited();
    double tempoShownNow() const;
    void wrapSliderGestures (juce::Component& component);
    void beginSliderGesture (juce::Slider& slider);
    void endSliderGesture();

    // Timer steps.
    void refreshEnabledStates();
    void refreshSpectrum();
    /** One analysis step of one tap: a new frame moves the curve, else it decays. */
    void updateSpectrum (AudioEngine::SpectrumTap& tap, tarnwell::SpectrumCurve& curve, double sampleRate);
    void advanceTubeGlow();
    void refreshTempo();
    /** The display the editor shows on, or its standalone window will show on; null when
        it is not showing. */
    const juce::Displays::Display* displayShowingThis() const;
    /** The standalone application's window around the editor; null in a host or off the desktop. */
    const juce::Component* standaloneWindow() const;
    /** What the window adds around the editor on the screen. */
    tarnwell::WindowSize windowChrome() const;
    /** How far the standalone's window runs past an area; nothing for a host's window. */
    tarnwell::WindowSize windowOverrun (juce::Rectangle<int> area) const;
    /** The standalone's window on the screen as the editor sizes it, frame included. */
    juce::Rectangle<int> standaloneWindowBounds() const;
    /** The part of the display the window may use: its work area; empty when not showing. */
    juce::Rectangle<int> workArea() const;
    /** The room a work area leaves the editor, after the host scale and the window's
        chrome; empty for an empty (unknown) area. The work area is read from the desktop,
        so a caller reads it once. */
    tarnwell::WindowSize availableArea (juce::Rectangle<int> area) const;
    /** Applies the zoom a rule gives for the room (nothing: the zoom stays), then measures
        the window on the screen: where it still runs past the display, the room shrinks by
        that much and the rule fits it again. */
    void applyZoomInside (const std::function<std::optional<double> (tarnwell::WindowSize)>& zoomForRoom);
    void applyEffectiveZoom();
    /** In the standalone application, moves its window back inside the display after a size change. */
    void keepWindowOnScreen();
    /** Follows the standalone's window: its showing and its moves and size changes. */
    void watchWindow (juce::Component* window);
    void componentVisibilityChanged (juce::Component& component) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted (juce::Component& component) override;
    /** Tells the window manager the window's one size, or lifts it full screen. */
    void tellWindowManagerTheSize();
    /** Asks once again for the window's held size and place where it was told others. */
    void recheckWindowBounds();
    juce::Rectangle<int> heldWindowBounds (const juce::Component& window) const;

    // Layout steps.
    void layOutLoopRail (juce::Rectangle<int> rail);
    void layOutFxRow (juce::Rectangle<int> row);
    void layOutAmpRow (juce::Rectangle<int> row);
    void layOutMixRail (juce::Rectangle<int> rail);
    void paintMixTrack (juce::Graphics& g);
    void paintBackground (juce::Graphics& g);
    juce::Component* topLevelWindow();
    std::array<juce::Component*, 18> fxRowComponents();
    std::array<juce::Component*, 15> ampRowComponents();
    /** Shows or hides a row's components and lays the window out again. */
    template <size_t count>
    void showSection (const std::array<juce::Component*, count>& components, bool shown);

    //==============================================================================
    TarnwellAudioProcessor& processor;
    TarnwellLookAndFeel lookAndFeel;
    SlotComponent slotA;
    SlotComponent slotB;
    IconButton settingsButton;
    quillstrand::appkit::VersionStamp versionStamp;
    quillstrand::appkit::IconButton fullScreenButton { 8 };
    quillstrand::appkit::IconButton leaveFullScreenButton { 9 };
    tarnwell::ui::PowerAmpButton powerAmpToggle;
    tarnwell::ui::FxButton fxToggle;
    tarnwell::ui::SplitButton twoIrToggle;
    tarnwell::ui::BypassButton bypassToggle;
    quillstrand::appkit::PerfBadge perfBadge;
    tarnwell::ui::Header header { 4 };
    bool twoIrsShown = false;
    juce::ShapeButton loopPlayButton { "Play loop", juce::Colour (0xffb8b8c0), juce::Colour (0xffe6e6ea), juce::Colour (0xffffffff) };
    juce::TextButton loopChooser;
    juce::String loopKey;
    bool loopKeySet = false;
    quillstrand::appkit::VersionBadge versionBadge;

    // Window state.
    double userZoom = 1.0;
    double effectiveZoom = 1.0;
    float hostScale = 1.0f;
    bool fitted = false;
    bool fullScreen = false;
    bool lowWindow = false;
    juce::Point<int> savedWindowPosition;
    juce::Component* dockedButton = nullptr;
    // The window around the editor sizes it to fit whatever size the window manager
    // reports; outside full screen only the editor's own zoom and shape size it.
    quillstrand::desktop::KeptSizeConstrainer keptSize;
    juce::Component::SafePointer<juce::Component> watchedWindow;
    std::unique_ptr<quillstrand::desktop::WindowSizeHold> sizeHold;
    juce::Rectangle<int> fittedWorkArea; // the work area the hidden window was last fitted to
    bool placingHiddenWindow = false;
    quillstrand::desktop::WindowBoundsRecheck boundsRecheck;
    // The standalone window taken by its own title bar: moved by the window manager.
    quillstrand::desktop::TitleBarDrag titleBarDrag;
    // Keeps the framework from asking the window's place again after an idle pause.
    quillstrand::desktop::PaintImageKeeper paintImageKeeper;
    // The window's title as the desktop's tools read it.
    quillstrand::desktop::WindowNameProperty windowName;
    // Gives the window its keyboard focus back after a menu of the program's own, or the
    // window itself, took it.
    quillstrand::appkit::KeyboardFocusReturn focusReturn { *this };
    // Keeps the keys typed right after a menu choice for the dialog the choice opens.
    quillstrand::appkit::KeysAfterChoice keysAfterChoice { *this };
    std::optional<juce::Rectangle<int>> toldWindowBounds; // bounds the window was told, not yet weighed
    juce::uint32 lastToldMs = 0;  // when news of the shown window's bounds last came

    juce::Slider inputFader;
    LevelMeter inputMeter;
    std::unique_ptr<ExactSliderAttachment> inputAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;
    juce::Slider outputFader;
    LevelMeter outputMeter;
    std::unique_ptr<ExactSliderAttachment> outputAttachment;
    juce::Slider mixSlider;
    juce::Label mixCaption;
    std::unique_ptr<ExactSliderAttachment> mixAttachment;
    bool cachedAmpOn = false;

    TubeDisplay tubeDisplay;
    std::array<juce::TextButton, 4> tubeButtons;
    std::array<tarnwell::ui::TubeClassButton, 2> classButtons;
    std::array<CentreUnitSlider, 4> ampKnobs;
    std::array<juce::Label, 4> ampCaptions;
    std::array<std::unique_ptr<ExactSliderAttachment>, 4> ampAttachments;
    juce::Rectangle<int> ampRow, ampFrame;
    int cachedTubeKey = -1;

    std::array<BlockSwitch, 3> effectSwitches;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>, 3> effectSwitchAttachments;
    std::array<CentreUnitSlider, 5> effectKnobs;
    std::array<juce::Label, 5> effectCaptions;
    NoteBox noteBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> noteAttachment;
    TempoField tempoField;
    double shownTempo = -1.0;
    std::array<std::unique_ptr<ExactSliderAttachment>, 5> effectKnobAttachments;
    juce::ComboBox reverbModeBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> reverbModeAttachment;
    juce::TextButton preButton, postButton;

    // Layout rectangles and the cached states the timer compares against.
    juce::Rectangle<int> loopRail, fxRow, mixRail, leftColumn, rightColumn;
    std::array<juce::Rectangle<int>, 3> fxBlockFrames;
    bool loopRailShown = false;
    bool slotAActive = true, slotBActive = true, mixEnabled = true;
    int ampDimKey = -1;
    int fxDimKey = -1;
    bool cachedFxOn = false;
    int cachedFxPosition = -1;

    // The window's background as last drawn into its cache, and what it was drawn from.
    LayerCache backgroundCache;
    std::tuple<bool, std::array<bool, 3>, bool, bool, juce::Rectangle<int>, std::vector<double>,
               std::array<juce::Rectangle<int>, 11>> backgroundInputs;

    // Spectrum analyser: both curves exist from the start, so a tick allocates nothing.
    tarnwell::SpectrumAnalyser analyser;
    tarnwell::SpectrumCurve preCurve {};  // before the cabinets
    tarnwell::SpectrumCurve postCurve {}; // the output
    bool spectrumShown = true;

    // Presets and the snapshot registers: what the header's cells do.
    PresetActions presetActions;
    RegisterActions registerActions;
    juce::Component::SafePointer<juce::CallOutBox> settingsCallout;

    // Last seen change counters; the register count starts unseen so the first tick refreshes.
    int seenSoundCount = 0;
    int seenHistoryCount = 0;
    int seenIrListCount = 0;
    int seenRegisterCount = -1;
    int seenCurveCount = 0;
    int openGestures = 0;

    juce::TooltipWindow tooltipWindow { this, 600 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (TarnwellAudioProcessorEditor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnwellAudioProcessorEditor)
};
