/*
 * Routes text copy and paste through one replaceable pointer, which starts at the system
 * clipboard. An override saves the pointer, swaps it and restores it on destruction, so nested
 * overrides must end in reverse order, and a replacement must outlive its override. The pointer
 * has no lock.
 */
#include "appkit/ClipboardSeam.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillstrand::appkit
{
namespace
{
class SystemClipboard final : public Clipboard
{
public:
    void copyText (const juce::String& text) override
    {
        if (hasDisplay())
            juce::SystemClipboard::copyTextToClipboard (text);
    }

    juce::String pasteText() override
    {
        return hasDisplay() ? juce::SystemClipboard::getTextFromClipboard() : juce::String();
    }

private:
    // The X11 clipboard calls dereference the display; with none open they crash.
    static bool hasDisplay()
    {
        return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
    }
};

SystemClipboard systemClipboard;
Clipboard* current = &systemClipboard;
} // namespace

Clipboard& clipboard()
{
    return *current;
}

void copyTextToClipboard (const juce::String& text)
{
    clipboard().copyText (text);
}

juce::String textFromClipboard()
{
    return clipboard().pasteText();
}

ScopedClipboardOverride::ScopedClipboardOverride (Clipboard& replacement) noexcept
    : previous (current)
{
    // The initialiser has already saved the old pointer, which this line overwrites.
    current = &replacement;
}

ScopedClipboardOverride::~ScopedClipboardOverride()
{
    current = previous;
}

} // namespace quillstrand::appkit
