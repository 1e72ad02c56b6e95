// What the renderer writes is whole or absent, in a place of its own, and a run stops when asked:
// full disks, outputs that meet, inputs that are not files, signals, shards side by side, bounds.
#include "OutputFile.h"
#include "RenderBudget.h"
#include "RenderToolFixture.h"

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
// Sanitized builds (GCC says so by a macro, clang by a feature) run several times slower; a stop's
// promptness is judged on the plain build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BLORBS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define BLORBS_SANITIZED 1
#endif
#endif

#ifdef BLORBS_SANITIZED
constexpr double promptSeconds = 4.0;
#else
constexpr double promptSeconds = 1.0;
#endif

double now() { return juce::Time::getMillisecondCounterHiRes() * 0.001; }

// The renderer started in `folder` as its own process, its stderr read through a pipe.
struct Child
{
    Child (const juce::File& folder, const juce::StringArray& args)
    {
        int fds[2];
        EXPECT_EQ (pipe (fds), 0);
        pid = fork();

        if (pid == 0)
        {
            dup2 (fds[1], STDERR_FILENO);
            const auto devNull = ::open ("/dev/null", O_WRONLY);
            dup2 (devNull, STDOUT_FILENO);
            close (fds[0]);

            if (chdir (folder.getFullPathName().toRawUTF8()) != 0)
                _exit (127);

            std::vector<std::string> words { BLORBS_RENDER_PATH };

            for (const auto& a : args)
                words.push_back (a.toStdString());

            std::vector<char*> argv;

            for (auto& w : words)
                argv.push_back (w.data());

            argv.push_back (nullptr);
            execv (argv[0], argv.data());
            _exit (127);
        }

        close (fds[1]);
        errors = fds[0];
    }

    ~Child()
    {
        if (pid > 0 && status < 0)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }

        close (errors);
    }

    // Reads stderr until `text` shows up (or it ends); true when it did.
    bool waitFor (const juce::String& text)
    {
        char buffer[4096];

        while (! seen.contains (text))
        {
            const auto got = read (errors, buffer, sizeof (buffer));

            if (got <= 0)
                return false;

            seen += juce::String::fromUTF8 (buffer, (int) got);
        }

        return true;
    }

    // The exit status as a shell reports it (128 + N for a death by signal N), and how long it took.
    std::pair<int, double> wait (double limitSeconds = 120.0)
    {
        const auto started = now();

        while (now() - started < limitSeconds)
        {
            int raw = 0;

            if (waitpid (pid, &raw, WNOHANG) == pid)
            {
                status = WIFEXITED (raw) ? WEXITSTATUS (raw) : 128 + WTERMSIG (raw);
                return { status, now() - started };
            }

            juce::Thread::sleep (5);
        }

        return { -1, now() - started };
    }

    pid_t pid = -1;
    int errors = -1, status = -1;
    juce::String seen;
};

juce::StringArray filesUnder (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true))
        names.add (f.getRelativePathFrom (folder));

    names.sort (false);
    return names;
}
} // namespace

struct OutputSafety : RenderTool
{
    // A command run by bash in the scratch folder, $R the renderer.
    ToolRun shell (const juce::String& script)
    {
        return runCommand ({ "/bin/bash", "-c", "export R='" BLORBS_RENDER_PATH "' && " + script }, 120000);
    }

    void put (const juce::String& name, const juce::String& text)
    {
        const auto file = dir.getFile().getChildFile (name);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (text, false, false, "\n"));
    }

    juce::String textOf (const juce::String& name) const
    {
        return dir.getFile().getChildFile (name).loadFileAsString();
    }
};

