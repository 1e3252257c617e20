// Feeds arbitrary bytes to one processor as IR files held in memory.
#include "fuzz/FuzzContext.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (! fuzzharness::irLoadHolds (*fuzzharness::context().processor, data, size))
        std::abort();
    return 0;
}
