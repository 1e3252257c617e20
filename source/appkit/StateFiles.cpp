#include "appkit/StateFiles.h"

#include "appkit/Dialog.h"
#include "convolution/RegularFile.h"
#include "state/SafeFileWrite.h"

namespace quillstrand::appkit
{
namespace
{
constexpr juce::int64 kLargestStateFile = 268435456;   // 256 MiB
const juce::String kLastFileKey { "lastStateFile" };
} // namespace

StateFiles::StateFiles (std::function<juce::AudioProcessor*()> p, juce::PropertySet* s)
    : notify ([] (const juce::String& title, const juce::String& text) {
          showNotice (juce::MessageBoxIconType::WarningIcon, title, text);
      }),
      processor (std::move (p)),
      settings (s)
{
}

juce::File StateFiles::lastFile() const
{
    const auto path = settings != nullptr ? settings->getValue (kLastFileKey) : juce::String();
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

void StateFiles::remember (const juce::File& file)
{
    if (settings != nullptr)
        settings->setValue (kLastFileKey, file.getFullPathName());
}

void StateFiles::choose (const juce::String& title, int flags, std::function<void (StateFiles&, const juce::File&)> chosen)
{
    picker = std::make_unique<FilePicker> (title, lastFile(), "*", true);
    picker->launchAsync (flags, [self = juce::WeakReference<StateFiles> (this), chosen = std::move (chosen)] (const juce::File& file) {
        if (self != nullptr && file != juce::File())
            chosen (*self, file);
    });
}

void StateFiles::askToSave()
{
    choose (TRANS ("Save current state"),
            juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                | juce::FileBrowserComponent::warnAboutOverwriting,
            [] (StateFiles& self, const juce::File& file) { self.saveTo (file); });
}

void StateFiles::askToLoad()
{
    choose (TRANS ("Load a saved state"), juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
            [] (StateFiles& self, const juce::File& file) { self.loadFrom (file); });
}

bool StateFiles::saveTo (const juce::File& file)
{
    auto* current = processor();
    if (current == nullptr)
        return false;
    remember (file);
    juce::MemoryBlock data;
    current->getStateInformation (data);
    const auto result = writeFileSafely (file, data.getData(), data.getSize());
    if (! result.ok())
        notify (TRANS ("Error whilst saving"),
                    TRANS ("Couldn't write to the specified file!") + (result.error.isNotEmpty() ? "\n" + result.error : juce::String()));
    return result.ok();
}

bool StateFiles::loadFrom (const juce::File& file)
{
    auto* current = processor();
    if (current == nullptr)
        return false;
    remember (file);
    juce::MemoryBlock data;
    if (readRegularFile (file, kLargestStateFile, data) != FileReadOutcome::read)
    {
        notify (TRANS ("Error whilst loading"), TRANS ("Couldn't read from the specified file!"));
        return false;
    }
    current->setStateInformation (data.getData(), (int) data.getSize());
    return true;
}

} // namespace quillstrand::appkit
