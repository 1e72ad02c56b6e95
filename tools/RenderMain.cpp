// blorbs-render: renders Blorbs offline into WAV files.
#ifdef _WIN32
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// After windows.h, which it needs.
#include <shellapi.h>
#endif

#include "OfflineRenderer.h"
#include "OutputFile.h"
#include "OutputPlan.h"
#include "RenderBudget.h"
#include "RenderJob.h"

#include "parameters/FactoryPreset.h"
#include "parameters/ParameterTable.h"
#include "parameters/StateBlock.h"
#include "parameters/Utf8Text.h"
#include "processor/BlorbsAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <iostream>
#include <unistd.h>

namespace
{
std::atomic<bool> cancelled { false };
std::atomic<int> caughtSignal { 0 };

extern "C" void stopRendering (int signal)
{
    caughtSignal = signal;
    cancelled = true;
}

// A stop asked for by SIGINT, SIGTERM or SIGHUP ends the run cleanly: its temporary files removed,
// what was finished kept. A closed output pipe is an error to write, not a death.
void catchSignals()
{
#ifdef _WIN32
    std::signal (SIGINT, stopRendering);
    std::signal (SIGTERM, stopRendering);
#else
    struct sigaction action
    {
    };
    action.sa_handler = stopRendering;
    sigemptyset (&action.sa_mask);

    for (const auto signal : { SIGINT, SIGTERM, SIGHUP })
        sigaction (signal, &action, nullptr);

    std::signal (SIGPIPE, SIG_IGN);
#endif
}

// Shows a percentage on stderr: in place on a terminal; in steps of 10 %, and only for takes of
// a minute or more, when stderr is a log.
class ProgressLine
{
public:
    ProgressLine (bool enabled, double seconds, juce::String prefixToUse)
        : shown (enabled && (terminal || seconds >= 60.0))
        , prefix (std::move (prefixToUse))
    {
    }

    ~ProgressLine()
    {
        if (shown && terminal && last >= 0)
            std::cerr << std::endl;
    }

    void operator() (double fraction)
    {
        const auto percent = (int) (fraction * 100.0);
        const auto step = terminal ? 1 : 10;

        if (! shown || percent / step == last / step)
            return;

        last = percent;

        if (terminal)
            std::cerr << "\r" << prefix << percent << "%" << std::flush;
        else
            std::cerr << prefix << percent << "%" << std::endl;
    }

private:
    bool terminal = isatty (STDERR_FILENO) != 0;
    bool shown;
    juce::String prefix;
    int last = -1;
};

void printParameters (BlorbsAudioProcessor& processor)
{
    const auto number = [] (float v)
    { return juce::String (v, 6).trimCharactersAtEnd ("0").trimCharactersAtEnd ("."); };
    std::cout << "index  id              name             minimum  maximum  default  value    unit\n";

    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        const auto& entry = parameterTable[i];
        const auto value = processor.parameters.getRawParameterValue (entry.id)->load();
        const auto line =
            juce::String ((int) i).paddedRight (' ', 7) + juce::String (entry.id).paddedRight (' ', 16)
            + juce::String (entry.name).paddedRight (' ', 17) + number (entry.minimum).paddedRight (' ', 9)
            + number (entry.maximum).paddedRight (' ', 9) + number (entry.defaultValue).paddedRight (' ', 9)
            + number (value).paddedRight (' ', 9) + juce::String (entry.unit).trim();
        std::cout << line.trimEnd() << "\n";
    }
}

void report (const juce::String& name, const TakeReport& take, const RenderOptions& options)
{
    std::cout << name << ": " << take.describe() << std::endl;

    const auto reached = take.measure == LoudnessMeter::Measure::integrated  ? take.loudness
                         : take.measure == LoudnessMeter::Measure::momentary ? take.maxMomentary
                                                                             : take.maxShortTerm;
    const auto measure = juce::String (take.measure == LoudnessMeter::Measure::integrated ? "" : " (")
                         + (take.measure == LoudnessMeter::Measure::integrated
                                ? ""
                                : juce::String (RenderOptions::measureName (take.measure)) + " max)");

    if (take.measureForShortTake)
        std::cerr << "blorbs-render: " << name << ": shorter than 3 s, so levelled by its maximum momentary "
                  << "loudness (--measure integrated to level it by the integrated)" << std::endl;

    if (take.ceilingReached)
        std::cerr << "blorbs-render: " << name << ": the true-peak ceiling of "
                  << juce::String (*options.truePeak, 1) << " dBTP held the take at "
                  << juce::String (reached, 1) << " LUFS" << measure
                  << (options.limit ? juce::String()
                                    : juce::String (" (--limit reaches the loudness under it)"))
                  << std::endl;
}

