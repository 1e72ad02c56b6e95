// A voice's per-sample work that comes whatever its bubbles, part by part, for a 512-sample block:
// each part one sample at a time, as the straightforward voice does it, and over runs, as the voice
// does it now.
#include "synth/EnvelopeRun.h"
#include "synth/GaussianDraw.h"
#include "synth/GaussianLanes.h"
#include "synth/OutputStage.h"
#include "synth/UniformDraws.h"
#include "synth/VoiceStream.h"

#include "Scenarios.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// Every benchmark here handles one block of this many samples per iteration, so a reported time
// divided by 512 is the cost per sample. At 48 kHz a block lasts about 10.7 ms.
constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0;
const Envelope::Parameters modSettings { 0.01f, 0.5f, 0.7f, 1.0f }, volSettings { 0.01f, 0.2f, 1.0f, 1.0f };

// Box-Muller from the generator's draws with the C library's logarithm and cosine.
void gaussianLibraryPerSample (benchmark::State& state)
{
    // Made once outside the loop, so successive blocks go on through the sequence instead of
    // repeating it. The three Gaussian benchmarks all start from seed 1.
    RandomSource random (1);
    std::vector<float> g (blockSize);

    for (auto _ : state)
    {
        for (auto& x : g)
        {
            // A draw of zero would make the logarithm minus infinity. Raised to the smallest
            // normal float, about 1.18e-38, it gives a logarithm near -87.3 and so a largest
            // magnitude of about 13.2.
            const auto u1 = std::max (random.nextFloat(), std::numeric_limits<float>::min());
            const auto u2 = random.nextFloat();
            x = std::sqrt (-2.0f * std::log (u1)) * std::cos (6.2831855f * u2);
        }

        benchmark::DoNotOptimize (g.data());
    }
}

void gaussianPerSample (benchmark::State& state)
{
    RandomSource random (1);
    std::vector<float> g (blockSize);

    for (auto _ : state)
    {
        // Built anew for each block inside the timed loop, so its set-up is part of the figure,
        // here and in gaussianRuns.
        UniformDraws draws (random);

        for (auto& x : g)
            x = nextGaussian (draws);

        benchmark::DoNotOptimize (g.data());
    }
}

// Runs of the voice's longest kind: draws jumped ahead and the vector logarithm and cosine in one pass.
void gaussianRuns (benchmark::State& state)
{
    // Each Gaussian takes two uniform draws, so half of mostAhead is the longest run whose draws
    // stay within that limit. The run must also divide blockSize, since the loop below writes
    // whole runs and a partial last one would pass the end of g.
    constexpr int run = UniformDraws::mostAhead / 2;
    RandomSource random (1);
    std::vector<float> g (blockSize);

    for (auto _ : state)
    {
        UniformDraws draws (random);

        for (int i = 0; i < blockSize; i += run)
        {
            GaussianLanes::gaussiansAhead (draws.getSeed(), g.data() + i, run);
            // The seed is moved on by hand past the 2 * run draws just used; left where it was,
            // the next run would start from the same seed.
            draws.setSeed (UniformDraws::after (draws.getSeed(), 2 * run));
        }

        benchmark::DoNotOptimize (g.data());
    }
}

// Both envelopes held at their sustain, where a note spends most of its life.
void envelopesPerSample (benchmark::State& state)
{
    Envelope mod, vol;
    mod.setSampleRate (sampleRate);
    vol.setSampleRate (sampleRate);
    mod.setParameters (modSettings);
    vol.setParameters (volSettings);
    mod.noteOn();
    vol.noteOn();

    // One second of samples goes by untimed, which takes both envelopes to their sustain; with no
    // note-off they stay there.
    for (int i = 0; i < (int) sampleRate; ++i)
        mod.getNextSample(), vol.getNextSample();

    std::vector<float> m (blockSize), v (blockSize);

    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            m[(size_t) i] = mod.getNextSample();
            v[(size_t) i] = vol.getNextSample();
        }

        benchmark::DoNotOptimize (m.data());
        benchmark::DoNotOptimize (v.data());
    }
}

