#include "processor/TarnwellAudioProcessor.h"

#include "state/toml/TomlUtf8.h"

std::unique_ptr<juce::XmlElement> tarnwell::readLegacyXml (const void* data, size_t size)
{
    // The framework's layout: a magic number, the text's byte count, the text, a zero byte.
    constexpr juce::uint32 kMagic = 0x21324356;
    constexpr size_t kHeaderBytes = 8;

    if (data == nullptr || size <= kHeaderBytes || size > (size_t) std::numeric_limits<int>::max())
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kMagic)
        return {};

    const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length == 0 || length > size - kHeaderBytes || ! toml::utf8::isValid (bytes + kHeaderBytes, length))
        return {};

    return juce::AudioProcessor::getXmlFromBinary (data, (int) size);
}

void TarnwellAudioProcessor::setLegacyState (const juce::XmlElement&)
{
    // Placeholder: legacy states are not imported yet.
}
