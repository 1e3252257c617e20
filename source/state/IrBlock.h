#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <string_view>

/** The text form of an embedded IR: standard Base64 with "=" padding, in lines of exactly
    76 characters, every line (the last one too) ended by one LF. */
namespace irblock
{
    /** The block text of the bytes; empty for no bytes. */
    std::string encode (const void* data, size_t size);

    /** Outcome of checking and decoding a block. */
    struct DecodeResult
    {
        enum class Status { Ok, Malformed, TooLarge };

        Status status = Status::Ok;
        std::uint32_t lineOffset = 0;   ///< Malformed: LFs before the offending character
        std::uint32_t column = 0;       ///< Malformed: 1-based column in that line
        juce::MemoryBlock bytes;        ///< Ok: the decoded bytes (empty for empty content)
    };

    /** Checks the block rules and decodes; a result above maxBytes is TooLarge and not decoded. */
    DecodeResult decode (std::string_view text, size_t maxBytes);
}
