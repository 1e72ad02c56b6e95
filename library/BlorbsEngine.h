#pragma once

#include "parameters/ParameterValues.h"
#include "synth/VoiceBank.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The C library's engine: the voice bank, the parameters as the plug-in holds them, and the events
// waiting for their frame, in fixed storage so that rendering and queueing never allocate.
class BlorbsEngine
{
public:
    static constexpr double lowestRate = 8000.0, highestRate = 192000.0;
    static constexpr int queueCapacity = 1024;

    BlorbsEngine (double sampleRate, int64_t seed) noexcept;

    ParameterValues& parameters() noexcept { return values; }
    const ParameterValues& parameters() const noexcept { return values; }
    void setSeed (int64_t seed) noexcept { bank.setSeed (seed); }

    // False when the queue is full. Events at one frame keep the order they came in.
    bool queue (int frame, const uint8_t* bytes, size_t size) noexcept;

    void render (float* left, float* right, int frames) noexcept;

    const VoiceBank& voices() const noexcept { return bank; }

private:
    VoiceBank bank;
    ParameterValues values;
    std::array<MidiEvent, queueCapacity> pending {};
    int numPending = 0;
};
