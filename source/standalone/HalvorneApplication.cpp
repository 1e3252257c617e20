// The standalone application: the framework's window and plug-in holder, started only
// where a display answers and quit one way whatever asked (the close buttons, the window
// manager, a signal), its dialogs closed before what they listen to goes. Compiled into
// the application alone, beside the framework's entry point, not into halvorne_core.
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "appkit/AudioSettingsContent.h"
#include "appkit/NativeDialogWindow.h"
#include "appkit/StateFiles.h"
#include "desktop/DisplayCheck.h"
#include "desktop/ModalWindows.h"
#include "desktop/NoFrameHint.h"
#include "desktop/QuitSignals.h"
#include "processor/TarnwellAudioProcessor.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>

namespace quillstrand::standalone
{

namespace
{
/** Takes the place of the "Settings..." button on the framework's notice that the audio
    input is muted, which would launch the framework's own settings dialog: this one does
    what it is given, in the same place. */
class MutedInputSettingsButton final : private juce::ComponentListener
{
public:
    explicit MutedInputSettingsButton (std::function<void()> open) { button.onClick = std::move (open); }
    ~MutedInputSettingsButton() override { letGo(); }

    /** Finds the notice among the window content's children and stands in for its button. */
    void takePlaceIn (juce::Component& content)
    {
        letGo();
        for (auto* notice : content.getChildren())
        {
            const auto children = notice->getChildren();
            const auto isNotice = std::any_of (children.begin(), children.end(), [] (auto* child) {
                auto* label = dynamic_cast<juce::Label*> (child);
                return label != nullptr && label->getText().startsWith ("Audio input is muted");
            });
            for (auto* child : children)
                if (auto* settings = dynamic_cast<juce::TextButton*> (child); isNotice && settings != nullptr)
                {
                    framework = settings;
                    framework->addComponentListener (this);
                    framework->setVisible (false);
                    button.setButtonText (settings->getButtonText());
                    button.setBounds (settings->getBounds());
                    notice->addAndMakeVisible (button);
                    return;
                }
        }
    }

private:
    void componentMovedOrResized (juce::Component& settings, bool, bool) override { button.setBounds (settings.getBounds()); }
    void componentBeingDeleted (juce::Component&) override { letGo(); }

    void letGo()
    {
        if (framework != nullptr)
            framework->removeComponentListener (this);
        framework = nullptr;
    }

    juce::TextButton button;
    juce::Component* framework = nullptr;

    JUCE_DECLARE_NON_COPYABLE (MutedInputSettingsButton)
};

/** The framework's window, whose close button asks the application to quit instead of
    quitting past the open dialogs, and whose Options menu (and the muted input notice)
    opens an audio settings dialog that tells the window manager it is this window's. */
class MainWindow final : public juce::StandaloneFilterWindow
{
public:
    MainWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings, bool ownsSettings)
        : StandaloneFilterWindow (title, background, settings, ownsSettings)
    {
        mutedInputSettings.takePlaceIn (*getContentComponent());
        // A file that holds no state is refused with the reason, the sound left as it was.
        stateFiles.restore = [] (juce::AudioProcessor& processor, const juce::MemoryBlock& data) -> std::optional<LoadError> {
            if (auto* own = dynamic_cast<TarnwellAudioProcessor*> (&processor))
                return own->restoreState (data.getData(), data.getSize());
            processor.setStateInformation (data.getData(), (int) data.getSize());
            return std::nullopt;
        };
    }

    void closeButtonPressed() override
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    }

private:
    enum Option
    {
        audioSettings = 1,
        saveState,
        loadState,
        resetState
    };

    // The framework's menu, item for item; it would launch its settings dialog in one call,
    // with no moment to give the dialog its role before it maps.
    void buttonClicked (juce::Button*) override
    {
        juce::PopupMenu menu;
        menu.addItem (audioSettings, TRANS ("Audio/MIDI Settings..."));
        menu.addSeparator();
        menu.addItem (saveState, TRANS ("Save current state..."));
        menu.addItem (loadState, TRANS ("Load a saved state..."));
        menu.addSeparator();
        menu.addItem (resetState, TRANS ("Reset to default state"));
        menu.showMenuAsync (juce::PopupMenu::Options(), juce::ModalCallbackFunction::forComponent (optionChosen, this));
    }

