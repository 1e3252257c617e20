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

#include "desktop/DisplayCheck.h"
#include "desktop/ModalWindows.h"
#include "desktop/NoFrameHint.h"
#include "desktop/QuitSignals.h"

#include <iostream>
#include <memory>

namespace quillstrand::standalone
{

namespace
{
/** The framework's window, whose close button asks the application to quit instead of
    quitting past the open dialogs. */
class MainWindow final : public juce::StandaloneFilterWindow
{
public:
    using StandaloneFilterWindow::StandaloneFilterWindow;

    void closeButtonPressed() override
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    }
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
