#include "TakeWriter.h"

#include "FloatWavFile.h"
#include "TakeMath.h"
#include "TakeText.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <FLAC/stream_decoder.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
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
        // Unbuffered, so that every write's failure reaches the encoder: libFLAC closes the file
        // without looking at the result, which would lose a buffered tail on a full disk.
#ifdef _WIN32
        auto* out = _wfopen (file.getFullPathName().toWideCharPointer(), L"w+b");
#else
        auto* out = std::fopen (file.getFullPathName().toRawUTF8(), "w+b");
#endif

        if (out == nullptr)
        {
            error = errno;
            return;
        }

        std::setvbuf (out, nullptr, _IONBF, 0);
        ok = FLAC__stream_encoder_init_FILE (encoder, out, nullptr, nullptr)
             == FLAC__STREAM_ENCODER_INIT_STATUS_OK;

        if (! ok)
            std::fclose (out);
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
    int error = 0;

private:
    FLAC__StreamEncoder* encoder = nullptr;
    FLAC__StreamMetadata* tags = nullptr;
};

namespace
{
void putLittleEndian (char* destination, juce::uint64 value, int bytes) noexcept
{
    for (int i = 0; i < bytes; ++i)
        destination[i] = (char) ((value >> (8 * i)) & 0xff);
}

// A bext chunk's body at `body` made version 2, with the five loudness words after its UMID.
void writeBextLoudness (std::fstream& stream, std::streamoff body, const std::array<int16_t, 5>& loudness)
{
    char fields[12] {};
    putLittleEndian (fields, 2, 2);

    for (size_t i = 0; i < loudness.size(); ++i)
        putLittleEndian (fields + 2 + 2 * i, (juce::uint16) loudness[i], 2);

    stream.seekp (body + FloatWavFile::bextVersionAt);
    stream.write (fields, 2);
    stream.seekp (body + FloatWavFile::bextLoudnessAt);
    stream.write (fields + 2, 10);
}

// The file's size in its header (RIFF) or its ds64 chunk (RF64), for `riffSize` bytes after the first 8.
bool writeRiffSize (std::fstream& stream, bool rf64, std::streamoff ds64, juce::int64 riffSize)
{
    char sizeBytes[8] {};

    if (! rf64 && riffSize > 0xffffffffLL)
        return false;

    putLittleEndian (sizeBytes, (juce::uint64) riffSize, rf64 ? 8 : 4);
    stream.seekp (rf64 ? ds64 : 4);
    stream.write (sizeBytes, rf64 ? 8 : 4);
    return (bool) stream;
}

std::unique_ptr<juce::AudioFormatWriter>
createWavWriter (const juce::File& file, double sampleRate, int channels, int bits,
                 const juce::StringPairArray& metadata, juce::FileOutputStream*& streamOut, juce::String& why)
{
    auto fileStream = std::make_unique<juce::FileOutputStream> (file);

    if (! fileStream->openedOk())
    {
        why = fileStream->getStatus().getErrorMessage();
        return {};
    }

    streamOut = fileStream.get();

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
                        const UcsFields& ucs, juce::int64 ditherSeed, std::optional<juce::int64> loopSamples,
                        std::optional<juce::int64> originated)
    : takeFile (file)
    , isLoop (loopSamples.has_value() && *loopSamples > 0 && *loopSamples <= 0xffffffffLL)
    , ixml (ixmlFor (ucs, provenance))
    , meter (numChannels, sampleRate)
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
        juce::StringArray all { "DESCRIPTION=" + ucs.description,
                                "COMMENT=" + provenance.describe(),
                                "CATID=" + ucs.catId,
                                "CATEGORY=" + ucs.category,
                                "SUBCATEGORY=" + ucs.subCategory,
                                "CATEGORYFULL=" + ucs.category + "-" + ucs.subCategory,
                                "FXNAME=" + ucs.fxName,
                                "KEYWORDS=" + ucs.keywords,
                                "DESIGNER=" + ucs.creator,
                                "LIBRARY=" + ucs.source,
                                "CREATORID=" + ucs.creator,
                                "SOURCEID=" + ucs.source };

