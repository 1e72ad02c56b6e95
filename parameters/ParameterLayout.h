#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Builds the parameter tree's layout from the parameter table, in host index order.
juce::AudioProcessorValueTreeState::ParameterLayout createBlorbsParameterLayout();
