#pragma once

// Readers and signals the renderer's tests share: takes read back by the framework, libFLAC,
// libsndfile and a RIFF walk of our own, and test tones.
#include "LoudnessMeter.h"
#include "TakeProvenance.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>
#include <ebur128.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <array>
#include <cmath>
#include <expat.h>

#include <cstring>
#include <map>
#include <vector>

inline juce::AudioBuffer<float> sine (int channels, double rate, double seconds, double hz, double dbfs)
{
    const auto amplitude = std::pow (10.0, dbfs / 20.0);
    juce::AudioBuffer<float> b (channels, (int) std::lround (rate * seconds));

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i,
                         (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * hz * i / rate)));

    return b;
}

inline double percentile (std::vector<double> values, double p)
{
    std::sort (values.begin(), values.end());
    return values.empty() ? 0.0 : values[(size_t) std::floor (p * (double) (values.size() - 1))];
}

inline double measuredLoudness (const juce::AudioBuffer<float>& take, double rate)
{
    LoudnessMeter meter (take.getNumChannels(), rate);
    meter.add (take);
    return meter.integrated();
}

// A FLAC file's samples as integers of its own word length, and its Vorbis comments.
struct FlacTake
{
    unsigned bits = 0;
    std::vector<std::vector<int>> channels;
    juce::StringArray comments;
};

inline FlacTake readFlac (const juce::File& file)
{
    FlacTake take;
    auto* decoder = FLAC__stream_decoder_new();
    const auto write = [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                           const FLAC__int32* const buffer[], void* context)
    {
        auto& t = *static_cast<FlacTake*> (context);
        t.bits = frame->header.bits_per_sample;
        t.channels.resize (frame->header.channels);

        for (unsigned ch = 0; ch < frame->header.channels; ++ch)
            t.channels[ch].insert (t.channels[ch].end(), buffer[ch], buffer[ch] + frame->header.blocksize);

        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto error = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};

    if (FLAC__stream_decoder_init_file (decoder, file.getFullPathName().toRawUTF8(), write, nullptr, error,
                                        &take)
        == FLAC__STREAM_DECODER_INIT_STATUS_OK)
        FLAC__stream_decoder_process_until_end_of_stream (decoder);

    FLAC__stream_decoder_delete (decoder);

    FLAC__StreamMetadata* tags = nullptr;

    if (FLAC__metadata_get_tags (file.getFullPathName().toRawUTF8(), &tags))
    {
        for (FLAC__uint32 i = 0; i < tags->data.vorbis_comment.num_comments; ++i)
            take.comments.add (
                juce::String::fromUTF8 ((const char*) tags->data.vorbis_comment.comments[i].entry,
                                        (int) tags->data.vorbis_comment.comments[i].length));

        FLAC__metadata_object_delete (tags);
    }

    return take;
}

// A WAV file's integer samples, right-aligned to its word length.
inline std::vector<std::vector<int>> wavWords (juce::AudioFormatReader& reader)
{
    std::vector<std::vector<int>> words (reader.numChannels,
                                         std::vector<int> ((size_t) reader.lengthInSamples));
    std::vector<int*> pointers;

    for (auto& w : words)
        pointers.push_back (w.data());

    reader.read (pointers.data(), (int) reader.numChannels, 0, (int) reader.lengthInSamples, false);

    for (auto& w : words)
        for (auto& x : w)
            x >>= 32 - (int) reader.bitsPerSample;

    return words;
}

inline juce::StringArray bextComments (const juce::File& file)
{
    juce::FileInputStream in (file);
    juce::StringArray lines;

    if (const auto history = TakeProvenance::findCodingHistory (in))
        lines.addTokens (*history, "\r\n", "");

    lines.removeEmptyStrings();
    return lines;
}

inline double decibels (double linear) { return 20.0 * std::log10 (linear); }

// A 1 kHz tone of `dbfs` on both channels from `from` to `to` seconds of a take `seconds` long.
inline juce::AudioBuffer<float> toneBurst (double rate, double seconds, double from, double to, double dbfs)
{
    juce::AudioBuffer<float> b (2, (int) std::lround (rate * seconds));
    b.clear();
    const auto amplitude = std::pow (10.0, dbfs / 20.0);

    for (int i = (int) std::lround (from * rate); i < (int) std::lround (to * rate); ++i)
        for (int ch = 0; ch < 2; ++ch)
            b.setSample (
                ch, i,
                (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / rate)));

    return b;
}

