/*
 * Times a loop that holds only a compiler memory barrier.
 */
#include <benchmark/benchmark.h>

static void emptyLoop (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::ClobberMemory();
}
BENCHMARK (emptyLoop);
