// Proves the audio callback allocates nothing: every heap entry point of this binary is replaced by
// one that counts the calls made while the calling thread is inside processBlock.
#include "processor/BlorbsAudioProcessor.h"

#include <blorbs.h>

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <new>

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void __libc_free (void*);
}

namespace
{
thread_local bool insideCallback = false;
std::atomic<long> allocations { 0 };

void noteAllocation() noexcept
{
    if (insideCallback)
        allocations.fetch_add (1, std::memory_order_relaxed);
}

void* allocate (size_t size)
{
    noteAllocation();

    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

extern "C"
{
    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, size_t size)
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }

    void free (void* p) { __libc_free (p); }
}

void* operator new (size_t size) { return allocate (size); }
void* operator new[] (size_t size) { return allocate (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept { return malloc (size); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { return malloc (size); }
void operator delete (void* p) noexcept { free (p); }
void operator delete[] (void* p) noexcept { free (p); }
void operator delete (void* p, size_t) noexcept { free (p); }
void operator delete[] (void* p, size_t) noexcept { free (p); }

namespace
{
// Renders one block, counting every allocation made inside the callback.
long countedBlock (BlorbsAudioProcessor& p, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto before = allocations.load();
    insideCallback = true;
    p.processBlock (buffer, midi);
    insideCallback = false;
    return allocations.load() - before;
}
} // namespace

TEST (RealTime, CountingSeesAnAllocation)
{
    insideCallback = true;
    auto* leak = new int (3);
    insideCallback = false;
    delete leak;
    EXPECT_GE (allocations.load(), 1) << "the counter itself works";
}

TEST (RealTime, ProcessBlockAllocatesNothing)
{
    BlorbsAudioProcessor p;
    p.setRandomSeed (3);
    p.prepareToPlay (44100.0, 512);

    // Buffers sized up front, as a host does; MIDI storage reserved so adding events does not count.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    auto total = 0L;
    auto& params = p.getParameters();

    const auto play = [&] (int blocks, int firstNote, int notes, bool release)
    {
        for (int b = 0; b < blocks; ++b)
        {
            midi.clear();

            if (b == 0)
                for (int n = 0; n < notes; ++n)
                    midi.addEvent (release ? juce::MidiMessage::noteOff (1, firstNote + n)
                                           : juce::MidiMessage::noteOn (1, firstNote + n, 0.9f),
                                   (n * 37) % 512);

            // Every parameter moves between blocks, as automation would.
            for (int i = 0; i < params.size(); ++i)
                params[i]->setValueNotifyingHost (std::fmod (0.05f * (float) (b + i), 1.0f));

            total += countedBlock (p, buffer, midi);
        }
    };

    play (50, 60, 4, false); // note-ons
    play (50, 70, 8, false); // more notes than voices: stealing
    play (50, 60, 4, true);  // note-offs
    play (200, 0, 0, false); // releases and ring-outs

    p.prepareToPlay (96000.0, 512); // a new rate cuts every note
    play (50, 40, 8, false);
    play (100, 40, 8, true);

    EXPECT_EQ (total, 0);
}

TEST (RealTime, TheLibrarysAudioThreadCallsAllocateNothing)
{
    auto* engine = blorbs_create (48000.0, 3);
    ASSERT_NE (engine, nullptr);
    ASSERT_EQ (blorbs_load_preset (engine, "heavy-rain"), BLORBS_OK);
    std::vector<float> left (512), right (512);
    const uint8_t pedalDown[] = { 0xb0, 0x40, 127 }, pedalUp[] = { 0xb0, 0x40, 0 };
    const auto before = allocations.load();
    insideCallback = true;

    for (int b = 0; b < 400; ++b)
    {
        // Notes past the voices, the pedal, automation, a reseed and all-notes-off, as a host would
        // send them between and inside blocks.
        if (b % 40 == 0)
            for (int n = 0; n < 10; ++n)
                blorbs_note_on (engine, (n * 37) % 700, 50 + n, 100);

        if (b % 40 == 20)
            for (int n = 0; n < 10; ++n)
                blorbs_note_off (engine, n * 11, 50 + n);

        blorbs_midi (engine, 3, b % 80 < 40 ? pedalDown : pedalUp, 3);
        blorbs_set_parameter (engine, "rate", 0.01f + 0.001f * (float) (b % 50));
        blorbs_set_parameter (engine, "radius", 0.002f + 0.0001f * (float) (b % 30));
        float value = 0.0f;
        blorbs_get_parameter (engine, "rate", &value);

        if (b == 300)
            blorbs_set_seed (engine, 11);

        if (b == 350)
            blorbs_all_notes_off (engine, 100);

        blorbs_render (engine, left.data(), b % 2 == 0 ? right.data() : nullptr, 1 + (b * 67) % 512);
    }

    insideCallback = false;
    EXPECT_EQ (allocations.load() - before, 0);
    blorbs_destroy (engine);
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
