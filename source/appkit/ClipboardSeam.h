#pragma once

#include <juce_core/juce_core.h>

namespace quillstrand::appkit
{

// The one place the program touches the system clipboard. Everything that
// copies or pastes text goes through clipboard(), so tests can put an
// in-memory clipboard in its place and run without a display.
class Clipboard
{
public:
    virtual ~Clipboard() = default;

    virtual void copyText (const juce::String& text) = 0;
    virtual juce::String pasteText() = 0; // empty when there is nothing or no clipboard
};

// The clipboard in use: the system's, or the one a ScopedClipboardOverride put in.
// Without a desktop display the system clipboard copies nothing and pastes "".
Clipboard& clipboard();

// Convenience forms of clipboard().copyText / pasteText.
void copyTextToClipboard (const juce::String& text);
juce::String textFromClipboard();

// Holds text in memory; what tests install.
class MemoryClipboard final : public Clipboard
{
public:
    void copyText (const juce::String& text) override { content = text; ++copies; }
    juce::String pasteText() override { return content; }

    juce::String content;
    int copies = 0;
};

// Puts a clipboard in place of the current one for its lifetime (message thread).
class ScopedClipboardOverride
{
public:
    explicit ScopedClipboardOverride (Clipboard& replacement) noexcept;
    ~ScopedClipboardOverride();

    ScopedClipboardOverride (const ScopedClipboardOverride&) = delete;
    ScopedClipboardOverride& operator= (const ScopedClipboardOverride&) = delete;

private:
    Clipboard* previous;
};

} // namespace quillstrand::appkit
