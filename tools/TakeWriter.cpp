#include "TakeWriter.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <cmath>
#include <cstring>
#include <fstream>

// libFLAC's encoder with the provenance as Vorbis comments; JUCE's own FLAC writer writes none.
class TakeWriter::FlacEncoder
{
public:
    FlacEncoder (const juce::File& file, double sampleRate, int channels, int bits,
                 const juce::StringArray& comments)
        : encoder (FLAC__stream_encoder_new())
    {
        if (encoder == nullptr)
            return;

        tags = FLAC__metadata_object_new (FLAC__METADATA_TYPE_VORBIS_COMMENT);

        for (const auto& comment : comments)
        {
            FLAC__StreamMetadata_VorbisComment_Entry entry;
            entry.entry = (FLAC__byte*) const_cast<char*> (comment.toRawUTF8());
            entry.length = (FLAC__uint32) comment.getNumBytesAsUTF8();
            FLAC__metadata_object_vorbiscomment_append_comment (tags, entry, true); // copies it
        }

        FLAC__stream_encoder_set_channels (encoder, (unsigned) channels);
        FLAC__stream_encoder_set_bits_per_sample (encoder, (unsigned) bits);
        FLAC__stream_encoder_set_sample_rate (encoder, (unsigned) std::lround (sampleRate));
        FLAC__stream_encoder_set_compression_level (encoder, 5);
        FLAC__stream_encoder_set_metadata (encoder, &tags, 1);
        ok = FLAC__stream_encoder_init_file (encoder, file.getFullPathName().toRawUTF8(), nullptr, nullptr)
             == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    }

    ~FlacEncoder()
    {
        if (encoder != nullptr)
            FLAC__stream_encoder_delete (encoder); // finishes it if still open

        if (tags != nullptr)
            FLAC__metadata_object_delete (tags);
    }

    bool process (const int* const* channelWords, int numSamples)
    {
        return ok && FLAC__stream_encoder_process (encoder, channelWords, (unsigned) numSamples);
    }

    bool finish() { return ok && FLAC__stream_encoder_finish (encoder); }

    bool ok = false;

private:
    FLAC__StreamEncoder* encoder = nullptr;
    FLAC__StreamMetadata* tags = nullptr;
};

namespace
{
std::unique_ptr<juce::AudioFormatWriter> createWavWriter (const juce::File& file, double sampleRate,
                                                          int channels, int bits,
                                                          const juce::StringPairArray& metadata)
{
    auto fileStream = std::make_unique<juce::FileOutputStream> (file);

    if (! fileStream->openedOk())
        return {};

    std::unique_ptr<juce::OutputStream> stream = std::move (fileStream);
    juce::WavAudioFormat wav;
    // The options form came with JUCE 8.0.7 (Debian 13's 8.0.6 has only the older call).
#if JUCE_VERSION >= 0x080007
    using SampleFormat = juce::AudioFormatWriterOptions::SampleFormat;
    return wav.createWriterFor (
        stream, juce::AudioFormatWriterOptions()
                    .withSampleRate (sampleRate)
                    .withNumChannels (channels)
                    .withBitsPerSample (bits)
                    .withMetadataValues (metadata)
                    .withSampleFormat (bits == 32 ? SampleFormat::floatingPoint : SampleFormat::integral));
#else
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, bits, metadata, 0));

    if (writer != nullptr)
        stream.release(); // the writer owns it now

    return writer;
#endif
}
} // namespace

