#include "OfflineRenderer.h"

#include "processor/BlorbsAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
// A 32-bit float WAV writer that owns its file stream, or nullptr. JUCE 8 takes the format as
// options and deprecates the older overload, which is all that JUCE 7 has.
std::unique_ptr<juce::AudioFormatWriter> createFloatWavWriter (const juce::File& file, double sampleRate,
                                                               int channels)
{
    auto fileStream = std::make_unique<juce::FileOutputStream> (file);

    if (! fileStream->openedOk())
        return {};

    std::unique_ptr<juce::OutputStream> stream = std::move (fileStream);

    juce::WavAudioFormat wav;
#if JUCE_MAJOR_VERSION >= 8
    return wav.createWriterFor (
        stream, juce::AudioFormatWriterOptions()
                    .withSampleRate (sampleRate)
                    .withNumChannels (channels)
                    .withBitsPerSample (32)
                    .withSampleFormat (juce::AudioFormatWriterOptions::SampleFormat::floatingPoint));
#else
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, 32, {}, 0));

    if (writer != nullptr)
        stream.release(); // the writer owns it now

    return writer;
#endif
}
} // namespace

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

TakeAnalysis OfflineRenderer::renderTake (std::optional<juce::int64> seed, const juce::File& file,
                                          const juce::File& target, const std::atomic<bool>& cancelled,
                                          const Progress& progress, bool spectrogram) const
{
    const auto cannotWrite = [&target] {
        return RenderError { "cannot write " + target.getFullPathName(), RenderError::cannotWrite };
    };

    auto processor = createProcessor();

    if (seed)
        processor->setRandomSeed (*seed);

    processor->prepareToPlay (options.sampleRate, options.blockSize);

    auto writer = createFloatWavWriter (file, options.sampleRate, options.channels);

    if (writer == nullptr)
        throw cannotWrite();

    juce::AudioBuffer<float> buffer (options.channels, options.blockSize);
    juce::MidiBuffer midi;
    TakeAnalysis levels (options.sampleRate, score.totalSamples, spectrogram);
    processor->setSpawnObserver (levels.spawnObserver());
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
