#include "RenderJob.h"

#include "InputFile.h"
#include "OutputFile.h"
#include "OutputPlan.h"
#include "TakeMath.h"
#include "parameters/FactoryPreset.h"
#include "parameters/Utf8Text.h"
#include "processor/BlorbsAudioProcessor.h"

#include <iostream>
#include <mutex>
#include <unistd.h>

namespace
{
constexpr int longestJobLine = 64 * 1024;
constexpr int longestJobFile = 16 * 1024 * 1024;
constexpr int mostTakes = 100000;

// A job line's words, quotes taken off; throws for an option a job may not hold.
juce::StringArray lineWords (const juce::String& line)
{
    const auto words = RenderOptions::splitWords (line);

    for (const auto& word : words)
        if (RenderOptions::belongsOnCommandLine (word))
            throw RenderError { word + " belongs on the command line, not in a job", RenderError::badInput };

    return words;
}

// The line holding byte `offset` of a job file, counted from 1.
int lineOf (const char* bytes, size_t offset) { return 1 + (int) std::count (bytes, bytes + offset, '\n'); }

juce::String clock (double seconds)
{
    const auto s = juce::roundToInt (seconds);
    return juce::String (s / 60) + ":" + juce::String (s % 60).paddedLeft ('0', 2);
}
} // namespace

juce::File RenderJob::takeFile (const RenderOptions& options, int take, juce::int64 seed)
{
    const auto* preset = FactoryBank::find (options.preset);
    const auto ucs = options.ucs();
    const auto fill = [&] (const juce::String& text)
    {
        return text.replace ("{preset}", preset != nullptr ? preset->slug() : juce::String ("blorbs"))
            .replace ("{seed}", juce::String (seed))
            .replace ("{n}", juce::String (take))
            .replace ("{catid}", ucs.catId)
            .replace ("{fxname}", ucs.fxName)
            .replace ("{creator}", ucs.creator)
            .replace ("{source}", ucs.source);
    };
    const auto& pattern = options.output;
    const auto name = pattern.getFileName();
    auto filled = fill (name);

    if (options.variations > 0 && ! name.contains ("{n}") && ! name.contains ("{seed}"))
    {
        const auto extension = options.extension();
        const auto stem = pattern.hasFileExtension (extension) ? pattern.getFileNameWithoutExtension() : name;
        filled = fill (stem) + "-" + juce::String (take) + "." + extension;
    }

    return pattern.getSiblingFile (filled);
}

RenderJob RenderJob::load (const juce::File& jobFile, const juce::File& outputFolder)
{
    const auto bytes = InputFile::read (jobFile, "--job", longestJobFile, "16 MiB, not a job file");

    auto job = fromBytes (bytes.getData(), bytes.getSize(), jobFile.getParentDirectory(),
                          jobFile.getFileName(), outputFolder);

    const auto jobKey = OutputPlan::foldedKey (jobFile);

    for (const auto& take : job.list)
        if (OutputPlan::foldedKey (take.target) == jobKey)
            throw RenderError { jobFile.getFileName() + ":" + juce::String (take.line)
                                    + ": -o: writes the job file itself",
                                RenderError::badInput };

    return job;
}

RenderJob RenderJob::fromBytes (const void* data, size_t size, const juce::File& folder,
                                const juce::String& where, const juce::File& outputFolder)
{
    auto* bytes = static_cast<const char*> (data);

    if (size > (size_t) longestJobFile)
        throw RenderError { where + ": longer than 16 MiB, not a job file", RenderError::badInput };

    // What several editors put at the start of a UTF-8 file.
    const auto bomSize = size >= 3 && memcmp (bytes, "\xef\xbb\xbf", 3) == 0 ? (size_t) 3 : (size_t) 0;

    // A framework string ends at a NUL, so one would silently end the job there.
    if (const auto* nul = static_cast<const char*> (memchr (bytes, 0, size)))
        throw RenderError { where + ":" + juce::String (lineOf (bytes, (size_t) (nul - bytes)))
                                + ": a NUL byte",
                            RenderError::badInput };

    const auto text = Utf8Text::toString (bytes + bomSize, size - bomSize);

    if (! text)
    {
        // Named by the first line that is not UTF-8.
        size_t start = bomSize;

        for (;;)
        {
            const auto* newline = static_cast<const char*> (memchr (bytes + start, '\n', size - start));
            const auto end = newline != nullptr ? (size_t) (newline - bytes) : size;

            if (! Utf8Text::isValid (bytes + start, end - start) || newline == nullptr)
                throw RenderError { where + ":" + juce::String (lineOf (bytes, start)) + ": not UTF-8 text",
                                    RenderError::badInput };

            start = end + 1;
        }
    }

    return parse (*text, folder, where, outputFolder);
}

