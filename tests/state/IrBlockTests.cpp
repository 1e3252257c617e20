#include "state/IrBlock.h"

#include <gtest/gtest.h>

#include <random>

using irblock::DecodeResult;

namespace
{
    std::string line (size_t chars, char c = 'A') { return std::string (chars, c) + "\n"; }
}

TEST (IrBlock, EncodeLayoutAndRoundTrip)
{
    EXPECT_EQ (irblock::encode ("", 0), "");
    EXPECT_EQ (irblock::encode ("M", 1), "TQ==\n");
    EXPECT_EQ (irblock::encode ("Ma", 2), "TWE=\n");
    EXPECT_EQ (irblock::encode ("Man", 3), "TWFu\n");

    std::mt19937 rng (7);

    for (size_t size : { 56u, 57u, 58u, 114u, 1000u, 4099u })
    {
        std::vector<unsigned char> bytes (size);

        for (auto& b : bytes)
            b = (unsigned char) rng();

        const auto text = irblock::encode (bytes.data(), bytes.size());

        // Lines of 76 characters; the last one shorter or full, always ended by one LF.
        size_t start = 0;

        while (start < text.size())
        {
            const auto end = text.find ('\n', start);
            ASSERT_NE (end, std::string::npos);
            const auto length = end - start;
            EXPECT_TRUE (length == 76 || end + 1 == text.size()) << size;
            EXPECT_EQ (length % 4, 0u);
            start = end + 1;
        }

        const auto decoded = irblock::decode (text, 1 << 20);
        ASSERT_EQ (decoded.status, DecodeResult::Status::Ok);
        ASSERT_EQ (decoded.bytes.getSize(), size);
        EXPECT_EQ (std::memcmp (decoded.bytes.getData(), bytes.data(), size), 0);
    }

    // 57 bytes are exactly one full line: a single LF after it.
    EXPECT_EQ (irblock::encode (std::string (57, 'x').data(), 57).size(), 77u);
}

TEST (IrBlock, MalformedBlocksPointAtTheOffendingCharacter)
{
    struct Case
    {
        std::string text;
        std::uint32_t lineOffset, column;
    };

    const Case cases[] = {
        { line (72) + line (8), 1, 1 },            // a short line closes the block
        { std::string (77, 'A') + "\n", 0, 77 },   // a 77th character
        { "AAAA", 0, 5 },                          // no final LF: just after the last character
        { line (76) + "AAAA", 1, 5 },
        { "\n", 0, 1 },                            // empty line
        { "AAA\n", 0, 4 },                         // not a multiple of 4
        { "AA=A\n", 0, 4 },                        // "=" must be followed by "="
        { "A===\n", 0, 2 },                        // padding too early
        { "AB==\n", 0, 3 },                        // unused bits of B are not zero
        { "AAB=\n", 0, 4 },                        // unused bits of B (2 bits) are not zero
        { "AA==AAAA\n", 0, 5 },                    // data after padding
        { "TQ==\nAAAA\n", 1, 1 },                  // a line after padding
        { "AA A\n", 0, 3 },                        // blank
        { "AA-A\n", 0, 3 },                        // outside the alphabet
        { "AA\xc3\xa9\n", 0, 3 },
    };

    for (const auto& c : cases)
    {
        const auto r = irblock::decode (c.text, 1 << 20);
        EXPECT_EQ (r.status, DecodeResult::Status::Malformed) << c.text;
        EXPECT_EQ (r.lineOffset, c.lineOffset) << c.text;
        EXPECT_EQ (r.column, c.column) << c.text;
    }
}

TEST (IrBlock, PaddingAndSizeBound)
{
    // Two letters and "==" give one byte when the second letter's low four bits are zero.
    auto one = irblock::decode ("AQ==\n", 10);
    ASSERT_EQ (one.status, DecodeResult::Status::Ok);
    ASSERT_EQ (one.bytes.getSize(), 1u);
    EXPECT_EQ (static_cast<const unsigned char*> (one.bytes.getData())[0], 1);

    EXPECT_EQ (irblock::decode ("", 0).status, DecodeResult::Status::Ok);
    EXPECT_EQ (irblock::decode ("", 0).bytes.getSize(), 0u);

    const std::vector<char> exact (4194304, 'z');
    const auto text = irblock::encode (exact.data(), exact.size());
    EXPECT_EQ (irblock::decode (text, 4194304).status, DecodeResult::Status::Ok);

    const std::vector<char> over (4194305, 'z');
    EXPECT_EQ (irblock::decode (irblock::encode (over.data(), over.size()), 4194304).status, DecodeResult::Status::TooLarge);
}
