/*
 * Saves and loads the processor's whole state through a file chooser and tells the user when that
 * fails. askToSave and askToLoad take their start from chooserStart and open the chooser with
 * choose, whose callback leads to write or loadFrom. Both fetch the processor anew, and only on
 * success call remember, which sets where the next chooser starts. A failed save from the chooser
 * returns to it once its notice is closed. The notify and restore functions get defaults in the
 * constructor and can be replaced.
 */
#include "appkit/StateFiles.h"

#include "appkit/Dialog.h"
#include "convolution/RegularFile.h"
#include "state/FileNames.h"
#include "state/SafeFileWrite.h"

namespace quillstrand::appkit
{
namespace
{
// The notice in loadFrom spells out this size, so the two have to change together.
constexpr juce::int64 kLargestStateFile = 268435456;   // 256 MiB
const juce::String kLastFileKey { "lastStateFile" };

juce::File home()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

// The desktop's configuration folder (~/.config unless the desktop moved it).
juce::File configFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

/** Why the bytes read from a file hold no state, in words for the notice. */
juce::String describe (const LoadError& error)
{
    // Text that does not even start as a state document (audio, an image, another
    // program's file) is simply no state; a state spoilt further down says where.
    if (error.error == "NotAState" || (error.path.isEmpty() && error.line == 1))
        return TRANS ("not a saved state");
    if (error.error == "Busy")
        return TRANS ("the sound was changing; try again");
    auto text = error.error;
    if (error.line > 0)
        text << " at line " << error.line << ", column " << error.column;
    if (error.path.isNotEmpty())
        text << " (" << error.path << ")";
    return text;
}
} // namespace

// settings is not owned and may be null; then no file is remembered and the choosers start from
// the default folders.
StateFiles::StateFiles (std::function<juce::AudioProcessor*()> p, juce::PropertySet* s)
    : notify ([] (const juce::String& title, const juce::String& text, std::function<void()> then) {
          auto notice = std::make_unique<Dialog> (title, text, juce::MessageBoxIconType::WarningIcon);
          notice->addButton (TRANS ("OK"), 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
          // The last argument lets the dialog delete itself once dismissed. then may be empty, as
          // it is for a failed load.
          notice->enterModalState (true, juce::ModalCallbackFunction::create ([then = std::move (then)] (int) {
                                       if (then)
                                           then();
                                   }),
                                   true);
          // Gives up ownership without deleting; otherwise the pointer would destroy the dialog at
          // the end of this function while it is still on screen.
          notice.release();
      }),
      restore ([] (juce::AudioProcessor& target, const juce::MemoryBlock& data) -> std::optional<LoadError> {
          // This call reports nothing back, so with the default a load counts as done whatever the
          // bytes held. The cast to int is sound for loadFrom, which caps the data at 256 MiB.
          target.setStateInformation (data.getData(), (int) data.getSize());
          return std::nullopt;
      }),
      processor (std::move (p)),
      settings (s)
{
}

// Compares paths only, so a folder that does not exist yet is matched as well.
bool StateFiles::isFolderPlace (const juce::File& file)
{
    const auto own = home();
    if (file == own || file == configFolder())
        return true;
    for (const auto* name : { "Desktop", "Documents", "Downloads", "Music", "Pictures", "Public", "Templates", "Videos" })
        if (file == own.getChildFile (name))
            return true;

    // Lines such as XDG_DOCUMENTS_DIR="$HOME/Papers"; a folder named there need not exist yet.
    juce::StringArray lines;
    // Where the file is missing, lines stays empty and only the places above count.
    configFolder().getChildFile ("user-dirs.dirs").readLines (lines);
    for (const auto& line : lines)
    {
        const auto trimmed = line.trim();
        if (! trimmed.startsWith ("XDG_") || ! trimmed.containsChar ('='))
            continue;
        // With the home folder /home/u, the value "$HOME/Papers" turns into /home/u/Papers. The
        // check below keeps relative paths away from juce::File, which expects absolute ones.
        const auto path = trimmed.fromFirstOccurrenceOf ("=", false, false).trim().unquoted().replace ("$HOME", own.getFullPathName());
        if (juce::File::isAbsolutePath (path) && file == juce::File (path))
            return true;
    }
    return false;
}

// A missing setting reads as an empty string, which is not an absolute path, so it gives the empty
// File too.
juce::File StateFiles::lastFile() const
{
    const auto path = settings != nullptr ? settings->getValue (kLastFileKey) : juce::String();
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

juce::File StateFiles::chooserStart (bool saving) const
{
    const auto last = lastFile();
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // Only the folder has to exist: a state file since deleted still lends its folder, and its
    // name when saving.
    const auto lastFolderStands = last != juce::File() && last.getParentDirectory().isDirectory();
    const auto folder = lastFolderStands ? last.getParentDirectory() : documents.isDirectory() ? documents : home();

    if (! saving)
        return lastFolderStands && last.existsAsFile() ? last : folder;

    // Never the folder's own name, nor a name left by a save that took a folder's place.
    const auto lastNameFits = lastFolderStands && ! last.isDirectory() && ! isFolderPlace (last);
    const auto proposed = childFileNamed (folder, lastNameFits ? last.getFileName() : juce::String (kProposedName));
    return proposed != juce::File() ? proposed : folder;
}

// Called only after a save or load has succeeded, so a failed try leaves the earlier file
// remembered.
void StateFiles::remember (const juce::File& file)
{
    if (settings != nullptr)
        settings->setValue (kLastFileKey, file.getFullPathName());
}

// A new picker replaces the previous one, so one chooser exists at a time. The callback holds a
// weak reference because the answer can arrive after this object is gone, and chosen is handed the
// live object instead of capturing it. An empty File means that nothing was picked.
void StateFiles::choose (const juce::String& title, int flags, const juce::File& start,
                         std::function<void (StateFiles&, const juce::File&)> chosen)
{
    picker = std::make_unique<FilePicker> (title, start, "*", desktopChoosers);
    picker->launchAsync (flags, [self = juce::WeakReference<StateFiles> (this), chosen = std::move (chosen)] (const juce::File& file) {
        if (self != nullptr && file != juce::File())
            chosen (*self, file);
    });
}

void StateFiles::askToSave()
{
    askToSaveAt (chooserStart (true));
}

// Takes the start as an argument so that a retry can begin at the name that failed, which remember
// has not stored.
void StateFiles::askToSaveAt (const juce::File& start)
{
    choose (TRANS ("Save current state"),
            juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                | juce::FileBrowserComponent::warnAboutOverwriting,
            start,
            [] (StateFiles& self, const juce::File& file) {
                // Once the user has read why, the chooser is back at the name to fix it.
                self.write (file, [weak = juce::WeakReference<StateFiles> (&self), file] {
                    // The notice can outlive this object, hence the second weak reference.
                    if (auto* again = weak.get())
                        again->askToSaveAt (file);
                });
            });
}

void StateFiles::askToLoad()
{
    choose (TRANS ("Load a saved state"), juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
            chooserStart (false), [] (StateFiles& self, const juce::File& file) { self.loadFrom (file); });
}

// Without a follow-up, a failure here ends with the notice and opens no chooser.
bool StateFiles::saveTo (const juce::File& file)
{
    return write (file, nullptr);
}

bool StateFiles::write (const juce::File& file, std::function<void()> afterNotice)
{
    auto* current = processor();
    if (current == nullptr)
        return false;

    // Moves afterNotice away, so it can serve only once per call; each use below returns at once.
    const auto refuse = [this, &afterNotice] (const juce::String& text) {
        if (notify)
            notify (TRANS ("State not saved"), text, std::move (afterNotice));
        return false;
    };
    // Must come before the write: where the folder does not exist yet, writing would succeed and
    // leave a file in its place.
    if (isFolderPlace (file))
        return refuse (file.getFullPathName() + ": " + TRANS ("this name is kept for a folder. Choose another name."));

    juce::MemoryBlock data;
    current->getStateInformation (data);
    const auto result = writeFileSafely (file, data.getData(), data.getSize());
    if (! result.ok())
        return refuse (TRANS ("Could not write") + " " + file.getFullPathName()
                       + (result.error.isNotEmpty() ? ": " + result.error : juce::String()) + ".");
    remember (file);
    return true;
}

bool StateFiles::loadFrom (const juce::File& file)
{
    auto* current = processor();
    if (current == nullptr)
        return false;

    // The message starts with the file's name, as in "a.bin: the file is empty".
    const auto refuse = [this, &file] (const juce::String& why) {
        if (notify)
            notify (TRANS ("State not loaded"), file.getFileName() + ": " + why, nullptr);
        return false;
    };

    juce::MemoryBlock data;
    switch (readRegularFile (file, kLargestStateFile, data))
    {
        case FileReadOutcome::read: break;
        case FileReadOutcome::tooLarge: return refuse (TRANS ("the file is larger than 256 MiB"));
        // exists() tells a folder or other special entry from a name with nothing behind it.
        case FileReadOutcome::notRegularFile:
            return refuse (file.exists() ? TRANS ("it is not a regular file") : TRANS ("the file cannot be read"));
        case FileReadOutcome::unreadable: return refuse (TRANS ("the file cannot be read"));
    }
    // Caught before restore so that the user gets this plain reason and the processor is not
    // handed zero bytes.
    if (data.isEmpty())
        return refuse (TRANS ("the file is empty"));

    if (restore)
        if (const auto error = restore (*current, data))
            return refuse (describe (*error));
    remember (file);
    return true;
}

} // namespace quillstrand::appkit