RenderJob RenderJob::parse (const juce::String& text, const juce::File& folder, const juce::String& where,
                            const juce::File& outputFolder)
{
    juce::StringArray lines;
    lines.addLines (text.substring (0, longestJobFile));
    RenderJob job;
    job.folder = folder;
    const auto outputs = outputFolder == juce::File() ? folder : outputFolder;

    std::map<juce::String, std::pair<int, juce::String>> written;

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto lineNumber = i + 1;
        const auto line = lines[i].trim();

        try
        {
            if (line.isEmpty() || line.startsWithChar ('#'))
                continue;

            if (line.length() > longestJobLine)
                throw RenderError { "the line is longer than 64 KiB", RenderError::badInput };

            const auto words = lineWords (line);

            // Paths in the job are the job folder's, whatever directory it is run from.
            auto options =
                std::make_shared<RenderOptions> (RenderOptions::parse (words, job.folder, outputs));
            std::shared_ptr<const juce::MemoryBlock> state;

            if (options->stateFile)
                state = std::make_shared<const juce::MemoryBlock> (
                    RenderOptions::readStateFile (*options->stateFile));

            auto score = std::make_shared<const RenderScore> (RenderScore::fromOptions (*options));

            // A state that is not one fails here, before anything renders.
            const OfflineRenderer renderer (*options, *score, state.get());

            if (state != nullptr || options->fromFileState)
                renderer.createProcessor();

            const auto seconds = (double) renderer.takeSamples() / options->sampleRate;

            // Without --seed a line's takes still repeat: their seeds come from the line's text.
            const auto firstSeed = options->seed.value_or (line.hashCode64() & 0x7fffffffffffLL);

            for (int take = 1; take <= std::max (1, options->variations); ++take)
            {
                const auto seed = firstSeed + take - 1;
                const auto target = takeFile (*options, take, seed);
                const auto name = target.getRelativePathFrom (outputs);

                // Nothing a job names may write outside its folder: no "..", no absolute path, no
                // link that leads out.
                if (! OutputFile::isInside (target, outputs))
                    throw RenderError { "-o: " + name + " is outside " + outputs.getFullPathName(),
                                        RenderError::badInput };

                OutputFile::checkTarget (target);

                // As a case-blind disk would see it: Take.wav and take.wav are one file there.
                const auto key = OutputPlan::foldedKey (target);

                if (const auto other = written.find (key); other != written.end())
                    throw RenderError {
                        "writes " + name
                            + (other->second.second == name
                                   ? ", as line " + juce::String (other->second.first) + " does"
                                   : ", which is line " + juce::String (other->second.first) + "'s "
                                         + other->second.second + " on a case-blind disk"),
                        RenderError::badInput
                    };

                if ((int) job.list.size() >= mostTakes)
                    throw RenderError { "more than 100000 takes", RenderError::badInput };

                written[key] = { lineNumber, name };
                job.list.push_back ({ lineNumber, options, score, state, seed, target, name, seconds,
                                      renderer.renderedSamples(), renderer.takeSamples() });
            }
        }
        catch (const RenderError& e)
        {
            throw RenderError { where + ":" + juce::String (lineNumber) + ": " + e.message,
                                RenderError::badInput };
        }
    }

    if (job.list.empty())
        throw RenderError { where + ": no renders in the job", RenderError::badInput };

    return job;
}

OutputPlan RenderJob::plan (const juce::File& jobFile) const
{
    OutputPlan plan;
    plan.addInput (jobFile, "the job " + jobFile.getFileName());
    const auto where = jobFile.getFileName() + ":";

    for (const auto& take : list)
    {
        const auto line = where + juce::String (take.line) + ": ";

        if (take.options->midiFile)
            plan.addInput (*take.options->midiFile, line + "--midi " + take.options->midiFile->getFileName());

        if (take.options->stateFile)
            plan.addInput (*take.options->stateFile,
                           line + "--state " + take.options->stateFile->getFileName());

        if (take.options->fromFile)
            plan.addInput (*take.options->fromFile,
                           line + "--from-file " + take.options->fromFile->getFileName());

        plan.addOutput (take.target, line + "-o " + take.name, take.name);
    }

    return plan;
}

RenderJob RenderJob::shard (int k, int n) const
{
    RenderJob part;
    part.folder = folder;
    const auto total = (juce::int64) list.size();
    const auto first = total * (k - 1) / n, end = total * k / n;
    part.list.assign (list.begin() + first, list.begin() + end);
    return part;
}

double RenderJob::secondsOfAudio() const
{
    auto seconds = 0.0;

    for (const auto& take : list)
        seconds += take.seconds;

    return seconds;
}

