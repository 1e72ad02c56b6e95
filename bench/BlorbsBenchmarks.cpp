// Real-time factors of the processor in typical and extreme settings, each beside the direct form
// of the bubble render run on the same bubbles, and the cost of one bubble-sample.
#include "DirectBubblePool.h"
#include "Scenarios.h"
#include "processor/BlorbsAudioProcessor.h"
#include "synth/BubblePool.h"

#include <benchmark/benchmark.h>
#include <hwy/targets.h>
#include <juce_events/juce_events.h>

#include <iomanip>
#include <iostream>
#include <map>
#include <string>

namespace
{
// All the real-time factors and table figures rest on these two: a block lasts 512 / 48000 s,
// about 10.67 ms.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// The straightforward per-sample pool and output stage: the yardstick every figure is set beside.
struct DirectFormVoice
{
    DirectBubblePool bubbles;
    OutputStage output;

    // maxAge in samples; by default the bubbles' ten-second life.
    void render (float* left, float* right, int numSamples, float sr, float masterVol,
                 double maxAge = 0.0) noexcept
    {
        // A maxAge of zero or less picks the default, the life in seconds turned into samples: ten
        // seconds at 48000 Hz is 480000.
        if (maxAge <= 0.0)
            maxAge = (double) sr * DirectBubbleRender::longestLifeSeconds;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto y = output.process (bubbles.renderSample (sr, maxAge), 1.0f, masterVol, 1.0f);
            // The output is added to what the buffers hold, so several voices can mix into one
            // pair. A caller that wants just this block has to clear them first, as
            // directFormBlock does.
            left[i] += y.left;
            right[i] += y.right;
        }
    }
};

// One workload: notes counted up from 60 at full velocity, over settings that are empty for the
// defaults. The name becomes part of the benchmark names, and printTable() looks results up by it,
// so it has to be unique.
struct Scenario
{
    std::string name;
    int notes;
    ParameterSettings settings;
};

// The order matters: main() takes scenarios[3] as the densest for the runs on each instruction
// set, and the closing table prints its rows in this order.
const Scenario scenarios[] = {
    { "idle", 0, {} },
    { "default-1-note", 1, {} },
    { "default-8-notes", 8, {} },
    { "densest", 8, densestSettings },
};

// For the pictures of cost: one note of the densest stream with the cap at each count, so that
// count of bubbles sounds (up to the hundred or so the stream keeps alive), and 0 to 8 notes at the
// defaults.
std::vector<Scenario> sweeps()
{
    std::vector<Scenario> sweep;

    for (const auto cap : { 1, 2, 4, 8, 16, 32, 64, 128 })
    {
        // The cap is added to a fresh copy, so one step's cap does not carry over into the next.
        auto settings = densestSettings;
        settings.push_back ({ "maxBlorbs", (float) cap });
        sweep.push_back ({ "bubbles-" + std::to_string (cap), 1, settings });
    }

    for (int notes = 0; notes <= 8; ++notes)
        sweep.push_back ({ "notes-" + std::to_string (notes), notes, {} });

    return sweep;
}

// A processor playing the scenario's notes, run for two seconds so the bubble count has settled.
std::unique_ptr<BlorbsAudioProcessor> settledProcessor (const Scenario& scenario)
{
    auto p = std::make_unique<BlorbsAudioProcessor>();

    applySettings (p->parameters, scenario.settings);

    // The seed is fixed because processorBlock and directFormBlock settle a processor each: both
    // then draw from the same random sequence and can be compared.
    p->setRandomSeed (1);
    p->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int n = 0; n < scenario.notes; ++n)
        midi.addEvent (juce::MidiMessage::noteOn (1, 60 + n, 1.0f), 0);

    // The cast applies before the division, so this is the integer division 96000 / 512, 187 whole
    // blocks, a little under two seconds.
    for (int i = 0; i < (int) (2.0 * sampleRate) / blockSize; ++i)
    {
        p->processBlock (buffer, midi);
        // The note-ons belong to the first block alone. Left in the buffer, they would strike the
        // notes again in each block and the count would not settle.
        midi.clear();
    }

    return p;
}

int soundingBubbles (const BlorbsAudioProcessor& p)
{
    auto count = 0;

    for (int v = 0; v < BlorbsAudioProcessor::numVoices; ++v)
        count += p.getVoice (v).getBubbles().countActive();

    return count;
}

// Reports seconds of audio per second of measured time. For example, 1000 iterations make 10.67 s
// of audio, and if they took 0.1 s the factor is about 107.
void setRealTimeFactor (benchmark::State& state, double bubbles)
{
    state.counters["rtf"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                benchmark::Counter::kIsRate);
    state.counters["bubbles"] = bubbles;
}