inline LoudnessFigures measure (const juce::AudioBuffer<float>& take, double rate)
{
    LoudnessMeter meter (take.getNumChannels(), rate);
    meter.add (take);
    return meter.figures();
}

// Every figure of a take as libebur128 reads it, an independent meter: the windows' maxima read every
// 100 ms of the take and once at its end, as ours are. libebur128 reads its range from short-term
// windows a second apart (ours ten times a second), so takes compared on it hold each level for long.
inline LoudnessFigures referenceFigures (const juce::AudioBuffer<float>& take, double rate)
{
    const auto channels = take.getNumChannels(), length = take.getNumSamples();
    auto* meter = ebur128_init ((unsigned) channels, (unsigned long) rate,
                                EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_M | EBUR128_MODE_S
                                    | EBUR128_MODE_TRUE_PEAK);
    const auto hop = (int) std::lround (rate / 10.0);
    std::vector<float> interleaved ((size_t) hop * (size_t) channels);
    LoudnessFigures f;

    for (int start = 0; start < length; start += hop)
    {
        const auto n = std::min (hop, length - start);

        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < channels; ++ch)
                interleaved[(size_t) (i * channels + ch)] = take.getSample (ch, start + i);

        ebur128_add_frames_float (meter, interleaved.data(), (size_t) n);
        double lufs = 0.0;

        if (start + n >= (int) std::lround (rate * 0.4)
            && ebur128_loudness_momentary (meter, &lufs) == EBUR128_SUCCESS)
            f.maxMomentary = std::max (f.maxMomentary, lufs);

        if (start + n >= (int) std::lround (rate * 3.0)
            && ebur128_loudness_shortterm (meter, &lufs) == EBUR128_SUCCESS)
            f.maxShortTerm = std::max (f.maxShortTerm, lufs);
    }

    ebur128_loudness_global (meter, &f.integrated);
    ebur128_loudness_range (meter, &f.range);

    for (int ch = 0; ch < channels; ++ch)
    {
        double peak = 0.0;
        ebur128_true_peak (meter, (unsigned) ch, &peak);
        f.truePeak = std::max (f.truePeak, peak);
    }

    ebur128_destroy (&meter);
    return f;
}

// A WAV file's chunks by their ids, read by walking the RIFF structure; `tiled` says whether the
// chunks, padding and all, fill the file exactly as its RIFF size says.
struct Chunks
{
    std::map<std::string, juce::MemoryBlock> byId;
    std::vector<std::string> order;
    bool tiled = false;
};

inline Chunks walk (const juce::MemoryBlock& bytes)
{
    Chunks result;
    const auto* data = static_cast<const char*> (bytes.getData());

    if (bytes.getSize() < 12 || memcmp (data, "RIFF", 4) != 0)
        return result;

    size_t at = 12;

    while (at + 8 <= bytes.getSize())
    {
        const auto size = (size_t) juce::ByteOrder::littleEndianInt (data + at + 4);

        if (at + 8 + size > bytes.getSize())
            return result;

        result.order.emplace_back (data + at, 4);
        result.byId[result.order.back()] = juce::MemoryBlock (data + at + 8, size);
        at += 8 + size + (size & 1);
    }

    result.tiled =
        at == bytes.getSize() && juce::ByteOrder::littleEndianInt (data + 4) + 8 == bytes.getSize();
    return result;
}

inline juce::int16 word16 (const juce::MemoryBlock& b, size_t offset)
{
    return (juce::int16) juce::ByteOrder::littleEndianShort (static_cast<const char*> (b.getData()) + offset);
}

inline std::map<juce::String, juce::String> flacComments (const juce::File& file)
{
    std::map<juce::String, juce::String> comments;
    FLAC__StreamMetadata* tags = nullptr;

    if (FLAC__metadata_get_tags (file.getFullPathName().toRawUTF8(), &tags))
    {
        for (FLAC__uint32 i = 0; i < tags->data.vorbis_comment.num_comments; ++i)
        {
            const auto text =
                juce::String::fromUTF8 ((const char*) tags->data.vorbis_comment.comments[i].entry,
                                        (int) tags->data.vorbis_comment.comments[i].length);
            comments[text.upToFirstOccurrenceOf ("=", false, false)] =
                text.fromFirstOccurrenceOf ("=", false, false);
        }

        FLAC__metadata_object_delete (tags);
    }

    return comments;
}

