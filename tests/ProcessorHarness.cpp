#include "ProcessorHarness.h"

ProcessorHarness::ProcessorHarness (double rate, int channels, juce::int64 seed)
    : numChannels (channels)
{
    if (channels == 1)
    {
        auto layout = processor.getBusesLayout();
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
        processor.setBusesLayout (layout);
    }

    processor.setRandomSeed (seed);
    processor.prepareToPlay (rate, 512);
}

void ProcessorHarness::set (const char* id, float realValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
}

float ProcessorHarness::get (const char* id) const
{
    return processor.parameters.getRawParameterValue (id)->load();
}

const juce::AudioBuffer<float>& ProcessorHarness::render (int numSamples, const juce::MidiBuffer& midi)
{
    buffer.setSize (numChannels, numSamples, false, false, true);
    auto events = midi;
    processor.processBlock (buffer, events);
    return buffer;
}

juce::AudioBuffer<float> ProcessorHarness::renderLong (int numSamples, int blockSize)
{
    juce::AudioBuffer<float> all (numChannels, numSamples);

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const auto n = std::min (blockSize, numSamples - start);
        const auto& block = render (n);

        for (int ch = 0; ch < numChannels; ++ch)
            all.copyFrom (ch, start, block, ch, 0, n);
    }

    return all;
}

void ProcessorHarness::noteOn (int note, float velocity, int numSamples)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, note, velocity), 0);
    render (numSamples, midi);
}

void ProcessorHarness::noteOff (int note, int numSamples)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
    render (numSamples, midi);
}

int ProcessorHarness::activeVoices() const
{
    auto count = 0;

    for (int i = 0; i < BlorbsAudioProcessor::numVoices; ++i)
        if (voice (i).isVoiceActive())
            ++count;

    return count;
}
