#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <string_view>

namespace quillstrand::appkit
{

/** What the maker's release endpoint said, once its reply passed every rule. */
struct ReleaseReply
{
    juce::String latest;                // a canonical release version
    std::optional<juce::String> url;    // present only when the reply's "url" is a string
    std::string notes;                  // decoded UTF-8, not yet cleaned; empty for null or absent
};

/** Reads the endpoint's reply: one flat JSON object of at most 32 members with
    no repeated key, strict UTF-8 and no NUL byte, "schema" 1, a canonical
    "latest" and a boolean "outdated"; "notes" must be a string or null. Any
    broken rule gives nothing. */
std::optional<ReleaseReply> readReleaseReply (std::string_view body);

/** Release notes made safe to show: at most 1000 characters, no control,
    bidirectional, zero-width or tag characters (tab and carriage return become
    blanks, line feeds stay), blanks and line feeds trimmed from both ends. */
juce::String cleanReleaseNotes (std::string_view utf8);

/** The host of an endpoint base of the form "https://" + 1 to 253 characters of
    a-z, 0-9, "-" and ".", not starting with "-" or "." nor ending with "."; empty
    for anything else (a port, a path, capitals, another scheme). */
juce::String endpointBaseHost (const juce::String& endpointBase);

/** The page a found release opens: the reply's address when it is a plain https
    address of at most 2048 characters on the endpoint base itself, else the
    download page, else the endpoint base. */
juce::String releasePageFor (const std::optional<juce::String>& replyUrl,
                             const juce::String& endpointBase,
                             const juce::String& downloadPage);

} // namespace quillstrand::appkit