// The file as libsndfile reads it: its samples as floats, and what its own API says of the file.
struct SndfileTake
{
    bool opened = false;
    SF_INFO info {};
    juce::AudioBuffer<float> samples;
    bool hasInstrument = false;
    SF_INSTRUMENT instrument {};
    bool hasBroadcast = false;
    SF_BROADCAST_INFO_VAR (16384) broadcast {};
};

inline SndfileTake readWithLibsndfile (const juce::File& file)
{
    SndfileTake take;
    auto* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &take.info);

    if (sf == nullptr)
        return take;

    take.opened = true;
    std::vector<float> interleaved ((size_t) (take.info.frames * take.info.channels));
    sf_readf_float (sf, interleaved.data(), take.info.frames);
    take.samples.setSize (take.info.channels, (int) take.info.frames);

    for (int ch = 0; ch < take.info.channels; ++ch)
        for (int i = 0; i < (int) take.info.frames; ++i)
            take.samples.setSample (ch, i, interleaved[(size_t) (i * take.info.channels + ch)]);

    take.hasInstrument =
        sf_command (sf, SFC_GET_INSTRUMENT, &take.instrument, sizeof (take.instrument)) == SF_TRUE;
    take.hasBroadcast =
        sf_command (sf, SFC_GET_BROADCAST_INFO, &take.broadcast, sizeof (take.broadcast)) == SF_TRUE;
    sf_close (sf);
    return take;
}

// The five loudness fields as EBU Tech 3285 v2 defines them, from figures measured independently.
inline void expectLoudnessFields (const std::array<double, 5>& written, const LoudnessFigures& measured,
                                  const juce::String& what)
{
    const std::array<double, 5> expected { measured.integrated, measured.range, decibels (measured.truePeak),
                                           measured.maxMomentary, measured.maxShortTerm };
    const char* names[] = { "LoudnessValue", "LoudnessRange", "MaxTruePeakLevel", "MaxMomentaryLoudness",
                            "MaxShortTermLoudness" };

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (written[i], expected[i], 0.0051) << what << " " << names[i];
}

inline int firstSoundingSample (const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (b.getSample (0, i) != 0.0f)
            return i;

    return -1;
}

// An iXML chunk as a strict XML reader (expat) parses it: the text of each element under USER, or
// nothing when the chunk is not well-formed XML.
inline std::optional<std::map<juce::String, juce::String>> ixmlUserFields (const juce::MemoryBlock& chunk)
{
    struct Reading
    {
        std::map<juce::String, juce::String> fields;
        std::vector<juce::String> open;
        std::string text;
    } reading;

    auto* parser = XML_ParserCreate ("UTF-8");
    XML_SetUserData (parser, &reading);
    XML_SetElementHandler (
        parser,
        [] (void* data, const XML_Char* name, const XML_Char**)
        {
            auto& r = *static_cast<Reading*> (data);
            r.open.push_back (juce::String::fromUTF8 (name));
            r.text.clear();
        },
        [] (void* data, const XML_Char*)
        {
            auto& r = *static_cast<Reading*> (data);

            if (r.open.size() >= 2 && r.open[r.open.size() - 2] == "USER")
                r.fields[r.open.back()] = juce::String::fromUTF8 (r.text.data(), (int) r.text.size());

            r.open.pop_back();
            r.text.clear();
        });
    XML_SetCharacterDataHandler (parser, [] (void* data, const XML_Char* text, int length)
                                 { static_cast<Reading*> (data)->text.append (text, (size_t) length); });
    const auto* bytes = static_cast<const char*> (chunk.getData());
    auto size = chunk.getSize();

    while (size > 0 && bytes[size - 1] == '\0') // the chunk's pad byte
        --size;

    const auto parsed = XML_Parse (parser, bytes, (int) size, XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree (parser);

    if (! parsed)
        return std::nullopt;

    return reading.fields;
}