void envelopeRuns (benchmark::State& state)
{
    EnvelopeRun mod, vol;
    mod.setSampleRate (sampleRate);
    vol.setSampleRate (sampleRate);
    mod.noteOn (modSettings);
    vol.noteOn (volSettings);
    std::vector<float> m (blockSize), v (blockSize);

    // Integer division gives 93 blocks, or 47616 samples, just under the second the per-sample
    // form is run for.
    for (int i = 0; i < (int) sampleRate / blockSize; ++i)
        mod.fill (m.data(), blockSize), vol.fill (v.data(), blockSize);

    for (auto _ : state)
    {
        mod.fill (m.data(), blockSize);
        vol.fill (v.data(), blockSize);
        benchmark::DoNotOptimize (m.data());
        benchmark::DoNotOptimize (v.data());
    }
}

void outputPerSample (benchmark::State& state)
{
    OutputStage stage;
    std::vector<float> sums (blockSize, 0.25f), left (blockSize), right (blockSize);

    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            // The same figures as outputRuns: sums of 0.25 and -0.25, a master volume of 0.5 and a
            // volume of 0.9, which the run form reads from an array with one entry per sample.
            const auto y = stage.process ({ sums[(size_t) i], -sums[(size_t) i] }, 1.0f, 0.5f, 0.9f);
            left[(size_t) i] += y.left;
            right[(size_t) i] += y.right;
        }

        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
}

void outputRuns (benchmark::State& state)
{
    OutputStage stage;
    std::vector<float> sumsLeft (blockSize), sumsRight (blockSize), volume (blockSize, 0.9f),
        left (blockSize), right (blockSize);

    for (auto _ : state)
    {
        // Refilled for each block, so that every run starts from the same input whatever the last
        // one left in the sums. Both fills count in the measured time.
        std::fill (sumsLeft.begin(), sumsLeft.end(), 0.25f);
        std::fill (sumsRight.begin(), sumsRight.end(), -0.25f);
        stage.processRun (sumsLeft.data(), sumsRight.data(), volume.data(), 1.0f, 0.5f, left.data(),
                          right.data(), blockSize);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
}
// One voice's whole stream in the densest settings, driven on its own without a processor: a block
// once the pool has filled.
void densestStream (benchmark::State& state)
{
    // The envelope settings are handed over once, at the note-on, while the snapshot of the other
    // values goes in with every block rendered.
    const auto values = plainValues (densestSettings);
    const auto snapshot = VoiceParameters::snapshotOf (values);
    VoiceStream stream;
    stream.setSampleRate (sampleRate);
    stream.setSeed (1);
    stream.noteOn (1.0f, VoiceParameters::modEnvelopeOf (values), VoiceParameters::volEnvelopeOf (values));
    std::vector<float> left (blockSize), right (blockSize);

    // 96000 / 512 rounds down to 187 blocks, close to two seconds, rendered before timing starts.
    for (int i = 0; i < (int) sampleRate * 2 / blockSize; ++i)
        stream.render (left.data(), right.data(), blockSize, snapshot);

    for (auto _ : state)
    {
        stream.render (left.data(), right.data(), blockSize, snapshot);
        benchmark::DoNotOptimize (left.data());
    }

    // Counted once, after the last block, so it is the state at the end of the run and not an
    // average over it.
    state.counters["bubbles"] = (double) stream.getBubbles().countActive();
}
} // namespace

// The names group the forms of one part under a shared prefix, so a benchmark filter of
// parts/output runs both of its forms side by side.
BENCHMARK (densestStream)->Name ("parts/stream/densest");
BENCHMARK (gaussianLibraryPerSample)->Name ("parts/gaussians/per-sample-libc");
BENCHMARK (gaussianPerSample)->Name ("parts/gaussians/per-sample");
BENCHMARK (gaussianRuns)->Name ("parts/gaussians/runs");
BENCHMARK (envelopesPerSample)->Name ("parts/envelopes/per-sample");
BENCHMARK (envelopeRuns)->Name ("parts/envelopes/runs");
BENCHMARK (outputPerSample)->Name ("parts/output/per-sample");
BENCHMARK (outputRuns)->Name ("parts/output/runs");