#ifdef _WIN32
// The command line as typed, in UTF-16: main's own arguments are in the ANSI code page, which holds
// few of the names a user's folders have. A lone surrogate is no text.
std::optional<juce::StringArray> windowsArguments()
{
    auto count = 0;
    auto** words = CommandLineToArgvW (GetCommandLineW(), &count);

    if (words == nullptr)
        return {};

    juce::StringArray arguments;
    auto text = true;

    for (int i = 1; i < count; ++i)
    {
        for (const auto* c = words[i]; *c != 0; ++c)
        {
            const auto high = *c >= 0xd800 && *c < 0xdc00;
            const auto low = *c >= 0xdc00 && *c < 0xe000;

            if (low || (high && ! (c[1] >= 0xdc00 && c[1] < 0xe000)))
                text = false;
            else if (high)
                ++c;
        }

        arguments.add (juce::String (
            juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (words[i]))));
    }

    LocalFree (words);
    return text ? std::optional<juce::StringArray> (arguments) : std::nullopt;
}
#endif

int interruptedStatus() { return 128 + caughtSignal.load(); }

int runJob (const RenderOptions& options)
{
    const auto outputs = options.outputFolder.value_or (options.jobFile->getParentDirectory());
    const auto job =
        RenderJob::load (*options.jobFile, outputs).shard (options.shardIndex, options.shardCount);
    const auto stem = options.jobFile->getFileNameWithoutExtension();
    const auto shardName = juce::String (options.shardIndex) + "-of-" + juce::String (options.shardCount);
    const auto manifestFile =
        options.manifestFile
            ? options.manifestFile->getSiblingFile (
                options.manifestFile->getFileName().replace ("{shard}", shardName))
            : outputs.getChildFile (options.shardCount == 1 ? stem + ".manifest.csv"
                                                            : stem + ".manifest-" + shardName + ".csv");

    if (options.manifestFile && ! manifestFile.getParentDirectory().isDirectory())
        throw RenderError { "--manifest: " + manifestFile.getParentDirectory().getFullPathName()
                                + " is not a folder",
                            RenderError::badInput };

    auto plan = job.plan (*options.jobFile);
    plan.addOutput (manifestFile, "the manifest " + manifestFile.getFileName());
    plan.check();

    const auto workers = options.workers > 0 ? options.workers : juce::SystemStats::getNumCpus();
    RenderBudget budget;

    for (const auto& take : job.takes())
        budget.add (*take.options, take.renderedSamples, take.takeSamples, take.target);

    budget.check (std::min (workers, (int) job.takes().size()));

    const auto outcomes = job.render (workers, options.quiet, cancelled);
    auto exitCode = 0;
    auto finished = 0;

    for (size_t i = 0; i < outcomes.size(); ++i)
    {
        if (outcomes[i].done)
        {
            ++finished;
            report (job.takes()[i].name, *outcomes[i].report, *job.takes()[i].options);
        }
        else if (outcomes[i].exitCode != RenderError::interrupted)
        {
            std::cerr << "blorbs-render: " << outcomes[i].error << std::endl;
            exitCode = exitCode != 0 ? exitCode : outcomes[i].exitCode;
        }
    }

    // What is there, and only that: the earlier manifest stays until this one is whole.
    OutputFile::createFolders (manifestFile.getParentDirectory());
    OutputFile manifest (manifestFile);
    const auto text = RenderJob::manifest (job.takes(), outcomes).toStdString();
    manifest.write (text.data(), text.size());
    manifest.commit();

    if (cancelled)
    {
        std::cerr << "blorbs-render: interrupted: " << finished << " of " << outcomes.size()
                  << " takes finished, listed in " << manifestFile.getFullPathName() << std::endl;
        return interruptedStatus();
    }

    return exitCode;
}

