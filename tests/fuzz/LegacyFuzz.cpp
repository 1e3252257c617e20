// Feeds arbitrary bytes to one processor as legacy states and presets in binary XML, and
// holds our reader of outside XML to the framework's parser on the texts the reader takes.
#include "fuzz/FuzzContext.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (! fuzzharness::legacyLoadHolds (*fuzzharness::context().processor, data, size))
        std::abort();
    return 0;
}