        if (isLoop)
            all.addArray ({ "LOOPSTART=0", "LOOPLENGTH=" + juce::String (*loopSamples) });

        if (originated)
        {
            const auto [date, time] = utcDateAndTime (*originated);
            all.add ("DATE=" + date + "T" + time + "Z");
        }

        all.addArray (comments);
        flac = std::make_unique<FlacEncoder> (file, sampleRate, channels, bits, all);

        if (! flac->ok)
            cannotWrite (flac->error != 0 ? juce::String (std::strerror (flac->error)) : juce::String());
    }
    else
    {
        // The date and time given, in UTC, or none (the framework would write the clock's, locally).
        const auto metadata = juce::WavAudioFormat::createBWAVMetadata (
            provenance.describe(), "Blorbs", "", {}, 0, comments.joinIntoString ("\r\n") + "\r\n");
        auto withoutTime = metadata;
        const auto [date, time] =
            originated ? utcDateAndTime (*originated) : std::pair<juce::String, juce::String>();
        withoutTime.set (juce::WavAudioFormat::bwavOriginationDate, date);
        withoutTime.set (juce::WavAudioFormat::bwavOriginationTime, time);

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
        juce::String why;
        wav = createWavWriter (file, sampleRate, channels, bits, withoutTime, wavStream, why);

        if (wav == nullptr)
            cannotWrite (why);
    }
}

TakeWriter::~TakeWriter() = default;

void TakeWriter::cannotWrite (const juce::String& why) const
{
    throw RenderError { "cannot write " + target.getFullPathName()
                            + (why.isNotEmpty() ? ": " + why : juce::String()),
                        RenderError::cannotWrite };
}

