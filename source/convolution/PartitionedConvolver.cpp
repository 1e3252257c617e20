#include "convolution/PartitionedConvolver.h"

PartitionedConvolver::~PartitionedConvolver() {}
bool PartitionedConvolver::prepare (int, double) { return false; }
void PartitionedConvolver::process (float* const*, int) noexcept {}
void PartitionedConvolver::clearState() noexcept {}
void PartitionedConvolver::completeSwitch() noexcept {}
int PartitionedConvolver::partitionsFor (int, int) const noexcept { return 0; }
void PartitionedConvolver::resizeSetSpectra (PartitionPath&, int) {}
void PartitionedConvolver::uploadToSet (PartitionPath&, const float*, int) {}
void PartitionedConvolver::processSteady (float* const*, int, int) noexcept {}
void PartitionedConvolver::convolveLevel (PartitionSet&, int, int) noexcept {}
void PartitionedConvolver::accumulatePartition (const PartitionSet&, int, int, float*, float*) noexcept {}
void PartitionedConvolver::finishDistributedLevel (PartitionSet&, float*, float*, int) noexcept {}
void PartitionedConvolver::onLevelBlock (int, bool) noexcept {}
void PartitionedConvolver::decideSpreadCount (int) noexcept {}
void PartitionedConvolver::runSpan (float* const*, int, int, bool) noexcept {}
void PartitionedConvolver::outputOfSet (const PartitionSet&, int, int, float*) const noexcept {}
void PartitionedConvolver::spreadStep (int, int) noexcept {}
void PartitionedConvolver::warmStep() noexcept {}
void PartitionedConvolver::startSwitch() noexcept {}
void PartitionedConvolver::finishWarmUp() noexcept {}
void PartitionedConvolver::computeCurrentOutputs (int) noexcept {}
int PartitionedConvolver::previousSlot (int) const noexcept { return 0; }
