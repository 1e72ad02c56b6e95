#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// How one run of Ardour's headless Lua interpreter on a step script ended, and what it reported.
struct ArdourStepResult
{
    std::vector<juce::StringArray> reports; // each "blorbs<TAB>key<TAB>..." line, without "blorbs"
    juce::String output;                    // everything the process printed
    int exitStatus = -1;                    // the shell's: 124 after the timeout, 128 + n after signal n
    bool finished = false;                  // the script reached its end
    bool timedOut = false;
    juce::String failure;   // what the script said failed
    juce::String backtrace; // the crashing thread's, read from the core dump
    bool crashedInOurCode = false;
    int attempts = 0;

    bool crashed() const noexcept { return exitStatus > 128 && ! timedOut; }

    // The reports with this key, each without the key.
    std::vector<juce::StringArray> find (const juce::String& key) const;

    // How the step ended and its last lines, for a failing expectation.
    juce::String describe() const;
};

// One step of a session: a Lua script run in Ardour, in a work folder that also receives its
// core dump and its exports.
struct ArdourStep
{
    juce::String script;      // file name in tests/ardour/lua
    juce::String format;      // VST3, LV2 or ACE (Ardour's own synth)
    juce::File workFolder;    // the step's current folder; emptied before each attempt
    juce::File sessionFolder; // a new session is made here when the step makes one
    bool makesSession = true; // false: the step opens the session an earlier step saved
    juce::StringPairArray environment;
    int timeoutSeconds = 120;
};

// A scratch home in which Ardour finds the built plug-ins and their presets, the tests' note feeder
// and export format, and nothing installed on the machine; runs steps there under a timeout with
// core dumps on. A crash with no frame of ours on the crashing thread is Ardour's own: the step runs
// again, and the log says so (unless it came after the step's end, while Ardour closed).
class ArdourSession
{
public:
    // An Ardour's Lua interpreter and VST3 scanner, as Debian's ardour package installs them (the
    // newest major version installed), and that version.
    static bool isAvailable();
    static int majorVersion();

    // The major version of the Ardour this Debian release ships (7 on Debian 12, 8 on 13), which must
    // then be there; 0 on a system that is not known to ship one.
    static int expectedMajorVersion();

    explicit ArdourSession (const juce::File& scratchFolder);

    // False, with the scanner's output, when Ardour did not index the VST3.
    bool isScanned() const noexcept { return scanned; }
    const juce::String& getScanOutput() const noexcept { return scanOutput; }

    ArdourStepResult run (const ArdourStep& step, int attempts = 5) const;

    // True when a frame of the plug-in's binary (either format's) is on the backtrace.
    static bool isOurFrame (const juce::String& backtraceLine);

private:
    ArdourStepResult runOnce (const ArdourStep& step) const;
    juce::String readBacktrace (const juce::File& core) const;

    juce::File home;
    bool scanned = false;
    juce::String scanOutput;
};