juce::String TakeWriter::streamError() const
{
    // A short write sets no status: the system took only part of it, as a full disk does.
    return wavStream != nullptr && wavStream->getStatus().failed()
               ? wavStream->getStatus().getErrorMessage()
               : juce::String ("the system took only part of it (is the disk full?)");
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
    framesWritten += n;

    if (bits == 32)
    {
        if (! wav->writeFromAudioSampleBuffer (block, 0, n) || wavStream->getStatus().failed())
            cannotWrite (streamError());

        meter.add (block);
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

    // Measured as a reader will see it: the words as fractions of full scale.
    asWritten.setSize (channels, n, false, false, true);
    const auto fullScale = (float) (1 << (bits - 1));

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            asWritten.setSample (ch, i, (float) words[(size_t) ch][(size_t) i] / fullScale);

    meter.add (asWritten);
    std::vector<const int*> pointers;

    for (auto& w : words)
        pointers.push_back (w.data());

    if (flac != nullptr)
    {
        if (! flac->process (pointers.data(), n))
            cannotWrite (std::strerror (errno));

        return;
    }

    // JUCE's integer writers take 32-bit words and keep their top bits.
    for (auto& w : words)
        for (auto& x : w)
            x = (int) ((juce::uint32) x << (32 - bits));

    pointers.push_back (nullptr);

    if (! wav->write (pointers.data(), n) || wavStream->getStatus().failed())
        cannotWrite (streamError());
}

LoudnessFigures TakeWriter::finish()
{
    const auto figures = meter.figures();

    if (flac != nullptr)
    {
        if (! flac->finish())
            cannotWrite (std::strerror (errno));

        flac.reset();

        if (! completeFlac (figures))
            cannotWrite (std::strerror (errno));

        // libFLAC's metadata rewrite closes its files unchecked: the take is decoded whole once, its
        // MD5 and length checked, before it may replace anything.
        if (! isWholeFlac (takeFile, framesWritten))
            cannotWrite ("the file did not come out whole (is the disk full?)");

        return figures;
    }

    // The header and the buffered tail reach the file here, where a failure can still be seen; the
    // writer's own closing flush rewrites the same header in place.
    const auto flushed = wav->flush();
    wavStream->flush();

    if (! flushed || wavStream->getStatus().failed())
        cannotWrite (streamError());

    wav.reset();
    wavStream = nullptr;

    if (! completeWav (takeFile, ! isLoop, FloatWavFile::bextLoudness (figures), ixml,
                       bits == 32 ? std::optional<juce::int64> (framesWritten) : std::nullopt,
                       (juce::int64) framesWritten * channels * (bits / 8)))
        cannotWrite ("the file did not come out whole (is the disk full?)");

    return figures;
}

std::pair<juce::String, juce::String> TakeWriter::utcDateAndTime (juce::int64 secondsSince1970)
{
    // The proleptic Gregorian calendar from a count of days (era of 400 years, day of era, year of
    // era), with no time zone or library between.
    const auto days = secondsSince1970 / 86400, second = secondsSince1970 % 86400;
    const auto z = days + 719468, era = z / 146097, dayOfEra = z - era * 146097;
    const auto yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const auto dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const auto m = (5 * dayOfYear + 2) / 153, day = dayOfYear - (153 * m + 2) / 5 + 1;
    const auto month = m < 10 ? m + 3 : m - 9, year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return { juce::String::formatted ("%04d-%02d-%02d", (int) year, (int) month, (int) day),
             juce::String::formatted ("%02d:%02d:%02d", (int) (second / 3600), (int) (second / 60 % 60),
                                      (int) (second % 60)) };
}

juce::String TakeWriter::ixmlFor (const UcsFields& ucs, const TakeProvenance& provenance)
{
    return TakeText::ixml ({ ucs.catId.toStdString(), ucs.category.toStdString(),
                             ucs.subCategory.toStdString(), ucs.fxName.toStdString(),
                             ucs.creator.toStdString(), ucs.source.toStdString(),
                             ucs.description.toStdString(), ucs.keywords.toStdString() },
                           provenance.describe().toStdString());
}

bool TakeWriter::completeFlac (const LoudnessFigures& f) const
{
    const auto number = [] (double value)
    { return std::isfinite (value) ? juce::String (value, 2) : juce::String ("-inf"); };
    const juce::StringArray loudness {
        "LOUDNESSVALUE=" + number (f.integrated),
        "LOUDNESSRANGE=" + number (f.statedRange()),
        "MAXTRUEPEAKLEVEL=" + number (TakeMath::decibelsOf (f.truePeak)),
        "MAXMOMENTARYLOUDNESS=" + number (f.maxMomentary),
        "MAXSHORTTERMLOUDNESS=" + number (f.maxShortTerm),
    };

    auto* chain = FLAC__metadata_chain_new();
    auto ok = chain != nullptr && FLAC__metadata_chain_read (chain, takeFile.getFullPathName().toRawUTF8());

    if (ok)
    {
        auto* it = FLAC__metadata_iterator_new();
        FLAC__metadata_iterator_init (it, chain);
        ok = false;

        do
        {
            auto* block = FLAC__metadata_iterator_get_block (it);

            if (block->type == FLAC__METADATA_TYPE_VORBIS_COMMENT)
            {
                ok = true;

                for (const auto& comment : loudness)
                {
                    FLAC__StreamMetadata_VorbisComment_Entry entry;
                    entry.entry = (FLAC__byte*) const_cast<char*> (comment.toRawUTF8());
                    entry.length = (FLAC__uint32) comment.getNumBytesAsUTF8();
                    ok = ok && FLAC__metadata_object_vorbiscomment_append_comment (block, entry, true);
                }
            }
        } while (! ok && FLAC__metadata_iterator_next (it));

        FLAC__metadata_iterator_delete (it);
        ok = ok && FLAC__metadata_chain_write (chain, true, false);
    }

    if (chain != nullptr)
        FLAC__metadata_chain_delete (chain);

    return ok;
}

bool TakeWriter::completeWav (const juce::File& wavFile, bool dropSampler,
                              const std::array<int16_t, 5>& loudness, const juce::String& ixmlText,
                              std::optional<juce::int64> floatFrames, juce::int64 audioBytes)
{
#ifdef _WIN32
    // A wide path: a narrow one is read in the ANSI code page there.
    std::fstream stream (std::filesystem::path (wavFile.getFullPathName().toWideCharPointer()),
#else
    std::fstream stream (wavFile.getFullPathName().toStdString(),
#endif
                         std::ios::in | std::ios::out | std::ios::binary);
    char header[12] {};

    if (! stream.read (header, sizeof (header)))
        return false;

    const auto rf64 = memcmp (header, "RF64", 4) == 0;
    std::streamoff ds64 = -1, data = -1;

    // Our own file, just written: the chunks JUCE writes, the audio last.
    for (std::streamoff at = 12;;)
    {
        char chunk[8] {};

        if (! stream.seekg (at) || ! stream.read (chunk, sizeof (chunk)))
            break;

        if (memcmp (chunk, "data", 4) == 0)
        {
            data = at + 8;
            break;
        }

        const auto size = (std::streamoff) juce::ByteOrder::littleEndianInt (chunk + 4);

        if (memcmp (chunk, "ds64", 4) == 0)
            ds64 = at + 8;

        if (dropSampler && memcmp (chunk, "smpl", 4) == 0)
        {
            stream.seekp (at);
            stream.write ("JUNK", 4);
        }

        if (memcmp (chunk, "bext", 4) == 0 && size >= FloatWavFile::bextFixedSize)
            writeBextLoudness (stream, at + 8, loudness);

        at += 8 + size + (size & 1);
    }

    if ((rf64 && ds64 < 0) || data < 0)
        return false;

    // After the audio, where RIFF allows any chunk: the fact chunk every file of float samples should
    // have (the framework's writer leaves it out), the iXML chunk; then the file's size mended.
    const auto tail = FloatWavFile::trailingChunks (floatFrames, ixmlText.toStdString());
    stream.clear();
    stream.seekp (0, std::ios::end);
    const auto end = (juce::int64) stream.tellp();

    // Every byte of the audio must be there: a write that failed unseen leaves the file short.
    if (end != (juce::int64) data + audioBytes + (audioBytes & 1))
        return false;

    stream.write (reinterpret_cast<const char*> (tail.data()), (std::streamsize) tail.size());

    if (! writeRiffSize (stream, rf64, ds64, end + (juce::int64) tail.size() - 8) || ! stream.flush())
        return false;

    stream.close();
    return ! stream.fail() && wavFile.getSize() == end + (juce::int64) tail.size();
}

bool TakeWriter::isWholeFlac (const juce::File& flacFile, juce::int64 frames)
{
    struct Count
    {
        juce::int64 decoded = 0, declared = -1;
        bool error = false;
    } count;

    auto* decoder = FLAC__stream_decoder_new();

    if (decoder == nullptr)
        return false;

    FLAC__stream_decoder_set_md5_checking (decoder, true);
    const auto write =
        [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const*, void* data)
    {
        static_cast<Count*> (data)->decoded += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto metadata = [] (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* data)
    {
        if (block->type == FLAC__METADATA_TYPE_STREAMINFO)
            static_cast<Count*> (data)->declared = (juce::int64) block->data.stream_info.total_samples;
    };
    const auto error = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
    { static_cast<Count*> (data)->error = true; };

#ifdef _WIN32
    auto* in = _wfopen (flacFile.getFullPathName().toWideCharPointer(), L"rb");
#else
    auto* in = std::fopen (flacFile.getFullPathName().toRawUTF8(), "rb");
#endif
    auto ok = in != nullptr
              && FLAC__stream_decoder_init_FILE (decoder, in, write, metadata, error, &count)
                     == FLAC__STREAM_DECODER_INIT_STATUS_OK;

    if (! ok && in != nullptr)
        std::fclose (in);

    ok = ok && FLAC__stream_decoder_process_until_end_of_stream (decoder);
    const auto md5Matches = FLAC__stream_decoder_finish (decoder) != 0; // closes the file
    FLAC__stream_decoder_delete (decoder);
    return ok && md5Matches && ! count.error && count.decoded == frames && count.declared == frames;
}
