/*
 * Runs Lua scripts inside an installed Ardour, each attempt in a process of its own, and turns the
 * printed lines and exit status into a result. The constructor prepares a scratch home that links
 * to the built plug-ins and presets, and has the scanner fill the plug-in cache there; every step
 * then runs against that home. run decides whether a crash is worth another attempt, while runOnce
 * launches the script, parses its output and reads a core dump if there is one. Which Ardour is
 * used is settled once, when the constants below are initialised.
 */
#include "ArdourSession.h"

#include <algorithm>
#include <iostream>

namespace
{
const juce::File testFolder { BLORBS_ARDOUR_TEST_DIR };

// Debian names Ardour's programs and folders by its major version: ardour8-lua, /usr/lib/ardour8.
// The newest one installed is the one tested.
int findInstalledMajor()
{
    // Counts down so that the highest version wins, and takes one only if both its Lua program and
    // its VST3 scanner are there. A version above 12 is not looked for.
    for (int major = 12; major >= 6; --major)
        if (juce::File ("/usr/bin/ardour" + juce::String (major) + "-lua").existsAsFile()
            && juce::File ("/usr/lib/ardour" + juce::String (major) + "/ardour-vst3-scanner").existsAsFile())
            return major;

    return 0;
}

// These constants are initialised from top to bottom and build on each other, so their order
// matters. With no Ardour found the name becomes ardour0 and the paths lead nowhere; isAvailable
// tells that case apart.
const int installedMajor = findInstalledMajor();
const juce::String ardourName = "ardour" + juce::String (installedMajor);
const juce::File ardourLua { "/usr/bin/" + ardourName + "-lua" };
const juce::File ardourLibraries { "/usr/lib/" + ardourName };
const juce::File ardourInterpreter = ardourLibraries.getChildFile ("luasession"); // what ardourN-lua starts
const juce::File vst3Scanner = ardourLibraries.getChildFile ("ardour-vst3-scanner");

// The Ardour a Debian release ships as its package ardour; 0 where the release is not known.
int releaseMajor()
{
    juce::StringPairArray release;
    juce::StringArray lines;
    lines.addLines (juce::File ("/etc/os-release").loadFileAsString());

    // Splits each KEY=value line and strips quotes. A missing file or key reads as empty text,
    // which ends in 0 below.
    for (const auto& line : lines)
        release.set (line.upToFirstOccurrenceOf ("=", false, false),
                     line.fromFirstOccurrenceOf ("=", false, false).unquoted());

    if (release["ID"] != "debian")
        return 0;

    if (release["VERSION_CODENAME"] == "bookworm")
        return 7;

    return release["VERSION_CODENAME"] == "trixie" ? 8 : 0;
}

juce::String runCommand (const juce::StringArray& command)
{
    juce::ChildProcess process;

    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return "could not start " + command[0];

    // Reads until the command closes its output, and only then waits. Waiting first could hang on
    // a command that fills its pipe. The 60 s therefore do not limit the run itself; a step is
    // limited by the timeout in its shell line.
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return output;
}

void link (const juce::File& target, const juce::File& link)
{
    link.getParentDirectory().createDirectory();
    target.createSymbolicLink (link, true);
}
} // namespace

// Returns the matching reports without their key. A line with the fields fail and "no sound" gives
// one entry holding "no sound". A bare done gives one empty entry, which still counts as found.
std::vector<juce::StringArray> ArdourStepResult::find (const juce::String& key) const
{
    std::vector<juce::StringArray> found;

    for (const auto& report : reports)
        if (report[0] == key)
        {
            auto rest = report;
            rest.remove (0);
            found.push_back (rest);
        }

    return found;
}

juce::String ArdourStepResult::describe() const
{
    juce::String text;

    if (attempts > 1)
        text << "attempt " << attempts << ": ";

    // The timeout is tested first, because a step killed for it can end with 137, which has the
    // same 128 + signal form as a crash. For a real crash, 139 is shown as signal 11.
    if (timedOut)
        text << "the step did not end before its timeout; ";
    else if (crashed())
        text << "Ardour died of signal " << (exitStatus - 128) << (crashedInOurCode ? ", in our code" : "")
             << "; ";
    else if (! finished)
        text << "the script stopped before its end (exit status " << exitStatus << "); ";

    if (failure.isNotEmpty())
        text << "failed: " << failure << "; ";

    if (backtrace.isNotEmpty())
        text << "backtrace:\n" << backtrace << "\n";

    juce::StringArray lines;
    lines.addLines (output);
    // Keeps the last 15 lines: of 40, the first 25 go. With fewer than 15 the count is negative
    // and nothing is removed.
    lines.removeRange (0, lines.size() - 15);
    return text + "last lines:\n" + lines.joinIntoString ("\n");
}

