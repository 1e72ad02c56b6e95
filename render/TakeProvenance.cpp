#include "TakeProvenance.h"

#include "InputFile.h"

#include "RenderError.h"
#include "TakeText.h"
#include "parameters/Utf8Text.h"

#include <FLAC/metadata.h>

#include <filesystem>

namespace
{
constexpr int bextFixedSize = 602;            // the chunk's fields before the coding history
constexpr int longestCodingHistory = 1 << 20; // far beyond a state block in base 64
constexpr int mostChunks = 64;

[[noreturn]] void fail (const juce::String& message) { throw RenderError { message, RenderError::badInput }; }

juce::String field (const juce::StringArray& comments, const char* key)
{
    const auto prefix = juce::String (key) + "=";

    for (const auto& line : comments)
        if (line.startsWith (prefix))
            return line.substring (prefix.length());

    return {};
}
} // namespace

juce::StringArray TakeProvenance::toComments() const
{
    const auto* bytes = static_cast<const uint8_t*> (state.getData());
    juce::StringArray lines;

    for (const auto& line : TakeText::commentLines (
             { version.toStdString(), preset.toStdString(), seed, settings.toStdString(),
               arguments.toStdString(), std::vector<uint8_t> (bytes, bytes + state.getSize()) }))
        lines.add (juce::String::fromUTF8 (line.data(), (int) line.size()));

    return lines;
}

juce::String TakeProvenance::describe() const
{
    const auto line = TakeText::describe (version.toStdString(), preset.toStdString(), seed);
    return juce::String::fromUTF8 (line.data(), (int) line.size());
}

TakeProvenance TakeProvenance::fromComments (const juce::StringArray& comments, const juce::String& source)
{
    TakeProvenance p;
    p.version = field (comments, "BLORBS_VERSION");
    p.preset = field (comments, "BLORBS_PRESET");
    p.settings = field (comments, "BLORBS_SETTINGS");
    p.arguments = field (comments, "BLORBS_ARGUMENTS");
    const auto seed = field (comments, "BLORBS_SEED");
    const auto state = field (comments, "BLORBS_STATE");

    if (p.version.isEmpty() || p.arguments.isEmpty() || state.isEmpty())
        fail ("--from-file: " + source + " carries no Blorbs provenance");

    if (seed.isEmpty() || ! seed.trimCharactersAtStart ("-").containsOnly ("0123456789")
        || seed.length() > 19)
        fail ("--from-file: " + source + " has a bad seed '" + seed + "'");

    p.seed = seed.getLargeIntValue();

    // Standard base 64, whose decoding is bounded by the text it decodes.
    {
        juce::MemoryOutputStream decoded (p.state, false);

        if (! juce::Base64::convertFromBase64 (decoded, state) || decoded.getDataSize() == 0)
            fail ("--from-file: " + source + " has a state that is not base 64");
    }

    return p;
}

std::optional<juce::String> TakeProvenance::findCodingHistory (juce::InputStream& in, bool* notText)
{
    char riff[12] {};

    if (in.read (riff, 12) != 12 || (memcmp (riff, "RIFF", 4) != 0 && memcmp (riff, "RF64", 4) != 0)
        || memcmp (riff + 8, "WAVE", 4) != 0)
        return {};

    for (int chunk = 0; chunk < mostChunks && ! in.isExhausted(); ++chunk)
    {
        char id[4] {};

        if (in.read (id, 4) != 4)
            return {};

        const auto size = (juce::int64) (juce::uint32) in.readInt();

        if (memcmp (id, "bext", 4) == 0)
        {
            if (size < bextFixedSize || size > bextFixedSize + longestCodingHistory)
                return {};

            juce::MemoryBlock bext;

            if (in.readIntoMemoryBlock (bext, (ssize_t) size) != (size_t) size)
                return {};

            const auto* history = static_cast<const char*> (bext.getData()) + bextFixedSize;
            const auto length = (int) strnlen (history, (size_t) (size - bextFixedSize));

            auto text = Utf8Text::toString (history, (size_t) length);

            if (! text && notText != nullptr)
                *notText = true;

            return text;
        }

        // The data chunk comes after the metadata; an RF64 data chunk's size is not in its header.
        if (memcmp (id, "data", 4) == 0 || ! in.setPosition (in.getPosition() + size + (size & 1)))
            return {};
    }

    return {};
}

TakeProvenance TakeProvenance::read (const juce::File& take)
{
    const auto name = take.getFullPathName();

    // Only a plain file: a device or a pipe could keep the reader waiting for ever.
    InputFile::check (take, "--from-file");

    juce::StringArray comments;

    if (take.hasFileExtension ("flac"))
    {
        FLAC__StreamMetadata* tags = nullptr;

        if (! FLAC__metadata_get_tags (name.toRawUTF8(), &tags) || tags == nullptr)
            fail ("--from-file: " + name + " is not a FLAC file with comments");

        const auto& vc = tags->data.vorbis_comment;

        for (FLAC__uint32 i = 0; i < vc.num_comments && i < 256; ++i)
        {
            const auto* entry = (const char*) vc.comments[i].entry;
            const auto length = std::min (vc.comments[i].length, (FLAC__uint32) longestCodingHistory);

            if (const auto comment = Utf8Text::toString (entry, length))
                comments.add (*comment);
            else if (length > 7 && memcmp (entry, "BLORBS_", 7) == 0)
            {
                // One of ours, so named: its key, up to '=' or the first character no key holds.
                std::string key;

                for (FLAC__uint32 k = 0; k < std::min (length, 64u)
                                         && (std::isupper ((unsigned char) entry[k]) || entry[k] == '_');
                     ++k)
                    key += entry[k];

                FLAC__metadata_object_delete (tags);
                fail ("--from-file: " + name + ": its " + juce::String (key) + " comment is not UTF-8 text");
            }
        }

        FLAC__metadata_object_delete (tags);
    }
    else
    {
        juce::FileInputStream in (take);

        if (! in.openedOk())
            fail ("--from-file: cannot read " + name);

        auto notText = false;
        const auto history = findCodingHistory (in, &notText);

        if (notText)
            fail ("--from-file: " + name + ": its bext coding history is not UTF-8 text");

        if (! history)
            fail ("--from-file: " + name + " is not a WAV file with a bext chunk");

        comments.addTokens (*history, "\r\n", "");
        comments.removeEmptyStrings();
    }

    return fromComments (comments, name);
}
