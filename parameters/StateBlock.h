#pragma once

#include "UntrustedXml.h"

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

// The framework's element for one read from outside (its names and values already checked as UTF-8).
std::unique_ptr<juce::XmlElement> toXmlElement (const UntrustedXml::Element& element);
} // namespace StateBlock
