#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in state block: the parameter tree as the framework's binary XML.
namespace StateBlock
{
// Replaces destData with the tree's current state.
void write (juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& destData);

// Restores the tree from a block; anything that is not this plug-in's state is ignored,
// and false says so (the plug-in itself reports nothing, tools do).
bool read (juce::AudioProcessorValueTreeState& parameters, const void* data, int sizeInBytes);

// Restores the tree from an element already read from trusted or checked text (read() calls it).
bool apply (juce::AudioProcessorValueTreeState& parameters, const juce::XmlElement& xml);
} // namespace StateBlock
