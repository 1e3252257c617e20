/*
 * Checks that a newly constructed processor reports Halvorne as its name.
 */
#include <gtest/gtest.h>

#include "processor/TarnwellAudioProcessor.h"

TEST (Processor, HasProductName)
{
    TarnwellAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Halvorne");
}