std::vector<RenderJob::Outcome> RenderJob::render (int workers, bool quiet,
                                                   const std::atomic<bool>& cancelled) const
{
    std::vector<Outcome> outcomes (list.size());
    std::atomic<int> finished { 0 };
    std::atomic<juce::int64> millisecondsDone { 0 };
    std::mutex printing;
    const auto terminal = isatty (STDERR_FILENO) != 0;
    const auto total = secondsOfAudio();
    const auto started = juce::Time::getMillisecondCounterHiRes();

    // Folders first, each once; other shards may be making the same ones.
    for (size_t i = 0; i < list.size(); ++i)
    {
        try
        {
            OutputFile::createFolders (list[i].target.getParentDirectory());
        }
        catch (const RenderError& e)
        {
            outcomes[i].error = list[i].name + ": " + e.message;
            outcomes[i].exitCode = e.exitCode;
        }
    }

    {
        juce::ThreadPool pool (std::max (1, workers));

        for (size_t i = 0; i < list.size(); ++i)
        {
            pool.addJob (
                [&, i]
                {
                    const auto& take = list[i];
                    auto& outcome = outcomes[i];

                    // Once stopped, what has not started stays unstarted, quietly and at once.
                    if (cancelled)
                    {
                        outcome.exitCode = RenderError::interrupted;
                        ++finished;
                        return;
                    }

                    try
                    {
                        if (outcome.exitCode == 0)
                        {
                            const OfflineRenderer renderer (*take.options, *take.score, take.state.get());

                            OutputFile out (take.target);
                            outcome.report =
                                renderer.renderTake (take.seed, out.file(), take.target, cancelled, {});
                            out.commit();

                            outcome.done = true;
                            millisecondsDone += std::llround (outcome.report->seconds * 1000.0);
                        }
                    }
                    catch (const RenderError& e)
                    {
                        outcome.report.reset();
                        outcome.error = e.exitCode == RenderError::interrupted ? juce::String()
                                                                               : take.name + ": " + e.message;
                        outcome.exitCode = e.exitCode;
                    }
                    catch (const std::bad_alloc&)
                    {
                        outcome.report.reset();
                        outcome.error = take.name + ": not enough memory to render it";
                        outcome.exitCode = RenderError::cannotWrite;
                    }

                    if (outcome.exitCode == RenderError::interrupted)
                    {
                        ++finished;
                        return;
                    }

                    const auto count = ++finished;

                    if (! quiet && ! terminal)
                    {
                        const std::scoped_lock lock (printing);
                        std::cerr << count << "/" << list.size() << " " << take.name
                                  << (outcome.done ? "" : " failed") << std::endl;
                    }
                });
        }

        while (finished < (int) list.size())
        {
            juce::Thread::sleep (200);

            if (quiet || ! terminal)
                continue;

            // Files done, seconds of audio rendered, and the time left at the pace so far.
            const auto done = (double) millisecondsDone.load() * 0.001;
            const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - started) * 0.001;
            const auto left = done > 0.0 ? elapsed * (total - done) / done : 0.0;
            const auto width = 30, filled = juce::roundToInt (width * (total > 0.0 ? done / total : 0.0));
            const std::scoped_lock lock (printing);
            std::cerr << "\r[" << juce::String::repeatedString ("#", filled)
                      << juce::String::repeatedString (".", width - filled) << "] " << finished.load() << "/"
                      << list.size() << " files, " << juce::String (done, 1) << " s of audio, "
                      << clock (left) << " left " << std::flush;
        }
    }

    if (! quiet && terminal)
        std::cerr << std::endl;

    return outcomes;
}

juce::String RenderJob::manifest (const std::vector<Take>& takes, const std::vector<Outcome>& outcomes)
{
    const auto csv = [] (const juce::String& text)
    { return text.containsAnyOf (",\"\n") ? "\"" + text.replace ("\"", "\"\"") + "\"" : text; };
    const auto decibels = [] (double value)
    { return std::isfinite (value) ? juce::String (value, 2) : juce::String ("-inf"); };
    juce::String text ("file,preset,seed,seconds,loudness_lufs,true_peak_dbtp,centroid_hz,loudness_range_lu,"
                       "max_momentary_lufs,max_short_term_lufs,limited_db,catid,fxname,creator,source\n");

    for (size_t i = 0; i < takes.size(); ++i)
    {
        if (! outcomes[i].done)
            continue;

        const auto& r = *outcomes[i].report;
        const auto* preset = FactoryBank::find (takes[i].options->preset);
        text << csv (takes[i].name) << "," << csv (preset != nullptr ? preset->name : juce::String()) << ","
             << takes[i].seed << "," << juce::String (r.seconds, 3) << "," << juce::String (r.loudness, 2)
             << "," << juce::String (TakeMath::decibelsOf (std::max (r.truePeak, 1.0e-10)), 2) << ","
             << juce::roundToInt (r.analysis.centroidHz()) << "," << juce::String (r.loudnessRange, 2) << ","
             << decibels (r.maxMomentary) << "," << decibels (r.maxShortTerm) << ","
             << juce::String (r.limited ? r.limited->largestReductionDb : 0.0, 2);
        const auto ucs = takes[i].options->ucs();

        for (const auto& field : { ucs.catId, ucs.fxName, ucs.creator, ucs.source })
            text << "," << csv (field);

        text << "\n";
    }

    return text;
}