    static void optionChosen (int option, MainWindow* window)
    {
        if (window == nullptr)
            return;
        switch (option)
        {
            case audioSettings: window->showAudioSettings(); break;
            case saveState: window->stateFiles.askToSave(); break;
            case loadState: window->stateFiles.askToLoad(); break;
            case resetState:
                window->resetToDefaultState();
                window->mutedInputSettings.takePlaceIn (*window->getContentComponent());
                break;
            default: break;
        }
    }

    // As the framework's holder builds its dialog, with the same channel limits and content.
    void showAudioSettings()
    {
        auto& holder = *pluginHolder;
        int maxInputs = 0, maxOutputs = 0;
        if (! holder.channelConfiguration.isEmpty())
        {
            maxInputs = juce::jmax (0, (int) holder.channelConfiguration.getReference (0).numIns);
            maxOutputs = juce::jmax (0, (int) holder.channelConfiguration.getReference (0).numOuts);
        }
        if (auto* bus = holder.processor->getBus (true, 0))
            maxInputs = juce::jmax (0, bus->getDefaultLayout().size());
        if (auto* bus = holder.processor->getBus (false, 0))
            maxOutputs = juce::jmax (0, bus->getDefaultLayout().size());

        auto content = std::make_unique<appkit::AudioSettingsContent> (
            holder.deviceManager, maxInputs, maxOutputs, holder.processor->producesMidi(),
            holder.getProcessorHasPotentialFeedbackLoop() ? &holder.getMuteInputValue() : nullptr);
        content->setSize (500, 550);
        content->setToRecommendedSize();

        const auto background = content->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        auto* dialog = new appkit::NativeDialogWindow (TRANS ("Audio/MIDI Settings"), std::move (content), *this, background, true);
        dialog->enterModalState (true, nullptr, true);
    }

    MutedInputSettingsButton mutedInputSettings { [this] { showAudioSettings(); } };
    // Through the program's own chooser, whose name field takes what is typed.
    appkit::StateFiles stateFiles { [this] { return pluginHolder->processor.get(); }, pluginHolder->settings.get() };
};
} // namespace

class HalvorneApplication final : public juce::JUCEApplication
{
public:
    HalvorneApplication()
    {
        // The framework's own place for the holder's settings (device, window place, the
        // plug-in's state): users' saved files stay where they are.
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        settings.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // Before the window is made, which asks for no frame only where the hint's name is
        // known, and before the display check lets its connection go: a display's last
        // client leaving resets it, names and all, and refuses connections meanwhile.
        desktop::makeNoFrameHintKnown();
        // Before the holder opens the audio device, which may start a JACK server.
        if (const auto problem = desktop::DisplayCheck::problemNow(); problem.isNotEmpty())
        {
            std::cerr << getApplicationName() << ": " << problem << std::endl;
            setApplicationReturnValue (1);
            quit();
            return;
        }

        quitSignals = std::make_unique<desktop::QuitSignals> ([this] { systemRequestedQuit(); });
        mainWindow = std::make_unique<MainWindow> (getApplicationName(),
                                                   juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                                   settings.getUserSettings(), false);
        mainWindow->setVisible (true);
    }

    void systemRequestedQuit() override
    {
        saveState();
        // Modal callbacks run once the cancelled windows go; the quit follows them. A
        // callback that keeps opening new ones is cut short: shutdown closes the rest.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents() && ++cancelRounds < 10)
            juce::MessageManager::callAsync ([] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        else
            quit();
    }

    void shutdown() override
    {
        // Whatever stopped the message loop, the dialogs go while the window and the
        // holder they listen to are still there.
        desktop::closeModalWindows();
        saveState();
        mainWindow = nullptr;
        quitSignals = nullptr;
        settings.saveIfNeeded();
    }

private:
    void saveState()
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();
    }

    juce::ApplicationProperties settings;
    int cancelRounds = 0;
    std::unique_ptr<desktop::QuitSignals> quitSignals;
    std::unique_ptr<MainWindow> mainWindow;
};

} // namespace quillstrand::standalone

// The framework's main() makes the application through this.
JUCE_CREATE_APPLICATION_DEFINE (quillstrand::standalone::HalvorneApplication)