// On a small file system the test mounts (a tmpfs in a mount namespace of its own), at sizes around
// what a take needs (a FLAC twice its size while its tags are completed): each run either writes the
// same file as on a roomy disk, or fails and leaves the old file as it was and nothing else.
TEST_F (OutputSafety, AFullDiskFailsTheTakeAndLeavesTheOldFileAsItWas)
{
    for (const auto* format : { "wav32f", "wav24", "flac", "flac16" })
    {
        const auto extension = juce::String (format).startsWith ("flac") ? juce::String (".flac") : ".wav";
        const auto command =
            juce::String ("$R --preset heavy-rain --seed 1 --length 3 -q --format ") + format;
        ASSERT_EQ (shell (command + " -o ref" + extension).exitCode, 0);
        const auto size = dir.getFile().getChildFile ("ref" + extension).getSize() / 1024;
        const auto needed = extension == ".flac" ? 2 * size : size;
        put ("old", "the old take");
        std::vector<juce::int64> kilobytes { needed / 2, needed * 3 / 2 + 16 };

        for (auto k = needed - 24; k <= needed + 8; k += 4)
            kilobytes.push_back (k);

        for (const auto k : kilobytes)
        {
            const auto t = "t" + extension;
            // Root needs only a mount namespace (a chroot may not make a user namespace); anyone
            // else maps itself to root in a user namespace too. A chroot's root is no mount point,
            // so its propagation cannot be made private there: it is left as it is, and the small
            // disk is unmounted at the end so that nothing stays wherever the mount spread.
            const auto result = shell (
                "mkdir -p disk && ns='unshare -rm' && { [ \"$(id -u)\" != 0 ] || ns='unshare -m'; } && "
                "{ $ns true 2> /dev/null || ns=\"$ns --propagation unchanged\"; } && "
                "{ $ns true 2> /dev/null || exit 99; } && $ns bash -c 'mount -t tmpfs -o size="
                + juce::String (k) + "k tmpfs disk 2> /dev/null || exit 99; cp old disk/" + t
                + " && cd disk && " + command + " -o " + t + "; echo \"status $?\"; ls -A; cmp -s " + t
                + " ../ref" + extension + " && echo same; cmp -s " + t
                + " ../old && echo old; cd .. && umount disk'");

            if (result.exitCode == 99)
                GTEST_SKIP() << "no tmpfs in a mount namespace here: " << result.output;

            const auto label = juce::String (format) + " on " + juce::String (k) + " kB: " + result.output;

            if (result.output.contains ("status 0"))
            {
                EXPECT_TRUE (result.output.endsWith ("status 0\n" + t + "\nsame\n")) << label;
            }
            else if (result.output.contains ("status 2"))
            {
                // A WAV's size is known: refused before rendering.
                EXPECT_TRUE (result.output.startsWith ("blorbs-render: the takes need ")) << label;
                EXPECT_TRUE (result.output.endsWith ("status 2\n" + t + "\nold\n")) << label;
            }
            else
            {
                EXPECT_TRUE (result.output.startsWith ("blorbs-render: cannot write ")) << label;
                EXPECT_TRUE (result.output.endsWith ("status 1\n" + t + "\nold\n")) << label;
            }

            // A WAV's size is known before rendering, a FLAC's only as it is encoded.
            if (k == needed / 2)
                EXPECT_TRUE (result.output.contains (extension == ".wav" ? "status 2" : "status 1")) << label;

            if (k == kilobytes[1])
                EXPECT_TRUE (result.output.contains ("status 0")) << label;
        }
    }

    dir.getFile().getChildFile ("disk").deleteRecursively();
    for (const auto& name : files())
        dir.getFile().getChildFile (name).deleteFile();

    // A job's take that cannot be written (here past a file-size limit, SIGXFSZ ignored so that the
    // write fails as on a full disk) is failed and not listed; the others are kept and listed.
    put ("j.job", "--length 0.01 --seed 1 -o a.wav\n--length 0.2 --seed 1 -o b.wav\n");
    const auto job = shell ("ulimit -f 60; trap '' XFSZ; $R --job j.job -q");
    EXPECT_EQ (job.exitCode, RenderError::cannotWrite) << job.output;
    EXPECT_TRUE (job.output.contains ("blorbs-render: b.wav: cannot write ")) << job.output;
    EXPECT_TRUE (textOf ("j.manifest.csv").contains ("\na.wav,"));
    EXPECT_FALSE (textOf ("j.manifest.csv").contains ("b.wav"));
    EXPECT_EQ (files(), juce::StringArray ({ "a.wav", "j.job", "j.manifest.csv" }));
}

