/*
 * Measures the TOML reader, the writer and the writer's measuring pass on one generated document.
 * The text is built on first use and shared by the three benchmarks, so none of them times its
 * making. The write and measure benchmarks parse it once before their loop and then only read the
 * resulting tree. Each passes its byte count to setThroughput, which turns it into rates.
 */
#include "state/toml/TomlReader.h"
#include "state/toml/TomlWriter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace
{
constexpr std::uint64_t kStateLimit = 57718746;
// The longest block below, made from 3 MiB, comes to 4,249,493 characters with its line breaks,
// which stays under this limit.
constexpr std::uint64_t kStringLimit = 5665993;

/** About 10 MB shaped like a saved state: a few hundred plain keys and four
    embedded Base64 blocks (lines of 76 characters) of 1 to 4 MB of audio. */
const std::string& stateLikeDocument()
{
    static const std::string text = []
    {
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::uint32_t seed = 1;
        const auto base64Block = [&] (std::size_t decodedBytes)
        {
            // Three bytes become four characters, rounded up to a whole group: 1,048,576 bytes
            // give 1,398,104 characters.
            const std::size_t chars = (decodedBytes + 2) / 3 * 4;
            std::string block;
            block.reserve (chars + chars / 76 + 1);
            for (std::size_t i = 0; i < chars; ++i)
            {
                // Unsigned arithmetic wraps at 32 bits, which keeps the sequence defined and the
                // same in every run. The top six bits then give an index from 0 to 63, one for
                // each letter of the alphabet.
                seed = seed * 1664525u + 1013904223u;
                block.push_back (alphabet[seed >> 26]);
                if (i % 76 == 75)
                    block.push_back ('\n');
            }
            // Ends a last line shorter than 76 characters. A block that fills its last line
            // already has its break and gets no second one.
            if (block.back() != '\n')
                block.push_back ('\n');
            return block;
        };

        std::string doc = "format = 1\nname = \"Bench\"\ncreated = \"2026-01-01T00:00:00Z\"\n"
                          "modified = \"2026-01-01T00:00:00Z\"\nappVersion = \"1.0.2\"\n";
        for (int table = 0; table < 5; ++table)
        {
            doc += "\n[sound" + std::to_string (table) + "]\nampOn = true\ninputSource = 1\n";
            for (int p = 0; p < 60; ++p)
                doc += "param" + std::to_string (p) + " = " + std::to_string (p) + ".25\n";
            // The escaped quotes make the reader and the writer handle escapes as well as plain
            // text.
            doc += "path = \"/home/user/IRs/cabinet \\\"" + std::to_string (table) + "\\\".wav\"\n";
        }
        const std::size_t sizes[] = { 1u << 20, 1536u << 10, 2u << 20, 3u << 20 };
        // The Base64 alphabet has no quote character, so a block cannot end its literal string
        // early.
        for (std::size_t i = 0; i < 4; ++i)
            doc += "\n[[ir]]\nid = \"ir-" + std::to_string (i) + "\"\nfile = \"cab.wav\"\nwav = '''\n" + base64Block (sizes[i]) + "'''\n";
        return doc;
    }();
    return text;
}

void setThroughput (benchmark::State& state, std::size_t bytes)
{
    state.SetBytesProcessed (static_cast<std::int64_t> (state.iterations()) * static_cast<std::int64_t> (bytes));
    // kIsRate divides the total by the elapsed time, so this is megabytes of 1,000,000 bytes per
    // second.
    state.counters["MB/s"] = benchmark::Counter (static_cast<double> (bytes) * static_cast<double> (state.iterations()) / 1e6,
                                                 benchmark::Counter::kIsRate);
    state.counters["MB"] = static_cast<double> (bytes) / 1e6;
}

void tomlParseStateDocument (benchmark::State& state)
{
    const auto& text = stateLikeDocument();
    for (auto _ : state)
    {
        auto result = toml::parse (text.data(), text.size(), kStateLimit, kStringLimit);
        if (! result.ok)
            state.SkipWithError ("parse failed");
        benchmark::DoNotOptimize (result);
    }
    setThroughput (state, text.size());
}
BENCHMARK (tomlParseStateDocument)->Unit (benchmark::kMillisecond);

void tomlWriteStateDocument (benchmark::State& state)
{
    const auto& text = stateLikeDocument();
    const auto parsed = toml::parse (text.data(), text.size(), kStateLimit, kStringLimit);
    // The throughput counts the bytes the writer produced, which need not equal the length of the
    // source text.
    std::size_t written = 0;
    for (auto _ : state)
    {
        // A new string in each pass, so the growth of its storage is part of the measured time.
        std::string out;
        if (! toml::writeDocument (parsed.root, kStateLimit, kStringLimit, out))
            state.SkipWithError ("write failed");
        written = out.size();
        benchmark::DoNotOptimize (out);
    }
    setThroughput (state, written);
}
BENCHMARK (tomlWriteStateDocument)->Unit (benchmark::kMillisecond);

void tomlMeasureStateDocument (benchmark::State& state)
{
    const auto& text = stateLikeDocument();
    const auto parsed = toml::parse (text.data(), text.size(), kStateLimit, kStringLimit);
    for (auto _ : state)
    {
        // A new writer each time, so no pass starts from what an earlier one counted.
        toml::Writer measuring (kStateLimit, kStringLimit);
        benchmark::DoNotOptimize (measuring.measure (parsed.root));
    }
    setThroughput (state, text.size());
}
BENCHMARK (tomlMeasureStateDocument)->Unit (benchmark::kMillisecond);
} // namespace
