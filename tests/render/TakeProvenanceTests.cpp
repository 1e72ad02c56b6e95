// Reading a take's provenance without trusting the file.
#include "DeliveryTarget.h"
#include "OfflineRenderer.h"
#include "RenderJob.h"
#include "RenderScore.h"
#include "RenderToolFixture.h"
#include "TakeAnalysis.h"
#include "TakeReaders.h"
#include "TakeShaping.h"
#include "TakeWriter.h"
#include "TruePeakLimiter.h"
#include "UcsCatalogue.h"
#include "parameters/FactoryPreset.h"
#include "parameters/ParameterTable.h"
#include "processor/BlorbsAudioProcessor.h"

TEST (TakeProvenance, WalksChunksWithoutTrustingTheirSizes)
{
    const auto chunk =
        [] (const char* id, const juce::MemoryBlock& body, std::optional<juce::uint32> size = {})
    {
        juce::MemoryOutputStream out;
        out.write (id, 4);
        out.writeInt ((int) size.value_or ((juce::uint32) body.getSize()));
        out << body;

        if (body.getSize() % 2 == 1)
            out.writeByte (0);

        return out.getMemoryBlock();
    };
    const auto file = [] (std::initializer_list<juce::MemoryBlock> chunks)
    {
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        out.writeInt (0);
        out.write ("WAVE", 4);

        for (const auto& c : chunks)
            out << c;

        return out.getMemoryBlock();
    };
    const auto bext = [] (const juce::String& history)
    {
        juce::MemoryBlock b (602, true);
        b.append (history.toRawUTF8(), history.getNumBytesAsUTF8());
        return b;
    };
    const auto find = [] (const juce::MemoryBlock& bytes)
    {
        juce::MemoryInputStream in (bytes, false);
        return TakeProvenance::findCodingHistory (in);
    };

    const juce::MemoryBlock fmt (16, true);
    EXPECT_EQ (
        find (file ({ chunk ("fmt ", fmt), chunk ("bext", bext ("BLORBS_SEED=3\r\n")) })).value_or ("none"),
        "BLORBS_SEED=3\r\n");

    // As other tools write them: odd-sized chunks with their pad bytes, a LIST, a JUNK and chunks no
    // one knows, before and after the product's own.
    juce::MemoryOutputStream info;
    info.write ("INFOINAM", 8);
    info.writeInt (5);
    info.write ("Rain\0\0", 6);
    const auto withHistory = bext ("BLORBS_SEED=5\r\n");
    EXPECT_EQ (find (file ({ chunk ("JUNK", juce::MemoryBlock (27, true)), chunk ("fmt ", fmt),
                             chunk ("LIST", info.getMemoryBlock()),
                             chunk ("odd ", juce::MemoryBlock (1, true)), chunk ("bext", withHistory),
                             chunk ("iXML", juce::MemoryBlock ("<BWFXML/>", 9)), chunk ("data", fmt) }))
                   .value_or ("none"),
               "BLORBS_SEED=5\r\n");

    std::vector<juce::MemoryBlock> many (65, chunk ("JUNK", juce::MemoryBlock (2, true)));
    juce::MemoryOutputStream tooMany;
    tooMany.write ("RIFF\0\0\0\0WAVE", 12);

    for (const auto& c : many)
        tooMany << c;

    tooMany << chunk ("bext", bext ("BLORBS_SEED=3"));

    const juce::MemoryBlock refused[] = {
        file ({ chunk ("bext", bext ("x"), 0xfffffff0u) }),       // a size past the file's end
        file ({ chunk ("bext", juce::MemoryBlock (100, true)) }), // shorter than its fixed fields
        file ({ chunk ("JUNK", fmt, 0x7ffffff0u), chunk ("bext", bext ("x")) }), // a skip past the end
        file ({ chunk ("data", fmt), chunk ("bext", bext ("x")) }), // nothing is looked for past the audio
        tooMany.getMemoryBlock(),                                   // more chunks than a take has
        juce::MemoryBlock ("RIFX\0\0\0\0WAVE", 12),
        juce::MemoryBlock(),
    };

    for (size_t i = 0; i < std::size (refused); ++i)
        EXPECT_FALSE (find (refused[i]).has_value()) << "case " << i;

    // A history that is not UTF-8 is none: a lead byte before ASCII (which one version of the
    // framework lets through, and whose strings then run past their buffers), a surrogate, an overlong form.
    for (const char* history :
         { "BLORBS_SEED=3\xe2\x82(\r\n", "BLORBS_SEED=\xed\xa0\x80", "BLORBS_\xc0\xafSEED=3" })
    {
        juce::MemoryBlock b (602, true);
        b.append (history, std::strlen (history));
        EXPECT_FALSE (find (file ({ chunk ("bext", b) })).has_value()) << history;
    }

    const struct
    {
        juce::StringArray comments;
        const char* message;
    } bad[] = {
        { { "BLORBS_VERSION=1.0.0", "BLORBS_SEED=1", "BLORBS_ARGUMENTS=--seed 1" },
          "carries no Blorbs provenance" },
        { { "BLORBS_VERSION=1.0.0", "BLORBS_SEED=1a", "BLORBS_ARGUMENTS=--seed 1", "BLORBS_STATE=QUJD" },
          "bad seed" },
        { { "BLORBS_VERSION=1.0.0", "BLORBS_SEED=12345678901234567890123", "BLORBS_ARGUMENTS=--seed 1",
            "BLORBS_STATE=QUJD" },
          "bad seed" },
    };

    for (const auto& b : bad)
    {
        try
        {
            TakeProvenance::fromComments (b.comments, "t.wav");
            ADD_FAILURE() << b.message;
        }
        catch (const RenderError& e)
        {
            EXPECT_TRUE (e.message.contains (b.message)) << e.message;
            EXPECT_EQ (e.exitCode, RenderError::badInput);
        }
    }
}