int run (const juce::StringArray& arguments)
{
    const auto options = RenderOptions::parse (arguments);

    if (options.help || options.version)
    {
        std::cout << (options.help ? RenderOptions::helpText() : RenderOptions::versionText()) << std::endl;
        return 0;
    }

    if (options.cleanFolder)
    {
        const auto removed = OutputFile::removeLeftovers (*options.cleanFolder);
        std::cout << "removed " << removed << " unfinished file" << (removed == 1 ? "" : "s") << " under "
                  << options.cleanFolder->getFullPathName() << std::endl;
        return 0;
    }

    if (options.jobFile)
        return runJob (options);

    if (options.listPresets)
    {
        for (const auto& preset : FactoryBank::presets())
            std::cout << preset.name << " (" << preset.slug() << "): " << preset.description << "\n";

        return 0;
    }

    // Everything is read and checked before the first byte is written.
    const auto score = options.list ? RenderScore {} : RenderScore::fromOptions (options);
    std::optional<juce::MemoryBlock> state;

    if (options.stateFile)
        state = RenderOptions::readStateFile (*options.stateFile);

    const OfflineRenderer renderer (options, score, state ? &*state : nullptr);
    const auto preset = renderer.createProcessor();

    if (options.list)
    {
        printParameters (*preset);
        return 0;
    }

    const auto takes = std::max (1, options.variations);
    // A drawn seed is one that --seed takes back, however many variations follow it.
    const auto firstSeed = options.seed.value_or (juce::Random().nextInt64() & 0x7fffffffffffLL);

    std::vector<juce::File> targets;
    OutputPlan plan;

    if (options.midiFile)
        plan.addInput (*options.midiFile, "--midi " + options.midiFile->getFileName());

    if (options.stateFile)
        plan.addInput (*options.stateFile, "--state " + options.stateFile->getFileName());

    if (options.fromFile)
        plan.addInput (*options.fromFile, "--from-file " + options.fromFile->getFileName());

    RenderBudget budget;

    for (int take = 1; take <= takes; ++take)
    {
        targets.push_back (RenderJob::takeFile (options, take, firstSeed + take - 1));
        plan.addOutput (targets.back(),
                        (options.variations > 0 ? "take " + juce::String (take) + " " : juce::String ("-o "))
                            + targets.back().getFileName());
        budget.add (options, renderer.renderedSamples(), renderer.takeSamples(), targets.back());
    }

    if (options.spectrogramFile)
        plan.addOutput (*options.spectrogramFile, "--spectrogram " + options.spectrogramFile->getFileName());

    if (options.saveStateFile)
        plan.addOutput (*options.saveStateFile, "--save-state " + options.saveStateFile->getFileName());

    // Two outputs that would be one file, an output over an input, anything but a file in an
    // output's place: refused before the first take renders.
    plan.check();
    budget.check (1);

    std::vector<std::unique_ptr<OutputFile>> temps;
    std::vector<TakeReport> reports;

    for (int take = 1; take <= takes; ++take)
    {
        const auto seed = firstSeed + take - 1;
        const auto& target = targets[(size_t) take - 1];
        temps.push_back (std::make_unique<OutputFile> (target));
        const auto seconds = (double) renderer.takeSamples() / options.sampleRate;
        ProgressLine progress (! options.quiet, seconds, target.getFileName() + ": ");
        reports.push_back (renderer.renderTake (seed, temps.back()->file(), target, cancelled,
                                                std::ref (progress),
                                                take == 1 && options.spectrogramFile.has_value()));
    }

    if (options.spectrogramFile)
    {
        juce::MemoryOutputStream png;

        if (! juce::PNGImageFormat().writeImageToStream (reports.front().analysis.drawSpectrogram(), png))
            throw RenderError { "cannot write " + options.spectrogramFile->getFullPathName(),
                                RenderError::cannotWrite };

        temps.push_back (std::make_unique<OutputFile> (*options.spectrogramFile));
        temps.back()->write (png.getData(), png.getDataSize());
    }

    if (options.saveStateFile)
    {
        juce::MemoryBlock block;
        preset->getStateInformation (block);
        temps.push_back (std::make_unique<OutputFile> (*options.saveStateFile));
        temps.back()->write (block.getData(), block.getSize());
    }

    for (const auto& temp : temps)
        temp->commit();

    for (size_t i = 0; i < reports.size(); ++i)
        report (temps[i]->target().getFileName(), reports[i], options);

    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    catchSignals();

    juce::ScopedJuceInitialiser_GUI juce;
#ifdef _WIN32
    juce::ignoreUnused (argc, argv);
    const auto checked = windowsArguments();
#else
    const auto checked = Utf8Text::arguments (argc, argv);
#endif

    if (! checked)
    {
        std::cerr << "blorbs-render: an argument is not UTF-8 text" << std::endl;
        return RenderError::badInput;
    }

    try
    {
        // As the shell passed them: nothing trimmed, unquoted or dropped.
        return run (*checked);
    }
    catch (const RenderError& error)
    {
        std::cerr << "blorbs-render: " << error.message << std::endl;
        return error.exitCode == RenderError::interrupted ? interruptedStatus() : error.exitCode;
    }
    catch (const std::bad_alloc&)
    {
        std::cerr << "blorbs-render: not enough memory for this render" << std::endl;
        return RenderError::cannotWrite;
    }
}
