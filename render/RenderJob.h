#pragma once

#include "OfflineRenderer.h"
#include "OutputPlan.h"

#include <atomic>

// A job file: one blorbs-render command line per line, each making one take or a set of
// variations, with paths relative to the job file's folder. Read and checked whole before anything
// renders; rendered on a pool of threads, one processor per take. Jobs travel, so a job writes only
// inside the folder its takes go to (the job's own, or one the user names) and replaces no folder.
//
//     # rain.job
//     --preset heavy-rain --variations 20 --loop 30 --loudness -23 --format wav24 -o rain/{preset}-{n}.wav
//     --preset boiling-pot --seed 7 --length 10 --format flac -o pot.flac
class RenderJob
{
public:
    // One take of the job.
    struct Take
    {
        int line = 0;
        std::shared_ptr<const RenderOptions> options;
        std::shared_ptr<const RenderScore> score;
        std::shared_ptr<const juce::MemoryBlock> state;
        juce::int64 seed = 0;
        juce::File target;
        juce::String name; // as the manifest names it: relative to the job's folder
        double seconds = 0.0;
        juce::int64 renderedSamples = 0, takeSamples = 0;
    };

    // What became of one take.
    struct Outcome
    {
        bool done = false;
        juce::String error;
        int exitCode = 0;
        std::optional<TakeReport> report;
    };

    // Throws RenderError "FILE:LINE: problem" (bad input) for anything it cannot accept. The takes
    // go under `outputFolder` (by default the job file's folder), and nowhere else.
    static RenderJob load (const juce::File& jobFile, const juce::File& outputFolder = {});

    // The same from a job file's bytes: every byte UTF-8 text and no NUL (a UTF-8 byte-order mark
    // at the start is passed over).
    static RenderJob fromBytes (const void* data, size_t size, const juce::File& folder,
                                const juce::String& where, const juce::File& outputFolder = {});

    // The same from a job's text: `where` names it in messages, paths are relative to `folder`, -o's
    // to `outputFolder` (by default `folder`).
    static RenderJob parse (const juce::String& text, const juce::File& folder, const juce::String& where,
                            const juce::File& outputFolder = {});

    // What the job reads and writes, for checking against each other and the manifest.
    OutputPlan plan (const juce::File& jobFile) const;

    // The k-th of n equal parts, in the job's order (k from 1).
    RenderJob shard (int k, int n) const;

    const std::vector<Take>& takes() const noexcept { return list; }
    double secondsOfAudio() const;

    // Renders every take; each is written beside its target and renamed only when whole.
    // Progress goes to stderr unless quiet.
    std::vector<Outcome> render (int workers, bool quiet, const std::atomic<bool>& cancelled) const;

    // A CSV row per finished take: file, preset, seed, length, its loudness figures, centroid and
    // library fields (the header names them).
    static juce::String manifest (const std::vector<Take>& takes, const std::vector<Outcome>& outcomes);

    // The file a take goes to: -o with {preset}, {seed}, {n}, {catid}, {fxname}, {creator} and
    // {source} filled in, or FILE-n.EXT for variations when it names neither {n} nor {seed}.
    static juce::File takeFile (const RenderOptions& options, int take, juce::int64 seed);

private:
    std::vector<Take> list;
    juce::File folder;
};
