#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quillstrand::appkit
{

/** Web address of the public code-hosting service; a repository ("owner/name")
    follows it directly. */
inline constexpr const char* kCodeHostingWebBase = "https://github.com/";

/** What a version text says about the build that carries it. */
struct BuildStamp
{
    juce::String version;
    juce::String kind;     ///< "local", "dirty", "local+dirty" or empty
    juce::String commit;   ///< "g" and the hash, or empty
    juce::String date;     ///< build time text; only the product's own row has one
};

/** Where this program was built from. */
struct BuildOrigin
{
    const char* commit;   ///< short hash, empty when the tree was not a git checkout
    juce::int64 time;     ///< UTC as the digits YYYYMMDDhhmmss
};

/** This build's origin, written into a generated source by every build that saw a new
    commit or a changed file (cmake/BuildStamp.cmake). */
BuildOrigin thisBuild() noexcept;

/** The version as shown: trimmed, with a lower-case "v" in front of a number. */
juce::String displayVersion (const juce::String& version);

/** Reads a stamp like "1.4.0-12-gabc1234-dirty (local)" into its parts; date stays empty. */
BuildStamp parseBuildStamp (const juce::String& text);

/** A UTC build time written as the digits YYYYMMDDhhmmss, shown in the local zone
    ("2026-12-06 10:18 (UTC+1)"). Anything that is not such a date and time is
    shown as the plain number. */
juce::String formatBuildTime (juce::int64 buildTime);

/** Width of the text laid out on one line in the font. */
float measureTextWidth (const juce::String& text, const juce::Font& font);

} // namespace quillstrand::appkit
