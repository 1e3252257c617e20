// Feeds arbitrary bytes to the TOML reader. Whatever it accepts must write,
// measure to the written length, read back as the same tree, and write again
// to the same text.
#include "state/toml/TomlFuzzCheck.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (! tomlfuzz::roundTripHolds (reinterpret_cast<const char*> (data), size))
        std::abort();
    return 0;
}
