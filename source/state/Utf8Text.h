#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** The UTF-8 bytes of a text, with every invalid sequence replaced by U+FFFD, so that a
    stray byte in a file name can never make a document unwritable. */
std::string utf8Text (const juce::String& text);
std::string utf8Text (const char* bytes, size_t size);
