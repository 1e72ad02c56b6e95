// blorbs-presets as a child process: the files it writes and the bank it refuses.
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

TEST (PresetExport, RefusesTwoPresetsOfOneFileNameAndWritesNothing)
{
    // "Heavy Rain" and "heavy rain!" differ by name but would write the same files.
    juce::TemporaryFile folder ("blorbs-presets-test");
    const auto dir = folder.getFile();
    dir.createDirectory();
    dir.getChildFile ("a.txt").replaceWithText ("name = Heavy Rain\ndescription = One.\nrate = 0.01\n");
    dir.getChildFile ("b.txt").replaceWithText ("name = heavy rain!\ndescription = Two.\nrate = 0.02\n");
    dir.getChildFile ("c.txt").replaceWithText ("name = Light Rain\ndescription = Three.\nrate = 0.03\n");

    const auto run = [&dir] (const juce::StringArray& files)
    {
        juce::ChildProcess process;
        juce::StringArray command { BLORBS_PRESETS_PATH, dir.getChildFile ("out").getFullPathName() };

        for (const auto& f : files)
            command.add (dir.getChildFile (f).getFullPathName());

        process.start (command);
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        return std::pair { (int) process.getExitCode(), output };
    };

    const auto [status, output] = run ({ "a.txt", "b.txt" });
    EXPECT_EQ (status, 2) << output;
    EXPECT_TRUE (output.contains ("the name 'heavy rain!' is taken")) << output;
    EXPECT_FALSE (dir.getChildFile ("out").exists());

    // A preset file that is not UTF-8 (Latin-1, as an old editor saves it) is refused by name.
    const char latin1[] = "name = Caf\xe9\ndescription = Four.\n";
    dir.getChildFile ("d.txt").replaceWithData (latin1, sizeof (latin1) - 1);
    const auto [refused, message] = run ({ "d.txt" });
    EXPECT_EQ (refused, 2) << message;
    EXPECT_TRUE (message.contains ("d.txt: cannot read it as UTF-8 text")) << message;
    EXPECT_FALSE (dir.getChildFile ("out").exists());

    const auto [fine, written] = run ({ "a.txt", "c.txt" });
    ASSERT_EQ (fine, 0) << written;
    EXPECT_TRUE (dir.getChildFile ("out/states/heavy-rain.state").existsAsFile());
    EXPECT_TRUE (dir.getChildFile ("out/states/light-rain.state").existsAsFile());
}
