#include "appkit/FilePicker.h"

namespace quillstrand::appkit
{

FilePicker::FilePicker (juce::String t, juce::File s, juce::String w, bool desktop)
    : title (std::move (t)), start (std::move (s)), wildcard (std::move (w)), desktopAllowed (desktop)
{
}

FilePicker::~FilePicker() = default;

bool FilePicker::usesDesktopChooser() const
{
    return desktopAllowed && juce::FileChooser::isPlatformDialogAvailable();
}

void FilePicker::launchAsync (int flags, std::function<void (const juce::File&)> chosen)
{
    ownWindow.reset();
    desktopChooser.reset();
    focusYield.reset();

    if (usesDesktopChooser())
    {
        // From before its process starts: the menu that opened it gives the focus back to
        // the window below as it closes, before the chooser's window maps.
        focusYield.emplace();
        desktopChooser = std::make_unique<juce::FileChooser> (title, start, wildcard, true);
        desktopChooser->launchAsync (flags, [self = juce::WeakReference<FilePicker> (this), chosen = std::move (chosen)] (const juce::FileChooser& fc) {
            if (auto* picker = self.get())
                picker->focusYield.reset();
            chosen (fc.getResult());
        });
        return;
    }

    ownWindow = std::make_unique<FileChooserWindow> (title, start, wildcard, flags);
    ownWindow->launch ([self = juce::WeakReference<FilePicker> (this), chosen = std::move (chosen)] (const juce::File& file) {
        // The closed window goes once the caller has had the answer, unless the caller has
        // deleted this picker or opened another window meanwhile.
        juce::MessageManager::callAsync ([self, closed = juce::Component::SafePointer<FileChooserWindow> (self->ownWindow.get())] {
            if (auto* picker = self.get(); picker != nullptr && picker->ownWindow.get() == closed.getComponent())
                picker->ownWindow.reset();
        });
        chosen (file);
    });
}

} // namespace quillstrand::appkit
