#include "processor/BlorbsAudioProcessor.h"

#include <gtest/gtest.h>

TEST (Processor, Name) { EXPECT_EQ (BlorbsAudioProcessor().getName(), "Blorbs"); }
