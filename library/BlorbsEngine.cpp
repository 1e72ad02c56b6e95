#include "BlorbsEngine.h"

#include <algorithm>
#include <cstring>

BlorbsEngine::BlorbsEngine (double sampleRate, int64_t seed) noexcept
{
    // As the renderer starts a take: the voices seeded, then prepared at the rate.
    bank.setSeed (seed);
    bank.setSampleRate (sampleRate);
}

bool BlorbsEngine::queue (int frame, const uint8_t* bytes, size_t size) noexcept
{
    if (numPending == queueCapacity)
        return false;

    MidiEvent event;
    event.sample = frame;
    std::memcpy (event.bytes, bytes, std::min (size, sizeof (event.bytes)));

    // After every event at or before its frame.
    const auto end = pending.begin() + numPending;
    const auto at = std::upper_bound (pending.begin(), end, frame,
                                      [] (int f, const MidiEvent& e) { return f < e.sample; });
    std::move_backward (at, end, end + 1);
    *at = event;
    ++numPending;
    return true;
}

void BlorbsEngine::render (float* left, float* right, int frames) noexcept
{
    auto due = 0;

    while (due < numPending && pending[(size_t) due].sample < frames)
        ++due;

    bank.render (left, right, frames, pending.data(), due, values.values());

    // The rest move up to the next call's frames.
    std::move (pending.begin() + due, pending.begin() + numPending, pending.begin());
    numPending -= due;

    for (int i = 0; i < numPending; ++i)
        pending[(size_t) i].sample -= frames;
}
