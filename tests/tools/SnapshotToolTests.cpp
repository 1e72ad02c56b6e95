// blorbs-snapshot as a child process: the picture it draws and the arguments it refuses.
#include "processor/BlorbsAudioProcessor.h"

#include <gtest/gtest.h>

TEST (SnapshotTool, DrawsTheEditorAndRefusesAnOptionForAFileName)
{
    juce::TemporaryFile folder ("blorbs-snapshot-test");
    folder.getFile().createDirectory();
    const auto run = [&folder] (const juce::StringArray& args)
    {
        juce::ChildProcess process;
        juce::StringArray command { BLORBS_SNAPSHOT_PATH };
        command.addArray (args);
        const auto previous = juce::File::getCurrentWorkingDirectory();
        folder.getFile().setAsCurrentWorkingDirectory();
        process.start (command);
        previous.setAsCurrentWorkingDirectory();
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        return std::pair { (int) process.getExitCode(), output };
    };

    for (const auto& args :
         { juce::StringArray(), juce::StringArray { "-x" }, juce::StringArray { "a.png", "b.png" },
           juce::StringArray { "a.png", "--scale" }, juce::StringArray { "a.png", "--size", "2" },
           juce::StringArray { "a.png", "--scale", "-1" } })
    {
        const auto [status, output] = run (args);
        EXPECT_EQ (status, 2) << args.joinIntoString (" ");
        EXPECT_TRUE (output.startsWith ("usage: blorbs-snapshot OUTPUT.png")) << output;
    }

    for (const auto* outOfRange : { "2.5", "0.5", "1.2.3" })
    {
        const auto [status, output] = run ({ "a.png", "--scale", outOfRange });
        EXPECT_EQ (status, 2) << outOfRange;
        EXPECT_TRUE (output.contains ("--scale")) << output;
    }

    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFiles), 0) << "nothing written";

    const auto [status, output] = run ({ "shot.png" });
    ASSERT_EQ (status, 0) << output;
    const auto image = juce::ImageFileFormat::loadFrom (folder.getFile().getChildFile ("shot.png"));
    BlorbsAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    EXPECT_EQ (image.getWidth(), editor->getWidth());
    EXPECT_EQ (image.getHeight(), editor->getHeight());

    // At 200 %, twice the size each way.
    ASSERT_EQ (run ({ "large.png", "--scale", "2" }).first, 0);
    const auto large = juce::ImageFileFormat::loadFrom (folder.getFile().getChildFile ("large.png"));
    EXPECT_EQ (large.getWidth(), 2 * editor->getWidth());
    EXPECT_EQ (large.getHeight(), 2 * editor->getHeight());
    folder.getFile().deleteRecursively();
}