// A take as a library tool writes it (libsndfile: the coding history in its bext, a title and a
// comment in a LIST, a sampler chunk, an odd-sized history): its provenance is still found.
TEST (TakeProvenance, FoundInATakeLibsndfileWrote)
{
    juce::TemporaryFile temp (".wav");
    const auto path = temp.getFile().getFullPathName();
    SF_INFO info {};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    auto* file = sf_open (path.toRawUTF8(), SFM_WRITE, &info);
    ASSERT_NE (file, nullptr) << sf_strerror (nullptr);

    const char history[] =
        "BLORBS_VERSION=1.0.0\r\nBLORBS_SEED=5\r\nBLORBS_ARGUMENTS=--seed 5\r\nBLORBS_STATE=QUJD\r\n";
    SF_BROADCAST_INFO bext {};
    std::memcpy (bext.coding_history, history, sizeof (history) - 1);
    bext.coding_history_size = (unsigned) (sizeof (history) - 1);
    EXPECT_EQ (sf_command (file, SFC_SET_BROADCAST_INFO, &bext, sizeof (bext)), SF_TRUE);
    sf_set_string (file, SF_STR_TITLE, "Rain");
    sf_set_string (file, SF_STR_COMMENT, "odd");
    SF_INSTRUMENT instrument {};
    instrument.basenote = 60;
    instrument.loop_count = 1;
    instrument.loops[0] = { SF_LOOP_FORWARD, 0, 480, 0 };
    sf_command (file, SFC_SET_INSTRUMENT, &instrument, sizeof (instrument));

    std::vector<float> frames (2 * 480, 0.25f);
    EXPECT_EQ (sf_writef_float (file, frames.data(), 480), 480);
    sf_close (file);

    // The library adds a line of its own to the history, as BWF tools do; the take's lines stay.
    juce::FileInputStream in (temp.getFile());
    const auto found = TakeProvenance::findCodingHistory (in).value_or ("none");
    EXPECT_TRUE (found.startsWith (history)) << found;
    EXPECT_TRUE (found.contains ("T=libsndfile")) << found;

    juce::StringArray lines;
    lines.addTokens (found, "\r\n", "");
    EXPECT_EQ (TakeProvenance::fromComments (lines, "t.wav").seed, 5);
}
