// Feeds arbitrary bytes to one processor as legacy states and presets in binary XML, and
// holds our readers of outside XML and JSON to the framework's parsers on the texts they take.
#include "fuzz/FuzzContext.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (! fuzzharness::legacyLoadHolds (*fuzzharness::context().processor, data, size))
        std::abort();
    return 0;
}
