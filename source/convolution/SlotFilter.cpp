#include "convolution/SlotFilter.h"

SlotFilter::SlotFilter() {}
void SlotFilter::prepare (int, bool, double) {}
void SlotFilter::process (float* const*, int, int, bool, int, float) noexcept {}
void SlotFilter::reset() noexcept {}
void SlotFilter::design (Instance&, double) noexcept {}
void SlotFilter::runCascade (Instance&, int, float*, int) noexcept {}
void SlotFilter::sanitiseState (Instance&) noexcept {}
void SlotFilter::finishCrossfade() noexcept {}
void SlotFilter::clearInstance (Instance&) noexcept {}
