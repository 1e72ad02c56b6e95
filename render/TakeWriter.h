#pragma once

#include "LoudnessMeter.h"
#include "RenderOptions.h"
#include "TakeProvenance.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <optional>

// Writes one take in its format: 32-bit float WAV as it is; 24- or 16-bit WAV and FLAC through TPDF
// dither, the same dither for the same seed; the provenance in the file's own metadata. A WAV loop
// says where its loop is (a sampler chunk with one forward loop over the whole take, as game engines
// and samplers read it); any other WAV has no sampler chunk at all. A FLAC loop says the same in the
// LOOPSTART and LOOPLENGTH comments. The take's loudness, measured on the samples as written (after
// dither), goes into the file too: a WAV's bext chunk as version 2 has it, a FLAC's comments; and its
// place in a sound library (the UCS fields) into a WAV's iXML chunk and a FLAC's comments. Its date
// only when one is given (SOURCE_DATE_EPOCH): otherwise the same take is the same file on any day.
class TakeWriter
{
public:
    // Throws RenderError (cannot write) when the file cannot be opened; `target` is for messages.
    TakeWriter (const juce::File& file, const juce::File& target, TakeFormat format, double sampleRate,
                int channels, const TakeProvenance& provenance, const UcsFields& ucs, juce::int64 ditherSeed,
                std::optional<juce::int64> loopSamples = std::nullopt,
                std::optional<juce::int64> originated = std::nullopt);
    ~TakeWriter();

    void write (const juce::AudioBuffer<float>& block);

    // Completes the file and returns the loudness of what it holds.
    LoudnessFigures finish();

    // The iXML chunk's text: the library fields in its USER block, as library tools read them.
    static juce::String ixmlFor (const UcsFields& ucs, const TakeProvenance& provenance);

    // Seconds since 1970 as UTC "yyyy-mm-dd" and "hh:mm:ss", as a bext chunk's origination has them.
    static std::pair<juce::String, juce::String> utcDateAndTime (juce::int64 secondsSince1970);

    // Rounds a sample to `bits` with TPDF dither of one step each way; r1, r2 uniform in [0, 1).
    static int quantise (float sample, int bits, float r1, float r2) noexcept;

private:
    class FlacEncoder;

    [[noreturn]] void cannotWrite (const juce::String& why = {}) const;
    juce::String streamError() const;

    // After the framework's WAV writer: its sampler chunk in a take without a loop renamed to JUNK
    // (it writes one into every file with metadata, empty but for a loop record its size leaves out,
    // which game engines read as a loop from 0 to 0); the bext chunk made version 2 with the
    // loudness; a fact chunk (for float samples) and the iXML chunk added after the audio.
    static bool completeWav (const juce::File& file, bool dropSampler, const std::array<int16_t, 5>& loudness,
                             const juce::String& ixml, std::optional<juce::int64> floatFrames,
                             juce::int64 audioBytes);
    bool completeFlac (const LoudnessFigures& figures) const;

    // Decoded whole: every frame there, `frames` of them, the MD5 of the audio as the encoder saw it.
    static bool isWholeFlac (const juce::File& file, juce::int64 frames);

    juce::File takeFile;
    bool isLoop;
    juce::String ixml;
    LoudnessMeter meter;
    juce::AudioBuffer<float> asWritten;
    juce::int64 framesWritten = 0;
    juce::File target;
    TakeFormat format;
    int channels;
    int bits;
    juce::Random dither;
    std::unique_ptr<juce::AudioFormatWriter> wav;
    juce::FileOutputStream* wavStream = nullptr; // the writer's
    std::unique_ptr<FlacEncoder> flac;
    std::vector<std::vector<int>> words;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TakeWriter)
};