bool ArdourSession::isAvailable() { return installedMajor != 0; }

int ArdourSession::majorVersion() { return installedMajor; }

int ArdourSession::expectedMajorVersion()
{
    static const int expected = releaseMajor();
    return expected;
}

ArdourSession::ArdourSession (const juce::File& scratchFolder)
    : home (scratchFolder.getChildFile ("home"))
{
    // Clears caches and settings of an earlier session. The deletion does not follow symbolic
    // links, so the build's bundles and presets behind them stay.
    home.deleteRecursively();
    home.createDirectory();

    // Only what this build made: the bundles and presets, under the scratch home's own folders.
    // The VST3 bundle is two folders up from its binary, Blorbs.vst3/Contents/<arch>/Blorbs.so.
    const auto vst3Bundle =
        juce::File (BLORBS_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
    const juce::File lv2Bundle { BLORBS_LV2_BUNDLE }, presets { BLORBS_PRESET_DIR };
    link (vst3Bundle, home.getChildFile (".vst3/Blorbs.vst3"));
    link (lv2Bundle, home.getChildFile (".lv2/Blorbs.lv2"));
    link (presets.getChildFile ("lv2/Blorbs-presets.lv2"), home.getChildFile (".lv2/Blorbs-presets.lv2"));
    link (presets.getChildFile ("vst3/vivozuzarodo/Blorbs"),
          home.getChildFile (".vst3/presets/vivozuzarodo/Blorbs"));

    // This must match the XDG_CONFIG_HOME that runOnce passes, or Ardour would not find the
    // scripts and export formats copied here.
    const auto config = home.getChildFile (".config/" + ardourName);
    config.getChildFile ("scripts").createDirectory();
    config.getChildFile ("export").createDirectory();
    testFolder.getChildFile ("lua/note-feeder.lua")
        .copyFileTo (config.getChildFile ("scripts/blorbs_note_feeder.lua"));
    testFolder.getChildFile ("blorbs-test.format")
        .copyFileTo (config.getChildFile ("export/blorbs-test.format"));
    testFolder.getChildFile ("blorbs-test.preset")
        .copyFileTo (config.getChildFile ("export/blorbs-test.preset"));

    // Headless Ardour reads only its plug-in cache, which the scanner writes.
    scanOutput = runCommand (
        { "env", "HOME=" + home.getFullPathName(), "XDG_CACHE_HOME=" + home.getFullPathName() + "/.cache",
          "LD_LIBRARY_PATH=" + ardourLibraries.getFullPathName(), vst3Scanner.getFullPathName(), "-f",
          home.getChildFile (".vst3/Blorbs.vst3").getFullPathName() });
    // Rests on the scanner's own wording, not its exit status.
    scanned = scanOutput.contains ("Found Plugin: Blorbs");
}

// Frame lines in a gdb backtrace start with #, which leaves out the line naming the signal.
bool ArdourSession::isOurFrame (const juce::String& backtraceLine)
{
    return backtraceLine.startsWith ("#") && backtraceLine.contains ("Blorbs.so");
}

// Returns at once when a step did not crash or crashed in Blorbs, so a fault of the plug-in is
// never hidden by a retry. Other crashes are tried again up to the given number, and the last
// result is returned. With three attempts, two such crashes and then a clean end give a result
// whose attempts is 3.
ArdourStepResult ArdourSession::run (const ArdourStep& step, int attempts) const
{
    ArdourStepResult result;

    for (int attempt = 1; attempt <= attempts; ++attempt)
    {
        result = runOnce (step);
        result.attempts = attempt;

        if (! result.crashed() || result.crashedInOurCode)
            return result;

        // Everything the step does is done and reported by then; only the teardown is lost.
        if (result.finished)
        {
            std::cout << "[ardour] " << step.script << " (" << step.format
                      << "): the step ended, then Ardour died "
                      << "of signal " << (result.exitStatus - 128) << " in its own code\n"
                      << result.backtrace << std::endl;
            return result;
        }

        std::cout << "[ardour] " << step.script << " (" << step.format << "): Ardour died of signal "
                  << (result.exitStatus - 128) << " with no frame of Blorbs seen on the crashing thread"
                  << (attempt < attempts ? "; running the step again" : "") << "\n"
                  << result.backtrace << std::endl;
    }

    return result;
}

ArdourStepResult ArdourSession::runOnce (const ArdourStep& step) const
{
    // Emptied for each attempt, so a core dump found later belongs to this one.
    step.workFolder.deleteRecursively();
    step.workFolder.createDirectory();

    // Other steps keep the folder, and so can open a session that an earlier step left.
    if (step.makesSession)
        step.sessionFolder.deleteRecursively();

    const auto homePath = home.getFullPathName();
    juce::StringArray command {
        "env", "HOME=" + homePath, "XDG_CONFIG_HOME=" + homePath + "/.config",
        "XDG_CACHE_HOME=" + homePath + "/.cache", "XDG_DATA_HOME=" + homePath + "/.local/share",
        // Ardour's own synth lives with the system's plug-ins; ours never do here.
        "LV2_PATH=" + homePath + "/.lv2" + (step.format == "ACE" ? ":/usr/lib/lv2" : ""),
        "BLORBS_LUA_DIR=" + testFolder.getChildFile ("lua").getFullPathName(), "BLORBS_FORMAT=" + step.format,
        "BLORBS_SESSION_DIR=" + step.sessionFolder.getFullPathName(),
        "BLORBS_SESSION_NAME=" + step.sessionFolder.getFileName(),
        "BLORBS_EXPORT_DIR=" + step.workFolder.getChildFile ("exports").getFullPathName(),
        "BLORBS_EXPORT_PRESET=6c1b8f0e-2f7a-4c55-9a1e-b10b5b10b5a1"
    };

    // These come after the fixed variables, so a step can override one of the same name, and
    // before bash, since env takes the first word without an equals sign as the command.
    for (const auto& key : step.environment.getAllKeys())
        command.add (key + "=" + step.environment[key]);

    // The shell keeps the interpreter's status (timeout's 124, or 128 + signal) and lets it dump core
    // in the work folder; stdbuf keeps every line printed before a crash.
    command.addArray (
        { "bash", "-c",
          "ulimit -c unlimited 2>/dev/null; cd \"$1\" || exit 99; "
          "timeout -k 5 \"$2\" stdbuf -oL -eL \"$3\" \"$4\" 2>&1; echo \"blorbs-exit-status $?\"",
          "bash", step.workFolder.getFullPathName(), juce::String (step.timeoutSeconds),
          ardourLua.getFullPathName(), testFolder.getChildFile ("lua/" + step.script).getFullPathName() });

    ArdourStepResult result;
    result.output = runCommand (command);

    juce::StringArray lines;
    lines.addLines (result.output);

    for (const auto& line : lines)
    {
        if (line.startsWith ("blorbs-exit-status "))
            result.exitStatus = line.fromFirstOccurrenceOf (" ", false, false).getIntValue();
        else if (line.startsWith ("blorbs\t"))
            result.reports.push_back (juce::StringArray::fromTokens (line.substring (7), "\t", {}));
    }

    result.finished = ! result.find ("done").empty();
    // timeout gives 124 when its first signal ends the step, and 137 (128 + 9) when the step had
    // to be killed 5 s later.
    result.timedOut = result.exitStatus == 124 || result.exitStatus == 137;

    // Only the first failure is kept; later ones may just follow from it.
    if (const auto failures = result.find ("fail"); ! failures.empty())
        result.failure = failures.front()[0];

    if (result.crashed())
    {
        // The pattern matches both core and names such as core.1234. If there are several, the
        // last one read supplies the backtrace.
        for (const auto& file : step.workFolder.findChildFiles (juce::File::findFiles, false, "core*"))
        {
            result.backtrace = readBacktrace (file);
            file.deleteFile(); // a few hundred megabytes
        }

        juce::StringArray frames;
        frames.addLines (result.backtrace);
        result.crashedInOurCode = std::any_of (frames.begin(), frames.end(), isOurFrame);

        // No core to read (the machine's core pattern sends them elsewhere): the step runs again like
        // after one of Ardour's own, and fails if it keeps crashing.
        if (result.backtrace.isEmpty())
            result.backtrace = "(no core dump in the work folder: the crashing frames are not known)";
    }

    return result;
}

// Gives gdb the interpreter binary the core came from, with Ardour's library folder on the search
// path so that frames can be resolved. Only the 40 innermost frames are listed, so a Blorbs frame
// further out goes unnoticed. The result is empty when gdb prints no matching line, which runOnce
// treats like a missing core.
juce::String ArdourSession::readBacktrace (const juce::File& core) const
{
    const auto output = runCommand ({ "env", "LD_LIBRARY_PATH=" + ardourLibraries.getFullPathName(), "gdb",
                                      "-q", "-nx", "-batch", "-ex", "bt 40",
                                      ardourInterpreter.getFullPathName(), core.getFullPathName() });
    juce::StringArray lines, frames;
    lines.addLines (output);

    for (const auto& line : lines)
        if (line.startsWith ("#") || line.startsWith ("Program terminated"))
            frames.add (line);

    return frames.joinIntoString ("\n");
}
