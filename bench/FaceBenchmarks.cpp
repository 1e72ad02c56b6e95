// The engine's faces on the same work: the plug-in's processor and the C library (which the Pd object
// and the page are built on), eight notes of the densest and of the default settings, in Pd's 64-sample
// blocks and in 512.
#include "Scenarios.h"
#include "processor/BlorbsAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <blorbs.h>

#include <vector>

namespace
{
constexpr double rate = 48000.0;

void setRealTimeFactor (benchmark::State& state, int block)
{
    // Counts audio seconds against measured time, so blocks of 64 and 512 can be compared directly
    // although an iteration is eight times longer in the second.
    state.counters["rtf"] =
        benchmark::Counter ((double) state.iterations() * block / rate, benchmark::Counter::kIsRate);
}

void processorFace (benchmark::State& state, const ParameterSettings& settings, int block)
{
    BlorbsAudioProcessor p;
    applySettings (p.parameters, settings);
    p.setRandomSeed (1);
    p.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    // Full velocity, 1.0f, is MIDI 127, the value libraryFace passes, so both faces get the same
    // notes.
    for (int n = 0; n < 8; ++n)
        midi.addEvent (juce::MidiMessage::noteOn (1, 60 + n, 1.0f), 0);

    // Two seconds first, so the bubble count has settled.
    for (int i = 0; i < (int) (2.0 * rate) / block; ++i)
    {
        p.processBlock (buffer, midi);
        // Empties the buffer after the first block, so the notes are struck once.
        midi.clear();
    }

    for (auto _ : state)
    {
        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    setRealTimeFactor (state, block);
}

void libraryFace (benchmark::State& state, const ParameterSettings& settings, int block)
{
    // Same rate and seed as in processorFace, to give both faces the same work. The engine is
    // owned here and given back by blorbs_destroy at the end.
    auto* engine = blorbs_create (rate, 1);

    for (const auto& [id, value] : settings)
        blorbs_set_parameter (engine, id, value);

    for (int n = 0; n < 8; ++n)
        blorbs_note_on (engine, 0, 60 + n, 127);

    std::vector<float> left ((size_t) block), right ((size_t) block);

    // Settles for as many blocks as processorFace does: 96000 / 64 = 1500, or 96000 / 512 = 187
    // after rounding down.
    for (int i = 0; i < (int) (2.0 * rate) / block; ++i)
        blorbs_render (engine, left.data(), right.data(), block);

    for (auto _ : state)
    {
        blorbs_render (engine, left.data(), right.data(), block);
        benchmark::DoNotOptimize (left.data());
    }

    setRealTimeFactor (state, block);
    blorbs_destroy (engine);
}

// Initialising this constant runs the lambda, which registers the benchmarks as the program
// starts, with no call from main(). The value itself carries nothing.
const int registered = []
{
    for (const auto block : { 64, 512 })
    {
        for (const auto& [name, settings] :
             { std::pair<const char*, ParameterSettings> { "densest", densestSettings },
               { "default-8-notes", {} } })
        {
            const auto suffix = std::string (name) + "/" + std::to_string (block);
            // The settings are copied into the lambda because the list they come from is gone when
            // the loop ends, while the benchmark runs later. The init-capture also gives the
            // structured binding a name of its own to capture.
            benchmark::RegisterBenchmark (("faces/processor/" + suffix).c_str(),
                                          [settings = settings, block] (benchmark::State& s)
                                          { processorFace (s, settings, block); });
            benchmark::RegisterBenchmark (("faces/library/" + suffix).c_str(),
                                          [settings = settings, block] (benchmark::State& s)
                                          { libraryFace (s, settings, block); });
        }
    }

    return 0;
}();
} // namespace
