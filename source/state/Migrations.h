#pragma once

#include "state/SlotRef.h"

#include <juce_data_structures/juce_data_structures.h>

/* Upgrades of a "PARAMS" tree written by an earlier release. Each one looks for a marker of the
   current layout, does nothing when it is there, otherwise rewrites the tree in place and returns
   true. Run all six, in the order declared here, on a copy that no other thread sees. An invalid
   tree is left alone. */

bool migratePowerAmp (juce::ValueTree& params);
bool migrateAmpOn (juce::ValueTree& params);
bool migrateTwoIrs (juce::ValueTree& params, const SlotRef& slotB);
bool migrateFx (juce::ValueTree& params);
bool migrateReverbDecays (juce::ValueTree& params);
bool migrateFilterSlopes (juce::ValueTree& params);

/** Runs the six migrations in order; true when any of them changed the tree. */
bool migrateAll (juce::ValueTree& params, const SlotRef& slotB);
