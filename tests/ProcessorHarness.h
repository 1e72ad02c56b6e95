#pragma once

#include "processor/BlorbsAudioProcessor.h"

// A processor played the way a host plays it: prepared, fed MIDI, rendered block by block.
class ProcessorHarness
{
public:
    explicit ProcessorHarness (double rate = 44100.0, int channels = 2, juce::int64 seed = 1234);

    void set (const char* id, float realValue);
    float get (const char* id) const;

    // Renders one block; events are placed at their sample offsets within it.
    const juce::AudioBuffer<float>& render (int numSamples, const juce::MidiBuffer& midi = {});

    // Renders `numSamples` in blocks of `blockSize`, returning everything rendered.
    juce::AudioBuffer<float> renderLong (int numSamples, int blockSize = 512);

    void noteOn (int note = 60, float velocity = 1.0f, int numSamples = 0);
    void noteOff (int note = 60, int numSamples = 0);

    int activeVoices() const;
    const BlorbsVoice& voice (int index) const { return processor.getVoice (index); }

    BlorbsAudioProcessor processor;
    juce::AudioBuffer<float> buffer;
    int numChannels;
};
