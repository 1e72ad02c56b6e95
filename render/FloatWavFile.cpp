#include "FloatWavFile.h"

#include "TakeMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
void put (std::vector<uint8_t>& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back ((uint8_t) (value >> (8 * i)));
}

void putId (std::vector<uint8_t>& out, const char* id) { out.insert (out.end(), id, id + 4); }

void putChunk (std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& body)
{
    putId (out, id);
    put (out, body.size(), 4);
    out.insert (out.end(), body.begin(), body.end());

    if ((body.size() & 1) != 0)
        out.push_back (0);
}

// The most bytes of `text` that fit in `room` without cutting a character in two.
size_t fitting (const std::string& text, size_t room)
{
    auto n = std::min (text.size(), room);

    while (n > 0 && n < text.size() && ((uint8_t) text[n] & 0xc0) == 0x80)
        --n;

    return n;
}
} // namespace

std::vector<uint8_t> FloatWavFile::bytes (const float* const* channels, int numChannels, int64_t frames,
                                          double sampleRate, const Text& text)
{
    const auto frameBytes = (uint64_t) numChannels * 4;
    const auto audioBytes = (uint64_t) frames * frameBytes;

    if ((numChannels != 1 && numChannels != 2) || frames < 0 || audioBytes >= 0xffff0000ULL)
        return {};

    LoudnessMeter meter (numChannels, sampleRate);

    for (int64_t at = 0; at < frames; at += 65536)
    {
        const float* block[2] = { channels[0] + at, channels[numChannels - 1] + at };
        meter.add (block, (int) std::min ((int64_t) 65536, frames - at));
    }

    std::vector<uint8_t> out;
    out.reserve ((size_t) audioBytes + 4096 + text.codingHistory.size() + text.ixml.size());
    putId (out, "RIFF");
    put (out, 0, 4); // the size, once every chunk is in
    putId (out, "WAVE");

    // Room for the ds64 chunk a file past 4 GB would need in its place.
    putChunk (out, "JUNK", std::vector<uint8_t> (52, 0));

    std::vector<uint8_t> format;
    put (format, 3, 2); // IEEE float
    put (format, (uint64_t) numChannels, 2);
    put (format, (uint64_t) (int) sampleRate, 4);
    put (format, (uint64_t) (int) ((double) frameBytes * sampleRate), 4);
    put (format, frameBytes, 2);
    put (format, 32, 2);
    putChunk (out, "fmt ", format);

    // Its fields zero but those written; its size the fields, the history and a terminating zero,
    // rounded up to whole words.
    std::vector<uint8_t> bext ((bextFixedSize + 1 + text.codingHistory.size() + 3) & ~(size_t) 3, 0);
    std::memcpy (bext.data(), text.description.data(), fitting (text.description, 256));
    std::memcpy (bext.data() + 256, "Blorbs", 6);
    bext[bextVersionAt] = 2;
    const auto loudness = bextLoudness (meter.figures());

    for (size_t i = 0; i < loudness.size(); ++i)
    {
        bext[bextLoudnessAt + 2 * i] = (uint8_t) ((uint16_t) loudness[i] & 0xff);
        bext[bextLoudnessAt + 2 * i + 1] = (uint8_t) ((uint16_t) loudness[i] >> 8);
    }

    std::copy (text.codingHistory.begin(), text.codingHistory.end(), bext.begin() + bextFixedSize);
    putChunk (out, "bext", bext);

    // Where a loop's sampler chunk goes: the same bytes as an empty one (note 60), under a name no
    // reader takes for a loop.
    std::vector<uint8_t> sampler (60, 0);
    sampler[12] = 60;
    putChunk (out, "JUNK", sampler);

    putId (out, "data");
    put (out, audioBytes, 4);

    for (int64_t i = 0; i < frames; ++i)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            uint32_t word;
            std::memcpy (&word, channels[ch] + i, 4);
            put (out, word, 4);
        }
    }

    const auto tail = trailingChunks (frames, text.ixml);
    out.insert (out.end(), tail.begin(), tail.end());

    const auto riffSize = (uint64_t) out.size() - 8;

    for (int i = 0; i < 4; ++i)
        out[(size_t) (4 + i)] = (uint8_t) (riffSize >> (8 * i));

    return out;
}

std::vector<uint8_t> FloatWavFile::trailingChunks (std::optional<int64_t> floatFrames,
                                                   const std::string& ixml)
{
    std::vector<uint8_t> out;

    if (floatFrames)
    {
        std::vector<uint8_t> count;
        put (count, (uint64_t) std::min (*floatFrames, (int64_t) 0xffffffffLL), 4);
        putChunk (out, "fact", count);
    }

    putChunk (out, "iXML", std::vector<uint8_t> (ixml.begin(), ixml.end()));
    return out;
}

std::array<int16_t, 5> FloatWavFile::bextLoudness (const LoudnessFigures& f) noexcept
{
    const auto hundredths = [] (double value)
    {
        return std::isfinite (value) ? (int16_t) std::clamp (std::round (value * 100.0), -32768.0, 32766.0)
                                     : (int16_t) 0x7fff;
    };
    const auto dbtp = TakeMath::decibelsOf (f.truePeak);
    return { hundredths (f.integrated), hundredths (f.statedRange()), hundredths (dbtp),
             hundredths (f.maxMomentary), hundredths (f.maxShortTerm) };
}
