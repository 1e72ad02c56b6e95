#pragma once

#include "RenderOptions.h"
#include "TakeAnalysis.h"

#include <atomic>
#include <functional>

// Drives a fresh BlorbsAudioProcessor block by block, as a host would, into a WAV file.
class OfflineRenderer
{
public:
    using Progress = std::function<void (double fraction)>;

    OfflineRenderer (const RenderOptions& options, const RenderScore& score,
                     const juce::MemoryBlock* stateBlock);

    // Renders one take into `file`, a temporary that the caller renames to `target` when all is done.
    // Throws RenderError when the file cannot be written or `cancelled` becomes true.
    // With `spectrogram`, the analysis keeps what it needs to draw the take.
    TakeAnalysis renderTake (std::optional<juce::int64> seed, const juce::File& file,
                             const juce::File& target, const std::atomic<bool>& cancelled,
                             const Progress& progress, bool spectrogram = false) const;

    // A processor with the state file and the --set values applied, as every take starts.
    std::unique_ptr<BlorbsAudioProcessor> createProcessor() const;

private:
    const RenderOptions& options;
    const RenderScore& score;
    const juce::MemoryBlock* stateBlock;
};
