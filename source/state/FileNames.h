#pragma once

#include <juce_core/juce_core.h>

/** The most bytes one file name may have (with its extension) on the file systems we write to. */
inline constexpr size_t kMaxFileNameBytes = 255;

/** The longest start of text whose UTF-8 form has at most maxBytes bytes; it ends
    between two whole characters, never inside one. */
juce::String utf8PrefixWithin (const juce::String& text, size_t maxBytes);

/** The file called name in folder, with name taken as it is: the framework's getChildFile
    would read a leading "~" as a home folder and give a path outside folder. name is one
    file name (no "/", not "." or ".."); for anything else the result is the empty file. */
juce::File childFileNamed (const juce::File& folder, const juce::String& name);
