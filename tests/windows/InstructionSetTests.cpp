// On Windows, where GCC does not align the stack for AVX spills: each instruction set the lanes are
// compiled for, forced in turn, renders the same take files byte for byte, levelled through the
// limiter and dithered, in one process under Wine; and a job file from elsewhere is held to the same
// limits as on Linux (the state reader's are the main suite's own tests, built here too).
#include "EveryInstructionSet.h"
#include "RenderError.h"
#include "RenderJob.h"

#include <gtest/gtest.h>

TEST (Windows, EveryInstructionSetWritesTheSameTakes)
{
    juce::TemporaryFile folder ("blorbs-windows-test");
    ASSERT_TRUE (folder.getFile().createDirectory());
    const std::vector<const char*> commands {
        "--preset heavy-rain --seed 11 --loop 3 --format wav24 --loudness -12 --limit -o loop.wav",
        "--preset dripping-in-a-cave --seed 3 --length 2 --channels 1 --rate 44100 --format wav16 "
        "--loudness -20 -o mono.wav",
    };

    expectEveryInstructionSetWritesTheSameTakes (commands, folder.getFile());
    folder.getFile().deleteRecursively();
}

TEST (Windows, AJobFileWritesOnlyItsOwnTakes)
{
    juce::TemporaryFile folder ("blorbs-windows-job");
    ASSERT_TRUE (folder.getFile().createDirectory());
    const struct
    {
        std::string bytes;
        const char* message;
    } refused[] = {
        { "-o ../outside.wav --length 0.1\n", "is outside" },
        { std::string ("-o a.wav\n-o b.wav\0x\n", 20), "a NUL byte" },
        { "-o caf\xe9.wav --length 0.1\n", "not UTF-8" },
        { "-o a.wav --rate 1000000\n", "is outside 8000 to 192000" },
        { "-o \"a.wav --length 0.1\n", "quote" },
    };

    for (const auto& r : refused)
    {
        try
        {
            RenderJob::fromBytes (r.bytes.data(), r.bytes.size(), folder.getFile(), "j.job");
            ADD_FAILURE() << "accepted: " << r.bytes;
        }
        catch (const RenderError& e)
        {
            EXPECT_TRUE (e.message.contains (r.message)) << e.message;
            EXPECT_EQ (e.exitCode, RenderError::badInput) << e.message;
        }
    }

    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    folder.getFile().deleteRecursively();
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
