// Feeds arbitrary bytes to one processor as DI-loop files.
#include "fuzz/FuzzContext.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& c = fuzzharness::context();
    static const auto file = c.scratchFile ("fuzz-loop.wav");
    if (! fuzzharness::loopLoadHolds (*c.processor, file, data, size))
        std::abort();
    return 0;
}
