#pragma once

// Legacy states and presets as earlier releases stored them: XML in the framework's binary
// wrapper (its magic number, the text's byte count with a closing zero byte, the text, the
// zero byte).

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>

namespace testsupport
{
/** Any text in the wrapper, well formed or not. */
inline juce::MemoryBlock binaryXmlText (const std::string& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size() + 1);
    out.write (text.data(), text.size());
    out.writeByte (0);
    out.flush();
    return block;
}

/** A tree as the framework's own writer wraps it. */
inline juce::MemoryBlock binaryXml (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

inline juce::MemoryBlock binaryXml (const juce::ValueTree& tree)
{
    return binaryXml (*tree.createXml());
}
} // namespace testsupport
