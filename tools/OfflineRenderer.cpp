#include "OfflineRenderer.h"

#include "processor/BlorbsAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

void TakeLevels::add (const juce::AudioBuffer<float>& block) noexcept
{
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        const auto* data = block.getReadPointer (ch);

        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const auto x = (double) data[i];
            peak = std::max (peak, std::abs (x));
            sumOfSquares += x * x;
        }
    }

    values += (juce::int64) block.getNumChannels() * block.getNumSamples();
}

juce::String TakeLevels::toDecibelText (double gain)
{
    return gain > 0.0 ? juce::String (20.0 * std::log10 (gain), 1) + " dBFS" : juce::String ("-inf dBFS");
}

juce::String TakeLevels::describe() const
{
    const auto rms = values > 0 ? std::sqrt (sumOfSquares / (double) values) : 0.0;
    return "peak " + toDecibelText (peak) + ", RMS " + toDecibelText (rms);
}

OfflineRenderer::OfflineRenderer (const RenderOptions& o, const RenderScore& s,
                                  const juce::MemoryBlock* state)
    : options (o)
    , score (s)
    , stateBlock (state)
{
}

std::unique_ptr<BlorbsAudioProcessor> OfflineRenderer::createProcessor() const
{
    auto processor = std::make_unique<BlorbsAudioProcessor>();

    if (options.channels == 1)
    {
        auto layout = processor->getBusesLayout();
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
        processor->setBusesLayout (layout);
    }

    applyStateAndSettings (*processor, options, stateBlock);
    return processor;
}

TakeLevels OfflineRenderer::renderTake (std::optional<juce::int64> seed, const juce::File& file,
                                        const juce::File& target, const std::atomic<bool>& cancelled,
                                        const Progress& progress) const
{
    const auto cannotWrite = [&target] {
        return RenderError { "cannot write " + target.getFullPathName(), RenderError::cannotWrite };
    };

    auto processor = createProcessor();

    if (seed)
        processor->setRandomSeed (*seed);

    processor->prepareToPlay (options.sampleRate, options.blockSize);

    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk())
        throw cannotWrite();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), options.sampleRate, (unsigned int) options.channels, 32, {}, 0));

    if (writer == nullptr)
        throw cannotWrite();

    stream.release(); // the writer owns it now

    juce::AudioBuffer<float> buffer (options.channels, options.blockSize);
    juce::MidiBuffer midi;
    TakeLevels levels;
    auto nextEvent = 0;
    const auto& events = score.events;

    for (juce::int64 start = 0; start < score.totalSamples; start += options.blockSize)
    {
        if (cancelled)
            throw RenderError { "interrupted", 130 };

        const auto n = (int) std::min ((juce::int64) options.blockSize, score.totalSamples - start);
        midi.clear();

        for (; nextEvent < events.getNumEvents(); ++nextEvent)
        {
            const auto& message = events.getEventPointer (nextEvent)->message;
            const auto sample = (juce::int64) message.getTimeStamp();

            if (sample >= start + n)
                break;

            midi.addEvent (message, (int) (sample - start));
        }

        buffer.setSize (options.channels, n, false, false, true);
        processor->processBlock (buffer, midi);

        if (! writer->writeFromAudioSampleBuffer (buffer, 0, n))
            throw cannotWrite();

        levels.add (buffer);

        if (progress)
            progress ((double) (start + n) / (double) score.totalSamples);
    }

    processor->releaseResources();

    if (! writer->flush())
        throw cannotWrite();

    writer.reset();
    return levels;
}
