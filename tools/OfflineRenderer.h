#pragma once

#include "RenderOptions.h"

#include <atomic>
#include <functional>

// Peak and RMS of everything a take wrote.
struct TakeLevels
{
    void add (const juce::AudioBuffer<float>& block) noexcept;
    static juce::String toDecibelText (double gain);
    juce::String describe() const;

    double peak = 0.0;
    double sumOfSquares = 0.0;
    juce::int64 values = 0;
};

// Drives a fresh BlorbsAudioProcessor block by block, as a host would, into a WAV file.
class OfflineRenderer
{
public:
    using Progress = std::function<void (double fraction)>;

    OfflineRenderer (const RenderOptions& options, const RenderScore& score,
                     const juce::MemoryBlock* stateBlock);

    // Renders one take into `file`, a temporary that the caller renames to `target` when all is done.
    // Throws RenderError when the file cannot be written or `cancelled` becomes true.
    TakeLevels renderTake (std::optional<juce::int64> seed, const juce::File& file, const juce::File& target,
                           const std::atomic<bool>& cancelled, const Progress& progress) const;

    // A processor with the state file and the --set values applied, as every take starts.
    std::unique_ptr<BlorbsAudioProcessor> createProcessor() const;

private:
    const RenderOptions& options;
    const RenderScore& score;
    const juce::MemoryBlock* stateBlock;
};