TEST_F (OutputSafety, OutputsThatMeetEachOtherOrAnInputAreRefusedBeforeRendering)
{
    ASSERT_EQ (run ("--length 0.2 --seed 1 -q -o n.wav").exitCode, 0);
    ASSERT_EQ (symlink (".", dir.getFile().getChildFile ("same").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (mkfifo (dir.getFile().getChildFile ("fifo.wav").getFullPathName().toRawUTF8(), 0600), 0);
    juce::MidiFile score;
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    track.addEvent (juce::MidiMessage::noteOff (1, 60), 480.0);
    score.setTicksPerQuarterNote (480);
    score.addTrack (track);
    {
        juce::FileOutputStream out (dir.getFile().getChildFile ("n.mid"));
        out.setPosition (0);
        out.truncate();
        ASSERT_TRUE (score.writeTo (out));
    }
    ASSERT_EQ (link (dir.getFile().getChildFile ("n.mid").getFullPathName().toRawUTF8(),
                     dir.getFile().getChildFile ("hard.mid").getFullPathName().toRawUTF8()),
               0);
    const juce::StringArray there { "fifo.wav", "hard.mid", "n.mid", "n.wav" };

    expectRefused (
        {
            { "--length 0.2 -q -o a.wav --save-state a.wav",
              "-o a.wav and --save-state a.wav would be one file" },
            { "--length 0.2 -q -o a.png --spectrogram a.png",
              "-o a.png and --spectrogram a.png would be one file" },
            { "--length 0.2 -q --variations 3 -o v.wav --save-state v-2.wav",
              "take 2 v-2.wav and --save-state" },
            { "--length 0.2 -q --variations 2 -o v.wav --save-state V-1.WAV",
              "take 1 v-1.wav and --save-state" },
            { "--length 0.2 -q -o a.wav --save-state same/a.wav", "would be one file" },
            { "--length 0.2 -q -o b.wav --save-state B.wav.", "'B.wav.' ends in a dot or a space" },
            { "--midi n.mid -q -o n.mid", "--midi n.mid and -o n.mid would be one file" },
            { "--midi n.mid -q -o same/N.MID", "--midi n.mid and -o N.MID would be one file" },
            { "--from-file n.wav -q -o n.wav", "--from-file n.wav and -o n.wav would be one file" },
            { "--midi n.mid -q -o hard.mid", "--midi n.mid and -o hard.mid would be one file" },
            { "--length 0.2 -q -o fifo.wav", "fifo.wav is a FIFO, not a file to write" },
        },
        there);

    // A device node of the scratch folder's own (the null device): were it replaced, nothing else is.
    if (getuid() == 0
        && mknod (dir.getFile().getChildFile ("null").getFullPathName().toRawUTF8(), S_IFCHR | 0666,
                  makedev (1, 3))
               == 0)
    {
        expectRefused ({ { "--length 0.2 -q -o null", "null is a device, not a file to write" } },
                       { "fifo.wav", "hard.mid", "n.mid", "n.wav", "null" });
        dir.getFile().getChildFile ("null").deleteFile();
    }

    // é composed and decomposed: one name on macOS.
    const auto accents = runWords (
        split (juce::String::fromUTF8 ("--length 0.2 -q -o \xc3\xa9.wav --save-state e\xcc\x81.wav")));
    EXPECT_EQ (accents.exitCode, RenderError::badInput);
    EXPECT_TRUE (accents.output.contains ("would be one file")) << accents.output;
    EXPECT_EQ (files(), there);

    // A job: its own file, its manifest, its inputs and its takes, each once.
    const auto refuseJob =
        [&] (const juce::String& job, const juce::String& args, const juce::String& message)
    {
        put ("j.job", job);
        const auto result = run ("--job j.job -q " + args);
        EXPECT_EQ (result.exitCode, RenderError::badInput) << job;
        EXPECT_TRUE (result.output.contains (message)) << job << " -> " << result.output;
        auto left = there;
        left.add ("j.job");
        left.sort (false);
        EXPECT_EQ (files(), left) << job;
    };

    refuseJob ("--length 0.2 -o j.manifest.csv\n", "",
               "j.job:1: -o j.manifest.csv and the manifest j.manifest.csv");
    refuseJob ("--length 0.2 -o a.wav\n", "--manifest j.job", "the job j.job and the manifest j.job");
    refuseJob ("--length 0.2 -o Take.wav --seed 1\n--length 0.2 -o take.wav --seed 2\n", "",
               "j.job:2: writes take.wav, which is line 1's Take.wav on a case-blind disk");
    refuseJob ("--length 0.2 -o a.wav\n--length 0.2 -o same/a.wav\n", "", "j.job:2: writes same/a.wav");
    refuseJob ("--length 0.2 -o t.wav\n--length 0.2 -o t.wav.\n", "", "j.job:2: writes t.wav.");
    refuseJob ("--length 0.2 -o Sub/e.wav\n--length 0.2 -o sub/E.wav\n", "", "j.job:2: writes sub/E.wav");
    refuseJob ("--length 0.2 -o v.wav --variations 2\n--length 0.2 -o V-1.wav\n", "",
               "j.job:2: writes V-1.wav");
    refuseJob ("--midi n.mid -o n.mid\n", "",
               "j.job:1: --midi n.mid and j.job:1: -o n.mid would be one file");
    refuseJob ("--length 0.2 -o j.job.\n", "", "j.job:1: -o: writes the job file itself");
    refuseJob ("--length 0.2 -o \"j.job \"\n", "", "j.job:1: -o: writes the job file itself");
}

TEST_F (OutputSafety, InputsThatAreNotFilesAreRefusedWithoutBlocking)
{
    ASSERT_EQ (mkfifo (dir.getFile().getChildFile ("fifo").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (dir.getFile().getChildFile ("folder").createDirectory());

    for (const auto* option : { "--job", "--midi", "--state", "--from-file" })
    {
        for (const auto& [input, kind] :
             { std::pair ("folder", "a folder"), std::pair ("/dev/zero", "a device"),
               std::pair ("fifo", "a FIFO") })
        {
            const auto started = now();
            const auto args =
                juce::String (option) + " " + input + (juce::String (option) == "--job" ? "" : " -o a.wav");
            const auto result = run (args);
            EXPECT_LT (now() - started, 10.0) << args;
            EXPECT_EQ (result.exitCode, RenderError::badInput) << args;
            EXPECT_TRUE (result.output.contains (juce::String (option) + ": "))
                << args << " -> " << result.output;
            EXPECT_TRUE (result.output.contains (juce::String (input) + " is a"))
                << args << " -> " << result.output;
        }
    }

    // Past a reader's size, before a byte of it is taken as what it claims to be.
    const juce::String big (juce::String::repeatedString ("# a comment\n", 1500000));
    put ("big.job", big);
    const auto job = run ("--job big.job");
    EXPECT_EQ (job.exitCode, RenderError::badInput);
    EXPECT_TRUE (job.output.contains ("is longer than 16 MiB, not a job file")) << job.output;
}

// Each signal, early in the render and late in the levelling, and a job with many takes.
TEST_F (OutputSafety, SignalsStopARunPromptlyKeepingOnlyWhatIsFinished)
{
    put ("a.wav", "the old take");

    for (const auto signal : { SIGINT, SIGTERM, SIGHUP })
    {
        for (const auto* when : { "a.wav: 10%", "a.wav: 100%" })
        {
            Child child (dir.getFile(),
                         split ("--preset heavy-rain --seed 1 --length 600 --loudness -14 --limit -o a.wav"));
            ASSERT_TRUE (child.waitFor (when)) << child.seen;
            kill (child.pid, signal);
            const auto [status, seconds] = child.wait();
            EXPECT_EQ (status, 128 + signal) << when << ": " << child.seen;
            EXPECT_LT (seconds, promptSeconds) << when;
            EXPECT_EQ (textOf ("a.wav"), "the old take");
            EXPECT_EQ (files(), juce::StringArray ({ "a.wav" })) << when;
        }
    }

    // The earlier manifest stays until the new one is whole; then it lists exactly what is there.
    dir.getFile().getChildFile ("a.wav").deleteFile();
    juce::String job;

    for (int i = 0; i < 3000; ++i)
        job << "--length 0.05 --seed " << i << " -o takes/t" << i << ".wav\n";

    put ("many.job", job);
    put ("many.manifest.csv", "the old manifest");
    Child child (dir.getFile(), split ("--job many.job --jobs 2"));
    ASSERT_TRUE (child.waitFor ("/3000 takes/t"));
    juce::Thread::sleep (300);
    EXPECT_EQ (textOf ("many.manifest.csv"), "the old manifest");
    kill (child.pid, SIGINT);
    const auto [status, seconds] = child.wait();
    EXPECT_EQ (status, 128 + SIGINT);
    EXPECT_LT (seconds, promptSeconds);

    juce::StringArray listed;
    listed.addLines (textOf ("many.manifest.csv").trim());
    listed.remove (0);

    for (auto& row : listed)
        row = row.upToFirstOccurrenceOf (",", false, false);

    listed.sort (false);
    auto written = filesUnder (dir.getFile().getChildFile ("takes"));

    for (auto& name : written)
        name = "takes/" + name;

    EXPECT_GT (written.size(), 0);
    EXPECT_LT (written.size(), 3000);
    EXPECT_EQ (written, listed);
}

TEST_F (OutputSafety, AClosedOutputPipeIsNoDeath)
{
    put ("j.job", "--length 0.2 --seed 1 -o a.wav\n--length 0.2 --seed 2 -o b.wav\n");
    const auto piped = shell ("$R --job j.job -q | head -c 0; echo \"status ${PIPESTATUS[0]}\"");
    EXPECT_TRUE (piped.output.contains ("status 0")) << piped.output;
    EXPECT_EQ (files(), juce::StringArray ({ "a.wav", "b.wav", "j.job", "j.manifest.csv" }));
}

// A killed run leaves only temporaries of our own naming, and --clean removes them (only those of
// processes no longer running).
TEST_F (OutputSafety, WhatAKilledRunLeavesIsKnownAndCleaned)
{
    Child child (dir.getFile(), split ("--length 600 --loudness -23 -o a.wav"));
    ASSERT_TRUE (child.waitFor ("a.wav: 100%"));
    kill (child.pid, SIGKILL);
    child.wait();
    const auto left = files();
    ASSERT_EQ (left.size(), 1) << left.joinIntoString (" ");
    EXPECT_TRUE (OutputFile::isTemporaryName (left[0])) << left[0];
    EXPECT_LE (left[0].length(), 80);

    // One of a running process stays: ours.
    const OutputFile running (dir.getFile().getChildFile ("b.wav"));
    ASSERT_TRUE (running.file().replaceWithText ("being written"));
    put ("sub/keep.wav", "a take");

    const auto cleaned = run ("--clean .");
    EXPECT_EQ (cleaned.exitCode, 0);
    EXPECT_TRUE (cleaned.output.contains ("removed 1 unfinished file under")) << cleaned.output;
    EXPECT_EQ (files(), juce::StringArray (running.file().getFileName()));
    EXPECT_TRUE (dir.getFile().getChildFile ("sub/keep.wav").existsAsFile());
}

// Shards of one job into one new folder tree at once lose no take, many times over.
TEST_F (OutputSafety, ShardsSideBySideLoseNothing)
{
    juce::String job;

    for (int i = 0; i < 16; ++i)
        job << "--length 0.02 --seed " << i << " -o new/deep/er/t" << i << ".wav\n";

    put ("j.job", job);

    for (int trial = 0; trial < 12; ++trial)
    {
        dir.getFile().getChildFile ("new").deleteRecursively();
        std::vector<std::unique_ptr<Child>> shards;

        for (int k = 1; k <= 8; ++k)
            shards.push_back (std::make_unique<Child> (
                dir.getFile(), split ("--job j.job -q --jobs 1 --shard " + juce::String (k) + "/8")));

        for (auto& shard : shards)
            EXPECT_EQ (shard->wait().first, 0) << shard->seen;

        EXPECT_EQ (filesUnder (dir.getFile().getChildFile ("new/deep/er")).size(), 16) << "trial " << trial;
    }

    EXPECT_EQ (run ("--job j.job -q --shard 1/4 --manifest all.csv").exitCode, RenderError::badInput);
    EXPECT_EQ (run ("--job j.job -q --shard 1/4 --manifest all-{shard}.csv").exitCode, 0);
    EXPECT_TRUE (dir.getFile().getChildFile ("all-1-of-4.csv").existsAsFile());
}

TEST_F (OutputSafety, NamesAndFoldersAsTheFileSystemHasThem)
{
    // The longest name a Linux file system takes, the temporary beside it included.
    const auto longest = juce::String::repeatedString ("b", 251) + ".wav";
    EXPECT_EQ (run ("--length 0.2 -q -o " + longest).exitCode, 0);
    EXPECT_TRUE (dir.getFile().getChildFile (longest).existsAsFile());

    // A folder whose name is not UTF-8 is refused by name, never written into under another.
    const auto folder = dir.getFile().getFullPathName() + "/\xff";
    ASSERT_EQ (mkdir (folder.toRawUTF8(), 0700), 0) << folder;
    const auto result = shell ("cd $'\\xff' && $R --length 0.2 -q -o t.wav");
    EXPECT_EQ (result.exitCode, RenderError::badInput) << result.output;
    EXPECT_TRUE (result.output.contains ("the current folder's name is not UTF-8 text")) << result.output;
    EXPECT_EQ (shell ("ls -A $'\\xff' | wc -l").output.trim(), "0");
    EXPECT_EQ (files(), juce::StringArray ({ longest }));

    // What Windows cannot hold is refused everywhere, so a job written here runs there.
    expectRefused (
        {
            { "--length 0.2 -q -o CON", "-o CON: 'CON' is a device's name on Windows" },
            { "--length 0.2 -q -o NUL.wav", "'NUL.wav' is a device's name on Windows" },
            { "--length 0.2 -q -o com1.wav", "'com1.wav' is a device's name on Windows" },
            { "--length 0.2 -q -o \"LPT9 .wav\"", "is a device's name on Windows" },
            { "--length 0.2 -q -o x.wav:evil.wav", "holds a character Windows forbids" },
            { "--length 0.2 -q -o a?.wav", "holds a character Windows forbids" },
            { "--length 0.2 -q -o t.wav.", "'t.wav.' ends in a dot or a space, which Windows drops" },
            { "--length 0.2 -q -o \"t.wav \"", "ends in a dot or a space" },
        },
        { longest });

    // 252 bytes of UTF-8 and four of extension: past what Linux takes, as 130 UTF-16 units are not.
    const auto tooLong =
        ("--length 0.2 -q -o " + juce::String::repeatedString ("\xc3\xa9", 126) + ".wav").toStdString();
    expectRefused ({ { tooLong.c_str(), "is longer than the 255 a file name may be" } }, { longest });
    put ("j.job", "--length 0.2 -o sub/aux/t.wav\n");
    const auto job = run ("--job j.job -q");
    EXPECT_EQ (job.exitCode, RenderError::badInput);
    EXPECT_TRUE (job.output.contains ("j.job:1: -o sub/aux/t.wav: 'aux' is a device's name on Windows"))
        << job.output;

    // A trailing backslash is a folder, as a trailing slash is.
    ASSERT_TRUE (dir.getFile().getChildFile ("newucs").createDirectory());
    EXPECT_EQ (run ("--length 0.2 -q --ucs-name -o newucs\\").exitCode, 0);
    EXPECT_EQ (filesUnder (dir.getFile().getChildFile ("newucs")).size(), 1);
}

TEST_F (OutputSafety, WorkIsBoundedBeforeItStarts)
{
    expectRefused ({
        { "--length 3600 --variations 10000 -q -o v.wav",
          "this renders 10000 hours of audio, more than the 1000 hours one command may" },
    });

    // An hour at the highest rate held whole, where the process may use less than it needs (not
    // under a sanitizer, whose shadow memory alone is more than such a limit allows).
#ifndef BLORBS_SANITIZED
    const auto held = shell ("ulimit -v 3000000; $R --rate 192000 --length 3600 --loudness -23 -q -o x.wav");
    EXPECT_EQ (held.exitCode, RenderError::badInput) << held.output;
    EXPECT_TRUE (
        held.output.contains ("needs 5.60 GB of memory here, more than the 3.07 GB this process may use"))
        << held.output;
    EXPECT_EQ (files(), juce::StringArray());
#endif

    // 4 bytes a sample and channel, the loop beside its stretch, the limiter's copy and envelopes.
    const auto options = RenderOptions::parse (split ("--loudness -23 --limit -o x.wav"));
    EXPECT_EQ (RenderBudget::memoryFor (options, 1000, 1000), 1000 * 8 + 1000 * 8 + 1000 * 20 + (64 << 20));
    const auto loop = RenderOptions::parse (split ("--loop 10 -o x.wav"));
    EXPECT_EQ (RenderBudget::memoryFor (loop, 3000, 1000), 3000 * 8 + 1000 * 8 + (64 << 20));
    EXPECT_EQ (RenderBudget::diskFor (RenderOptions::parse (split ("--format wav24 -o x.wav")), 1000),
               1000 * 6 + 65536);
}

TEST_F (OutputSafety, MessagesSayWhatIsWrong)
{
    expectRefused ({
        { "--length 1 --fade-out 3000 -q -o a.wav",
          "--fade-out: a fade of 3000 s is longer than the take (1.000 s)" },
        { "--length 3600.001 -q -o a.wav", "--length: 3600.001 seconds is outside 0 to 3600" },
        { "--rate 44100.5 -q -o a.wav", "--rate: '44100.5' is not a whole number" },
    });

    put ("j.job", "--length 0.2 -o a.wav\n");
    expectRefused ({ { "--job j.job -q --manifest nodir/m.csv", "--manifest: " } }, { "j.job" });

    // Only a render reads the date it would carry.
    const auto version = shell ("SOURCE_DATE_EPOCH=soon $R --version");
    EXPECT_EQ (version.exitCode, 0) << version.output;
    EXPECT_EQ (shell ("SOURCE_DATE_EPOCH=soon $R --length 0.2 -q -o a.wav").exitCode, RenderError::badInput);
}
