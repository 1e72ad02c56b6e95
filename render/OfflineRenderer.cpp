#include "OfflineRenderer.h"

#include "TakeText.h"

#include "LoudnessMeter.h"
#include "TakeWriter.h"
#include "parameters/FactoryPreset.h"
#include "parameters/ParameterIDs.h"
#include "parameters/ParameterTable.h"
#include "processor/BlorbsAudioProcessor.h"

namespace
{
// After the envelopes have reached their sustain, the pool takes a moment to fill to its usual count.
constexpr double streamSettleSeconds = 2.0;

// Dither differs from the voices' draws, and is the same for the same seed.
constexpr juce::int64 ditherSalt = 0x5deece66dLL;

float valueOf (BlorbsAudioProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}
} // namespace

juce::String TakeReport::describe() const
{
    const auto lufs = [] (double value)
    { return (std::isfinite (value) ? juce::String (value, 1) : juce::String ("-inf")) + " LUFS"; };
    auto text = analysis.describe() + ", " + lufs (loudness) + ", LRA " + juce::String (loudnessRange, 1)
                + " LU, true peak " + TakeAnalysis::toDecibelText (truePeak).replace ("dBFS", "dBTP")
                + ", momentary max " + lufs (maxMomentary) + ", short-term max " + lufs (maxShortTerm);

    if (limited)
        text << ", limited by up to " << juce::String (limited->largestReductionDb, 1) << " dB over "
             << juce::String (limited->limitedFraction * 100.0, 1) << " % of the take";

    return text;
}

OfflineRenderer::OfflineRenderer (const RenderOptions& o, const RenderScore& s,
                                  const juce::MemoryBlock* state)
    : options (o)
    , score (s)
    , stateBlock (state)
{
    if (! options.loopSeconds)
    {
        checkLevelling();
        return;
    }

    // A loop holds its note throughout and starts once the stream has settled.
    auto processor = createProcessor();
    const auto settle = valueOf (*processor, ParameterIDs::volAttack)
                        + valueOf (*processor, ParameterIDs::volDecay)
                        + valueOf (*processor, ParameterIDs::modAttack)
                        + valueOf (*processor, ParameterIDs::modDecay) + streamSettleSeconds;
    settleSamples = std::llround (settle * options.sampleRate);
    loopSamples = std::max ((juce::int64) 1, std::llround (*options.loopSeconds * options.sampleRate));
    crossfadeSamples =
        std::max ((juce::int64) 1, std::llround (*options.crossfadeSeconds * options.sampleRate));
    score = {};
    score.events.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) options.velocity), 0.0);
    score.totalSamples = settleSamples + loopSamples + crossfadeSamples;
    checkLevelling();
}

void OfflineRenderer::checkLevelling() const
{
    // A take shorter than the window its loudness is read over has no loudness to level by.
    const auto seconds = (double) takeSamples() / options.sampleRate;
    const auto measure = options.measureFor (seconds);

    for (const auto& [name, fade] :
         { std::pair ("--fade-in", options.fadeInSeconds), std::pair ("--fade-out", options.fadeOutSeconds) })
        if (std::llround (fade * options.sampleRate) > takeSamples())
            throw RenderError { juce::String (name) + ": a fade of " + juce::String (fade)
                                    + " s is longer than the take (" + juce::String (seconds, 3) + " s)",
                                RenderError::badInput };

    if (options.loudness && takeSamples() < LoudnessMeter::windowSamples (measure, options.sampleRate))
        throw RenderError { "--loudness: a take of " + juce::String (seconds, 3) + " s is shorter than the "
                                + (measure == LoudnessMeter::Measure::shortTerm ? "3 s" : "400 ms") + " its "
                                + RenderOptions::measureName (measure) + " loudness is read over",
                            RenderError::badInput };
}

juce::int64 OfflineRenderer::takeSamples() const noexcept
{
    return options.loopSeconds ? loopSamples : score.totalSamples;
}

const juce::MemoryBlock* OfflineRenderer::stateToApply() const noexcept
{
    return stateBlock != nullptr ? stateBlock : (options.fromFileState ? &*options.fromFileState : nullptr);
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

    applyStateAndSettings (*processor, options, stateToApply());
    return processor;
}

