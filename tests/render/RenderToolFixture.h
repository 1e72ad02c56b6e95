#pragma once

// The renderer run as a child process in a scratch directory, and its files read back.
#include "RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

// A command line's words, quotes taken off as a shell would.
inline juce::StringArray split (const juce::String& args) { return RenderOptions::splitWords (args); }

// A command line to refuse, words its one-line message holds, and the exit status it gets.
struct Refusal
{
    const char* args;
    const char* message;
    int exitCode = RenderError::badInput;
};

// Each refused by the option parser alone: bad input, named in one line.
inline void expectParseRefusals (std::initializer_list<Refusal> cases)
{
    for (const auto& c : cases)
    {
        try
        {
            RenderOptions::parse (split (c.args));
            ADD_FAILURE() << c.args << " was accepted";
        }
        catch (const RenderError& e)
        {
            EXPECT_EQ (e.exitCode, c.exitCode) << c.args;
            EXPECT_TRUE (e.message.contains (c.message)) << c.args << " -> " << e.message;
            EXPECT_FALSE (e.message.containsChar ('\n')) << c.args;
        }
    }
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
        juce::StringArray command { BLORBS_RENDER_PATH };
        command.addArray (args);
        return runCommand (command);
    }

    // Any command, started in the scratch directory; its stdout and stderr together.
    ToolRun runCommand (const juce::StringArray& command, int timeoutMs = 60000)
    {
        juce::ChildProcess process;
        const auto previous = juce::File::getCurrentWorkingDirectory();
        dir.getFile().setAsCurrentWorkingDirectory();
        const auto started = process.start (command);
        previous.setAsCurrentWorkingDirectory();

        ToolRun result;

        if (started)
        {
            result.output = process.readAllProcessOutput();
            process.waitForProcessToFinish (timeoutMs);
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

    // Each refused by the built tool: its exit status, one line naming the problem, and nothing
    // written (the scratch directory holds just `leftBehind` afterwards).
    void expectRefused (std::initializer_list<Refusal> cases, const juce::StringArray& leftBehind = {})
    {
        for (const auto& c : cases)
        {
            const auto result = run (c.args);
            EXPECT_EQ (result.exitCode, c.exitCode) << c.args;
            EXPECT_TRUE (result.output.startsWith ("blorbs-render: ")) << c.args << " -> " << result.output;
            EXPECT_TRUE (result.output.contains (c.message)) << c.args << " -> " << result.output;
            EXPECT_EQ (result.output.trim().indexOfChar ('\n'), -1) << "one line: " << result.output;
            EXPECT_EQ (files(), leftBehind) << c.args;
        }
    }

    juce::TemporaryFile dir { "blorbs-render-test" };

    void SetUp() override { dir.getFile().createDirectory(); }
    void TearDown() override { dir.getFile().deleteRecursively(); }
};
