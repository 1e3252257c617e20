// Feeds arbitrary bytes to one processor as legacy states and presets in binary XML, the
// only input that reaches the framework's XML parser.
#include "fuzz/FuzzContext.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (! fuzzharness::legacyLoadHolds (*fuzzharness::context().processor, data, size))
        std::abort();
    return 0;
}
