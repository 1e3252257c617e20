#include "convolution/RealFft.h"

FftSetup* createFftSetup (int, int) { return nullptr; }
void destroyFftSetup (FftSetup*) {}
void fftTransform (const FftSetup*, const float*, float*, float*, int) {}
void fftMultiplyAccumulate (const FftSetup*, const float*, const float*, float*, float) {}
void fftTransformScalar (const FftSetup*, const float*, float*, float*, int) {}
void fftMultiplyAccumulateScalar (const FftSetup*, const float*, const float*, float*, float) {}

bool RealFft::prepare (int) { return false; }
void RealFft::forward (const float*, float*) {}
void RealFft::inverse (const float*, float*) {}
void RealFft::convolveAccumulate (const float*, const float*, float*) {}
void RealFft::release() {}
