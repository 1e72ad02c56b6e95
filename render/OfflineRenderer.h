#pragma once

#include "RenderOptions.h"
#include "RenderScore.h"
#include "TakeAnalysis.h"
#include "TakeProvenance.h"
#include "TakeShaping.h"

#include <atomic>
#include <functional>

class BlorbsAudioProcessor;
class TakeWriter;

// A take as written: its analysis, and its loudness as the file holds it (after dither).
struct TakeReport
{
    TakeAnalysis analysis;
    juce::int64 seed = 0;
    double seconds = 0.0;
    double loudness = 0.0;                         // LUFS, integrated
    double loudnessRange = 0.0;                    // LU
    double truePeak = 0.0;                         // linear
    double maxMomentary = 0.0, maxShortTerm = 0.0; // LUFS
    bool ceilingReached = false;
    LoudnessMeter::Measure measure = LoudnessMeter::Measure::integrated; // what the loudness levelled
    bool measureForShortTake = false; // momentary chosen because the take is short
    std::optional<TruePeakLimiter::Result> limited = std::nullopt;

    // The analysis line, then "-23.0 LUFS, LRA 1.2 LU, true peak -4.0 dBTP, momentary max -18.2 LUFS,
    // short-term max -21.0 LUFS", and what the limiter did when it did anything.
    juce::String describe() const;
};

// Drives a fresh BlorbsAudioProcessor block by block, as a host would, into a take file.
class OfflineRenderer
{
public:
    using Progress = std::function<void (double fraction)>;

    OfflineRenderer (const RenderOptions& options, const RenderScore& score,
                     const juce::MemoryBlock* stateBlock);

    // Renders one take into `file`, a temporary that the caller renames to `target` when all is done.
    // Throws RenderError when the file cannot be written or `cancelled` becomes true.
    // With `spectrogram`, the analysis keeps what it needs to draw the take.
    TakeReport renderTake (juce::int64 seed, const juce::File& file, const juce::File& target,
                           const std::atomic<bool>& cancelled, const Progress& progress,
                           bool spectrogram = false) const;

    // A processor with the state file and the --set values applied, as every take starts.
    std::unique_ptr<BlorbsAudioProcessor> createProcessor() const;

    // What a take of this seed records about itself.
    TakeProvenance provenance (juce::int64 seed) const;

    // The take's own length in samples (a loop's, not its render's).
    juce::int64 takeSamples() const noexcept;

private:
    // Throws RenderError (bad input) for a take too short to have the loudness it is levelled by.
    void checkLevelling() const;

    const juce::MemoryBlock* stateToApply() const noexcept;

public:
    // The samples rendered to make the take: a loop's settling and crossfade included.
    juce::int64 renderedSamples() const noexcept { return score.totalSamples; }

private:
    // A take rendered whole in memory, made a loop, faded, levelled, then written and analysed.
    void finishWholeTake (juce::AudioBuffer<float>& rendered, TakeWriter& writer, TakeReport& report,
                          const std::atomic<bool>& cancelled) const;

    const RenderOptions& options;
    RenderScore score;
    const juce::MemoryBlock* stateBlock;
    juce::int64 settleSamples = 0, loopSamples = 0, crossfadeSamples = 0;
};