TakeWriter::TakeWriter (const juce::File& file, const juce::File& targetFile, TakeFormat takeFormat,
                        double sampleRate, int numChannels, const TakeProvenance& provenance,
                        juce::int64 ditherSeed, std::optional<juce::int64> loopSamples)
    : takeFile (file)
    , isLoop (loopSamples.has_value() && *loopSamples > 0 && *loopSamples <= 0xffffffffLL)
    , target (targetFile)
    , format (takeFormat)
    , channels (numChannels)
    , bits (RenderOptions::bitsPerSample (takeFormat))
    , dither (ditherSeed)
    , words ((size_t) numChannels)
{
    const auto comments = provenance.toComments();

    if (RenderOptions::isFlac (format))
    {
        auto withDescription = comments;
        withDescription.insert (0, "DESCRIPTION=" + provenance.describe());
        flac = std::make_unique<FlacEncoder> (file, sampleRate, channels, bits, withDescription);

        if (! flac->ok)
            cannotWrite();
    }
    else
    {
        // No date or time in the chunk: the same take is the same file, on any machine, any day.
        const auto metadata = juce::WavAudioFormat::createBWAVMetadata (
            provenance.describe(), "Blorbs", "", {}, 0, comments.joinIntoString ("\r\n") + "\r\n");
        auto withoutTime = metadata;
        withoutTime.set (juce::WavAudioFormat::bwavOriginationDate, "");
        withoutTime.set (juce::WavAudioFormat::bwavOriginationTime, "");

        // One forward loop over the whole take, its end the last sample (inclusive, as the chunk has it).
        if (isLoop)
        {
            withoutTime.set ("NumSampleLoops", "1");
            withoutTime.set ("SamplePeriod", juce::String (juce::roundToInt (1.0e9 / sampleRate)));
            withoutTime.set ("MidiUnityNote", "60");
            withoutTime.set ("Loop0Identifier", "0");
            withoutTime.set ("Loop0Type", "0");
            withoutTime.set ("Loop0Start", "0");
            withoutTime.set ("Loop0End", juce::String (*loopSamples - 1));
            withoutTime.set ("Loop0Fraction", "0");
            withoutTime.set ("Loop0PlayCount", "0");
        }
        wav = createWavWriter (file, sampleRate, channels, bits, withoutTime);

        if (wav == nullptr)
            cannotWrite();
    }
}

TakeWriter::~TakeWriter() = default;

void TakeWriter::cannotWrite() const
{
    throw RenderError { "cannot write " + target.getFullPathName(), RenderError::cannotWrite };
}

int TakeWriter::quantise (float sample, int numBits, float r1, float r2) noexcept
{
    const auto scale = (double) (1 << (numBits - 1));
    const auto q = std::floor ((double) sample * scale + (double) (r1 - r2) + 0.5);
    return (int) juce::jlimit (-scale, scale - 1.0, q);
}

void TakeWriter::write (const juce::AudioBuffer<float>& block)
{
    const auto n = block.getNumSamples();

    if (bits == 32)
    {
        if (! wav->writeFromAudioSampleBuffer (block, 0, n))
            cannotWrite();

        return;
    }

    for (auto& w : words)
        w.resize ((size_t) n);

    // Sample by sample across the channels, so the dither sequence does not depend on the block size.
    for (int i = 0; i < n; ++i)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto r1 = dither.nextFloat();
            const auto r2 = dither.nextFloat();
            words[(size_t) ch][(size_t) i] = quantise (block.getSample (ch, i), bits, r1, r2);
        }
    }

    std::vector<const int*> pointers;

    for (auto& w : words)
        pointers.push_back (w.data());

    if (flac != nullptr)
    {
        if (! flac->process (pointers.data(), n))
            cannotWrite();

        return;
    }

    // JUCE's integer writers take 32-bit words and keep their top bits.
    for (auto& w : words)
        for (auto& x : w)
            x = (int) ((juce::uint32) x << (32 - bits));

    pointers.push_back (nullptr);

    if (! wav->write (pointers.data(), n))
        cannotWrite();
}

void TakeWriter::finish()
{
    if (flac != nullptr)
    {
        if (! flac->finish())
            cannotWrite();

        flac.reset();
        return;
    }

    if (! wav->flush())
        cannotWrite();

    wav.reset();

    if (! isLoop && ! dropSamplerChunk (takeFile))
        cannotWrite();
}

bool TakeWriter::dropSamplerChunk (const juce::File& wavFile)
{
    std::fstream stream (wavFile.getFullPathName().toStdString(),
                         std::ios::in | std::ios::out | std::ios::binary);
    char header[12] {};

    if (! stream.read (header, sizeof (header)))
        return false;

    // Our own file, just written: the sampler chunk sits with the metadata, before the audio.
    for (std::streamoff at = 12;;)
    {
        char chunk[8] {};

        if (! stream.seekg (at) || ! stream.read (chunk, sizeof (chunk)) || memcmp (chunk, "data", 4) == 0)
            return true;

        if (memcmp (chunk, "smpl", 4) == 0)
        {
            stream.seekp (at);
            stream.write ("JUNK", 4);
            return (bool) stream.flush();
        }

        const auto size = (std::streamoff) juce::ByteOrder::littleEndianInt (chunk + 4);
        at += 8 + size + (size & 1);
    }
}
