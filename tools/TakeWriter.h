#pragma once

#include "RenderOptions.h"
#include "TakeProvenance.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

// Writes one take in its format: 32-bit float WAV as it is; 24- or 16-bit WAV and FLAC through TPDF
// dither, the same dither for the same seed; the provenance in the file's own metadata. A WAV loop
// says where its loop is (a sampler chunk with one forward loop over the whole take, as game engines
// and samplers read it); any other WAV has no sampler chunk at all.
class TakeWriter
{
public:
    // Throws RenderError (cannot write) when the file cannot be opened; `target` is for messages.
    TakeWriter (const juce::File& file, const juce::File& target, TakeFormat format, double sampleRate,
                int channels, const TakeProvenance& provenance, juce::int64 ditherSeed,
                std::optional<juce::int64> loopSamples = std::nullopt);
    ~TakeWriter();

    void write (const juce::AudioBuffer<float>& block);
    void finish();

    // Rounds a sample to `bits` with TPDF dither of one step each way; r1, r2 uniform in [0, 1).
    static int quantise (float sample, int bits, float r1, float r2) noexcept;

private:
    class FlacEncoder;

    [[noreturn]] void cannotWrite() const;

    // The framework's WAV writer puts a sampler chunk into every file with metadata, empty but for a
    // loop record its size leaves out; read as a loop from 0 to 0 by game engines. Renamed to JUNK, it
    // is skipped by every reader.
    static bool dropSamplerChunk (const juce::File& file);

    juce::File takeFile;
    bool isLoop;
    juce::File target;
    TakeFormat format;
    int channels;
    int bits;
    juce::Random dither;
    std::unique_ptr<juce::AudioFormatWriter> wav;
    std::unique_ptr<FlacEncoder> flac;
    std::vector<std::vector<int>> words;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TakeWriter)
};
