#include "processor/Chorus.h"

void Chorus::prepare (double fs, int block, int numChannels)
{
    prepared = false;
    sampleRate = fs;
    maxBlock = block;
    channels = numChannels < 1 ? 1 : (numChannels > 2 ? 2 : numChannels);
}

void Chorus::setParameters (const ChorusParams&) noexcept {}
void Chorus::reset() noexcept {}
void Chorus::process (float* const*, int, int) noexcept {}
double Chorus::onePoleStep (double s, double, double, double) noexcept { return s; }
void Chorus::stepTwoStage (Smoother2&) noexcept {}
bool Chorus::stepOneStage (Smoother1&) noexcept { return false; }
bool Chorus::stepMixRamp() noexcept { return false; }
void Chorus::applySettings() noexcept {}
void Chorus::designTone() noexcept {}
void Chorus::clearNonFiniteStates() noexcept {}
void Chorus::housekeep() noexcept {}