TakeProvenance OfflineRenderer::provenance (juce::int64 seed) const
{
    auto processor = createProcessor();
    TakeProvenance p;
    p.version = JucePlugin_VersionString;
    p.seed = seed;
    const auto* preset = FactoryBank::find (options.preset);
    p.preset = preset != nullptr ? preset->name : juce::String();
    std::vector<float> values, expected;

    for (const auto& entry : parameterTable)
    {
        values.push_back (valueOf (*processor, entry.id));
        expected.push_back (preset != nullptr ? preset->valueOf (entry.id) : entry.defaultValue);
    }

    p.settings = TakeText::changedSettings (values, expected);
    auto arguments = options.takeArguments();
    arguments.addArray ({ "--seed", juce::String (seed) });
    p.arguments = arguments.joinIntoString (" ");
    processor->getStateInformation (p.state);
    return p;
}

TakeReport OfflineRenderer::renderTake (juce::int64 seed, const juce::File& file, const juce::File& target,
                                        const std::atomic<bool>& cancelled, const Progress& progress,
                                        bool spectrogram) const
{
    stopIfCancelled (&cancelled);
    auto processor = createProcessor();
    processor->setRandomSeed (seed);
    processor->prepareToPlay (options.sampleRate, options.blockSize);

    TakeWriter writer (file, target, options.format, options.sampleRate, options.channels, provenance (seed),
                       options.ucs(), seed ^ ditherSalt,
                       options.loopSeconds ? std::optional<juce::int64> (takeSamples()) : std::nullopt,
                       options.originated);
    TakeReport report { TakeAnalysis (options.sampleRate, takeSamples(), spectrogram) };
    report.seed = seed;
    report.seconds = (double) takeSamples() / options.sampleRate;
    processor->setSpawnObserver (report.analysis.spawnObserver());

    const auto whole = options.needsWholeTake();
    juce::AudioBuffer<float> rendered (options.channels, whole ? (int) score.totalSamples : 0);
    juce::AudioBuffer<float> buffer (options.channels, options.blockSize);
    juce::MidiBuffer midi;
    auto nextEvent = 0;
    const auto& events = score.events;

    for (juce::int64 start = 0; start < score.totalSamples; start += options.blockSize)
    {
        if (cancelled)
            throw RenderError { "interrupted", RenderError::interrupted };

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

        if (whole)
        {
            for (int ch = 0; ch < options.channels; ++ch)
                rendered.copyFrom (ch, (int) start, buffer, ch, 0, n);
        }
        else
        {
            writer.write (buffer);
            report.analysis.add (buffer);
        }

        if (progress)
            progress ((double) (start + n) / (double) score.totalSamples);
    }

    processor->releaseResources();

    if (whole)
        finishWholeTake (rendered, writer, report, cancelled);

    const auto figures = writer.finish();
    report.loudness = figures.integrated;
    report.loudnessRange = figures.range;
    report.truePeak = figures.truePeak;
    report.maxMomentary = figures.maxMomentary;
    report.maxShortTerm = figures.maxShortTerm;
    return report;
}

void OfflineRenderer::finishWholeTake (juce::AudioBuffer<float>& rendered, TakeWriter& writer,
                                       TakeReport& report, const std::atomic<bool>& cancelled) const
{
    // Taken over, not copied: an hour at the highest rate is gigabytes.
    auto take = std::move (rendered);

    if (options.loopSeconds)
    {
        const juce::AudioBuffer<float> settled (take.getArrayOfWritePointers(), options.channels,
                                                (int) settleSamples, (int) (loopSamples + crossfadeSamples));
        auto loop = TakeShaping::makeSeamlessLoop (settled, (int) loopSamples, (int) crossfadeSamples);
        take = std::move (loop);
        report.analysis.setCountedOver (score.totalSamples);
    }

    TakeShaping::applyFades (take, (int) std::llround (options.fadeInSeconds * options.sampleRate),
                             (int) std::llround (options.fadeOutSeconds * options.sampleRate));

    report.measure = options.measureFor (report.seconds);
    report.measureForShortTake =
        options.loudness && ! options.measure && report.measure != LoudnessMeter::Measure::integrated;
    const auto levelling = TakeShaping::level (take, options.sampleRate, options.loudness, options.truePeak,
                                               report.measure, options.limit, &cancelled);
    report.ceilingReached = levelling.ceilingReached;
    report.limited = levelling.limited;

    // Written and measured block by block, as a streamed take is.
    for (int start = 0; start < take.getNumSamples(); start += options.blockSize)
    {
        stopIfCancelled (&cancelled);
        const auto n = std::min (options.blockSize, take.getNumSamples() - start);
        juce::AudioBuffer<float> block (take.getArrayOfWritePointers(), options.channels, start, n);
        writer.write (block);
        report.analysis.add (block);
    }
}
