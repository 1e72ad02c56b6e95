#pragma once

// The renderer run as a child process in a scratch directory, and its files read back.
#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

inline juce::StringArray split (const juce::String& args)
{
    return juce::StringArray::fromTokens (args, " ", "\"");
}

struct ToolRun
{
    int exitCode = -1;
    juce::String output;
};

// A scratch directory per test, and the built tool run inside it.
struct RenderTool : ::testing::Test
{
    ToolRun run (const juce::String& args) { return runWords (split (args)); }

    ToolRun runWords (const juce::StringArray& args)
    {
        juce::ChildProcess process;
        juce::StringArray command { BLORBS_RENDER_PATH };
        command.addArray (args);

        const auto previous = juce::File::getCurrentWorkingDirectory();
        dir.getFile().setAsCurrentWorkingDirectory();
        const auto started = process.start (command);
        previous.setAsCurrentWorkingDirectory();

        ToolRun result;

        if (started)
        {
            result.output = process.readAllProcessOutput();
            process.waitForProcessToFinish (60000);
            result.exitCode = (int) process.getExitCode();
        }

        return result;
    }

    juce::StringArray files() const
    {
        juce::StringArray names;

        for (const auto& f : dir.getFile().findChildFiles (juce::File::findFiles, false))
            names.add (f.getFileName());

        names.sort (false);
        return names;
    }

    std::unique_ptr<juce::AudioFormatReader> read (const juce::String& name) const
    {
        juce::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader> (
            wav.createReaderFor (new juce::FileInputStream (dir.getFile().getChildFile (name)), true));
    }

    juce::AudioBuffer<float> samples (const juce::String& name) const
    {
        auto reader = read (name);
        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        return buffer;
    }

    juce::MemoryBlock bytes (const juce::String& name) const
    {
        juce::MemoryBlock block;
        dir.getFile().getChildFile (name).loadFileAsData (block);
        return block;
    }

    juce::TemporaryFile dir { "blorbs-render-test" };

    void SetUp() override { dir.getFile().createDirectory(); }
    void TearDown() override { dir.getFile().deleteRecursively(); }
};