void processorBlock (benchmark::State& state, const Scenario& scenario)
{
    auto p = settledProcessor (scenario);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double bubbles = 0.0;

    for (auto _ : state)
    {
        p->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        // The stream goes on starting and ending bubbles while it is measured, so the count is
        // summed block by block and reported as a mean.
        bubbles += soundingBubbles (*p);
    }

    setRealTimeFactor (state, bubbles / (double) state.iterations());
}

// The whole processor on one instruction set only: what each vector unit costs on a scenario.
void processorBlockOn (benchmark::State& state, const Scenario& scenario, std::int64_t target)
{
    // The choice of instruction set is global to the process. It is narrowed before the processor
    // exists, so settling runs on the same target as the measured blocks, and the zero below lifts
    // the limit for the benchmarks that follow.
    hwy::SetSupportedTargetsForTest (target);
    processorBlock (state, scenario);
    hwy::SetSupportedTargetsForTest (0);
}

// The direct form on a copy of the settled processor's bubbles, restored before every block:
// one direct voice for each voice that sounds.
void directFormBlock (benchmark::State& state, const Scenario& scenario)
{
    const auto p = settledProcessor (scenario);
    std::vector<DirectFormVoice> start;

    for (int v = 0; v < BlorbsAudioProcessor::numVoices; ++v)
    {
        // Silent voices get no direct voice. In the idle scenario the list therefore stays empty,
        // and the loop below measures little more than clearing the buffer.
        if (! p->getVoice (v).isVoiceActive())
            continue;

        // This reference holds until the next emplace_back, which may move the vector's elements,
        // so it is used within this pass alone.
        auto& direct = start.emplace_back();

        for (int i = 0; i < BubblePool::size; ++i)
            direct.bubbles[i] = p->getVoice (v).getBubbles().slot (i);
    }

    auto voices = start;
    juce::AudioBuffer<float> buffer (2, blockSize);
    // One count is enough here, unlike in processorBlock, because each block starts again from the
    // same bubbles.
    const auto bubbles = soundingBubbles (*p);

    for (auto _ : state)
    {
        // Rendering ages and fades the bubbles and nothing here starts new ones, so without the
        // restore later blocks would have fewer to render and look cheaper. The clock is stopped
        // so that the copying does not count.
        state.PauseTiming();
        for (size_t v = 0; v < voices.size(); ++v)
            voices[v].bubbles = start[v].bubbles;
        state.ResumeTiming();

        // DirectFormVoice::render adds to the buffer, so it has to start from silence before the
        // voices are mixed.
        buffer.clear();

        for (auto& voice : voices)
            voice.render (buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize,
                          (float) sampleRate, 0.5f);

        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    setRealTimeFactor (state, bubbles);
}

// 128 bubbles that sound for the whole run, for the cost of one bubble-sample.
BubbleSlot steadyBubble (int index)
{
    // A decay of 1 keeps the amplitude at 0.5. Even indices glide upwards and odd ones hold their
    // frequency, so both cases are measured. Frequencies start between 200 and 4899 Hz for indices
    // 0 to 127, and the pans spread from 0 to 127/128.
    BubbleSlot b;
    b.amplitude = 0.5f;
    b.decay = 1.0f;
    b.phase = 0.01f * (float) index;
    b.frequencyStep = index % 2 == 0 ? 0.01f : 0.0f;
    b.frequency = 200.0f + 37.0f * (float) index;
    b.pan = (float) index / 128.0f;
    b.active = true;
    b.age = 100;
    return b;
}

// Runs on one instruction set only, so every compiled render can be set beside the direct form.
void perBubbleEngine (benchmark::State& state, std::int64_t target)
{
    // Set before the pool is made and kept until the label has been read, so that the pool, the
    // render and the label all belong to the same target.
    hwy::SetSupportedTargetsForTest (target);
    BubblePool pool;

    for (int i = 0; i < BubblePool::size; ++i)
        pool.setSlot (i, steadyBubble (i));

    std::vector<float> left (blockSize), right (blockSize);

    for (auto _ : state)
    {
        // The age limit of 1.0e8 samples is about 35 minutes of audio at 48000 Hz, far beyond the
        // starting age of 100, so that bubbles do not drop out by age during a normal run.
        pool.render (left.data(), right.data(), blockSize, (float) sampleRate, 1.0e8);
        benchmark::DoNotOptimize (left.data());
    }

    // Read while the limit still holds; after the reset it would name the target chosen by
    // default.
    state.SetLabel (BubbleLanes::targetName());
    hwy::SetSupportedTargetsForTest (0);

    // An inverted rate gives seconds for one bubble-sample. With 128 slots an iteration covers 512
    // * 128 = 65536 of them, so an iteration of 65.5 us comes to 1 ns.
    state.counters["ns/bubble-sample"] = benchmark::Counter (
        (double) state.iterations() * blockSize * BubblePool::size,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

void perBubbleDirect (benchmark::State& state)
{
    DirectFormVoice voice;

    for (int i = 0; i < BubblePool::size; ++i)
        voice.bubbles[i] = steadyBubble (i);

    std::vector<float> left (blockSize), right (blockSize);

    for (auto _ : state)
    {
        // Without an explicit maxAge the default life would apply and the bubbles would end after
        // ten seconds of audio, which a long run soon passes.
        voice.render (left.data(), right.data(), blockSize, (float) sampleRate, 0.5f, 1.0e12);
        benchmark::DoNotOptimize (left.data());
    }

    state.counters["ns/bubble-sample"] = benchmark::Counter (
        (double) state.iterations() * blockSize * BubblePool::size,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

// Collects every run so the closing table can set each engine figure beside its direct form.
class TableReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        // The base class still prints the usual lines; the override just keeps the figures as
        // well.
        ConsoleReporter::ReportRuns (runs);

        // The adjusted time is per iteration in the run's own unit, and dividing by the multiplier
        // turns it into seconds: 120000 ns / 1e9 is 0.00012 s. A later run of the same name
        // replaces the earlier one.
        for (const auto& run : runs)
            cpuSeconds[run.benchmark_name()] =
                run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier (run.time_unit);
    }

    void printTable() const
    {
        std::cout << "\n"
                  << std::left << std::setw (18) << "scenario" << std::right << std::setw (14) << "engine us"
                  << std::setw (14) << "direct us" << std::setw (10) << "ratio" << std::setw (12)
                  << "engine RTF"
                  << "\n";

        // A filtered run prints the rows it has.
        const auto has = [this] (const std::string& name) { return cpuSeconds.count (name) > 0; };

        for (const auto& s : scenarios)
        {
            if (! has ("processor/" + s.name) || ! has ("direct/" + s.name))
                continue;

            const auto engine = cpuSeconds.at ("processor/" + s.name);
            const auto direct = cpuSeconds.at ("direct/" + s.name);
            const auto blockSeconds = blockSize / sampleRate;
            std::cout << std::left << std::setw (18) << s.name << std::right << std::fixed
                      << std::setprecision (2) << std::setw (14) << engine * 1e6 << std::setw (14)
                      << direct * 1e6 << std::setw (10) << (direct > 0.0 ? engine / direct : 0.0)
                      << std::setw (12) << std::setprecision (1) << blockSeconds / engine << "\n";
        }

        if (! has ("per-bubble/direct"))
            return;

        const auto d = cpuSeconds.at ("per-bubble/direct");
        const auto perBubbleSample = [] (double seconds)
        { return seconds * 1e9 / (blockSize * BubblePool::size); };

        // Each instruction set's render, then its floor: the sines, products and sums alone.
        for (const auto* kind : { "per-bubble/", "floor/" })
        {
            for (const auto target : hwy::SupportedAndGeneratedTargets())
            {
                const auto name = std::string (kind) + hwy::TargetName (target);

                if (! has (name))
                    continue;

                const auto e = cpuSeconds.at (name);
                std::cout << std::left << std::setw (18)
                          << ((kind[0] == 'f' ? "floor " : "ns/bubble ")
                              + std::string (hwy::TargetName (target)))
                          << std::right << std::setprecision (3) << std::setw (14) << perBubbleSample (e)
                          << std::setw (14) << perBubbleSample (d) << std::setw (10) << e / d << "\n";
            }
        }
    }

private:
    // CPU seconds per iteration, keyed by full benchmark name. ReportRuns() fills it and
    // printTable() reads it.
    std::map<std::string, double> cpuSeconds;
};
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::cout << "bubble render instruction set: " << BubbleLanes::targetName() << std::endl;

    for (const auto& s : scenarios)
    {
        benchmark::RegisterBenchmark (("processor/" + s.name).c_str(), processorBlock, s);
        benchmark::RegisterBenchmark (("direct/" + s.name).c_str(), directFormBlock, s);
    }

    for (const auto& s : sweeps())
    {
        benchmark::RegisterBenchmark (("sweep/processor/" + s.name).c_str(), processorBlock, s);
        benchmark::RegisterBenchmark (("sweep/direct/" + s.name).c_str(), directFormBlock, s);
    }

    for (const auto target : hwy::SupportedAndGeneratedTargets())
        benchmark::RegisterBenchmark ((std::string ("per-bubble/") + hwy::TargetName (target)).c_str(),
                                      perBubbleEngine, target);

    benchmark::RegisterBenchmark ("per-bubble/direct", perBubbleDirect);

    for (const auto target : hwy::SupportedAndGeneratedTargets())
        for (const auto& s : scenarios)
            benchmark::RegisterBenchmark (
                ("on/" + std::string (hwy::TargetName (target)) + "/" + s.name).c_str(), processorBlockOn, s,
                target);

    benchmark::AddCustomContext ("blorbs_target", BubbleLanes::targetName());
    benchmark::Initialize (&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printTable();
    benchmark::Shutdown();
    return 0;
}
