#pragma once

#include "LoudnessMeter.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A one-shot take in 32-bit float samples as a whole WAV file in memory, the chunks blorbs-render
// writes in the order it writes them: the header with room for an RF64 size, the format, the bext
// chunk (version 2, with the loudness), a JUNK chunk where a loop's sampler chunk would be, the audio,
// then the fact and iXML chunks. The page in the browser bounces its takes through this.
class FloatWavFile
{
public:
    struct Text
    {
        std::string description;   // the bext chunk's, cut to its 256 bytes
        std::string codingHistory; // the bext chunk's: the provenance's lines
        std::string ixml;
    };

    // Mono or stereo, under 4 GB of audio; empty otherwise.
    static std::vector<uint8_t> bytes (const float* const* channels, int numChannels, int64_t frames,
                                       double sampleRate, const Text& text);

    // The chunks every take of the renderer's ends with, after its audio: a fact chunk for float
    // samples (`floatFrames`, held to 32 bits; none for integer ones), then the iXML chunk.
    static std::vector<uint8_t> trailingChunks (std::optional<int64_t> floatFrames, const std::string& ixml);

    // The five loudness fields of a version 2 bext chunk, each a 16-bit count of hundredths
    // (0x7fff where there is no figure, as for silence).
    static std::array<int16_t, 5> bextLoudness (const LoudnessFigures& figures) noexcept;

    // The bext chunk's fixed fields before the coding history, and where in them the version and the
    // loudness lie.
    static constexpr int bextFixedSize = 602, bextVersionAt = 346, bextLoudnessAt = 412;
};
