#include "RenderOptions.h"

#include "parameters/FactoryPreset.h"
#include "parameters/ParameterTable.h"
#include "parameters/StateBlock.h"
#include "processor/BlorbsAudioProcessor.h"

#include <cmath>
#include <cstdlib>

namespace
{
[[noreturn]] void fail (const juce::String& message) { throw RenderError { message, RenderError::badInput }; }

double parseNumber (const juce::String& option, const juce::String& text)
{
    const auto utf8 = text.trim().toStdString();
    char* end = nullptr;
    const auto value = std::strtod (utf8.c_str(), &end);

    if (utf8.empty() || end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
        fail (option + ": '" + text + "' is not a number");

    return value;
}

juce::int64 parseInteger (const juce::String& option, const juce::String& text)
{
    const auto value = parseNumber (option, text);

    if (value != std::floor (value) || std::abs (value) > 9.0e15)
        fail (option + ": '" + text + "' is not a whole number");

    return (juce::int64) value;
}

juce::String validIds()
{
    juce::StringArray ids;

    for (const auto& entry : parameterTable)
        ids.add (entry.id);

    return ids.joinIntoString (", ");
}

std::pair<juce::String, float> parseSetting (const juce::String& text)
{
    if (! text.containsChar ('='))
        fail ("--set: expected ID=VALUE, got '" + text + "'");

    const auto id = text.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto* entry = findParameterSpec (id.toStdString());

    if (entry == nullptr)
        fail ("--set: unknown parameter '" + id + "' (valid: " + validIds() + ")");

    const auto typed = text.fromFirstOccurrenceOf ("=", false, false).trim();

    // The parameter holds a float: "0.002" is its minimum exactly when it rounds to the float bound.
    const auto value = (float) parseNumber ("--set " + id, typed);

    if (! entry->holds (value))
        fail ("--set " + id + ": " + typed + " is outside " + juce::String (entry->minimum) + " to "
              + juce::String (entry->maximum));

    return { id, value };
}

juce::File fileArgument (const juce::String& text)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}
} // namespace

RenderOptions RenderOptions::parse (const juce::StringArray& arguments)
{
    RenderOptions options;
    auto haveOutput = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& arg = arguments[i];
        const auto value = [&]() -> juce::String
        {
            if (i + 1 >= arguments.size())
                fail (arg + ": missing value");

            return arguments[++i];
        };

        if (arg == "-h" || arg == "--help")
        {
            options.help = true;
        }
        else if (arg == "--version")
        {
            options.version = true;
        }
        else if (arg == "--list")
        {
            options.list = true;
        }
        else if (arg == "--list-presets")
        {
            options.listPresets = true;
        }
        else if (arg == "--preset")
        {
            options.preset = value();

            if (FactoryBank::find (options.preset) == nullptr)
                fail ("--preset: no factory preset '" + options.preset + "' (try --list-presets)");
        }
        else if (arg == "--spectrogram")
        {
            options.spectrogramFile = fileArgument (value());

            if (! options.spectrogramFile->hasFileExtension ("png"))
                fail ("--spectrogram: " + options.spectrogramFile->getFileName() + " is not a .png file");
        }
        else if (arg == "-o" || arg == "--output")
        {
            options.output = fileArgument (value());
            haveOutput = true;
        }
        else if (arg == "--midi")
        {
            options.midiFile = fileArgument (value());
        }
        else if (arg == "--velocity")
        {
            options.velocity = (int) parseInteger (arg, value());

            if (options.velocity < 1 || options.velocity > 127)
                fail ("--velocity: " + juce::String (options.velocity) + " is outside 1 to 127");
        }
        else if (arg == "--hold" || arg == "--length")
        {
            const auto seconds = parseNumber (arg, value());

            if (seconds < 0.0 || seconds > RenderScore::maxSeconds)
                fail (arg + ": " + juce::String (seconds) + " seconds is outside 0 to 86400");

            if (arg == "--hold")
                options.holdSeconds = seconds;
            else
                options.lengthSeconds = seconds;
        }
        else if (arg == "--rate")
        {
            options.sampleRate = parseNumber (arg, value());

            if (options.sampleRate <= 0.0 || options.sampleRate > 1.0e6)
                fail ("--rate: " + juce::String (options.sampleRate) + " Hz is not a usable sample rate");
        }
        else if (arg == "--block")
        {
            const auto block = parseInteger (arg, value());

            if (block <= 0 || block > 1 << 20)
                fail ("--block: " + juce::String (block) + " is not a usable block size");

            options.blockSize = (int) block;
        }
        else if (arg == "--channels")
        {
            const auto channels = parseInteger (arg, value());

            if (channels != 1 && channels != 2)
                fail ("--channels: must be 1 or 2, not " + juce::String (channels));

            options.channels = (int) channels;
        }
        else if (arg == "--seed")
        {
            options.seed = parseInteger (arg, value());
        }
        else if (arg == "--variations")
        {
            const auto k = parseInteger (arg, value());

            if (k < 1 || k > 10000)
                fail ("--variations: " + juce::String (k) + " is outside 1 to 10000");

            options.variations = (int) k;
        }
        else if (arg == "--state")
        {
            options.stateFile = fileArgument (value());
        }
        else if (arg == "--set")
        {
            options.settings.push_back (parseSetting (value()));
        }
        else if (arg == "--save-state")
        {
            options.saveStateFile = fileArgument (value());
        }
        else if (arg == "-q" || arg == "--quiet")
        {
            options.quiet = true;
        }
        else
        {
            fail ("unknown option '" + arg + "' (try --help)");
        }
    }

    if (! options.help && ! options.version && ! options.list && ! options.listPresets && ! haveOutput)
        fail ("missing -o/--output FILE (try --help)");

    return options;
}

juce::String RenderOptions::helpText()
{
    return R"(usage: blorbs-render -o FILE [options]

Renders Blorbs offline, block by block through the plug-in's own processor, into a 32-bit float WAV.

  -o, --output FILE      the WAV to write (required); written beside itself and renamed when complete
  --midi FILE            a Standard MIDI File to play (all tracks merged, tempo map honoured)
  --velocity V           without --midi: velocity 1 to 127 of the single note 60 (default 100)
  --hold SECONDS         without --midi: when that note is released (default 2)
  --length SECONDS       total length (default: the last MIDI event, or the release, plus 3 s)
  --rate HZ              sample rate (default 48000)
  --block N              samples per processBlock call (default 512)
  --channels 1|2         mono or stereo output (default 2)
  --seed N               seed the voices: the same command gives the same file bit for bit
                         (without it every render differs, as in a host)
  --variations K         render K takes with seeds N, N+1, ... into FILE-1.wav ... FILE-K.wav
  --preset NAME          start from a factory preset (its name or file name; see --list-presets)
  --state FILE           load a saved state block (as the stand-alone's "Save current state..." writes)
  --set ID=VALUE         set a parameter's real value, after --state (repeatable)
  --save-state FILE      write the resulting state block: a preset made from the command line
  --spectrogram FILE     also draw the (first) take as a PNG: time across, 50 Hz to Nyquist up, dB as colour
  --list-presets         print the factory presets (name, file name, description) and render nothing
  --list                 print every parameter (ID, name, range, default) with its value after
                         --state and --set, and render nothing (no -o needed)
  -q, --quiet            no progress on stderr
  --version              print the version and stop
  -h, --help             this text

MIDI events land on sample round(t * rate), in the block that contains that sample.
Exit status: 0 done; 2 bad input (option, value, parameter, MIDI or state file); 1 output not writable.
Nothing is written unless everything succeeds. At the end each take's peak and RMS level, spectral
centroid, bubble events per second and range of starting pitches are printed.)";
}

juce::String RenderOptions::versionText()
{
    return juce::String ("blorbs-render ") + JucePlugin_VersionString;
}

RenderScore RenderScore::fromMidiFile (juce::InputStream& in, const juce::String& name, double sampleRate,
                                       std::optional<double> lengthSeconds)
{
    juce::MidiFile midi;

    if (! midi.readFrom (in, true))
        fail ("--midi: " + name + " is not a Standard MIDI File");

    midi.convertTimestampTicksToSeconds();
    RenderScore score;
    auto lastEventSeconds = 0.0;

    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        for (const auto* holder : *midi.getTrack (t))
        {
            const auto& message = holder->message;

            if (message.isMetaEvent() || message.isSysEx())
                continue;

            // A corrupt tempo map or tick count can put an event beyond any render.
            if (! (message.getTimeStamp() >= 0.0 && message.getTimeStamp() <= maxSeconds))
                fail ("--midi: " + name + " has an event beyond " + juce::String (maxSeconds) + " seconds");

            lastEventSeconds = std::max (lastEventSeconds, message.getTimeStamp());
            auto copy = message;
            copy.setTimeStamp ((double) std::llround (message.getTimeStamp() * sampleRate));
            score.events.addEvent (copy);
        }
    }

    score.events.sort();
    score.totalSamples = std::llround (lengthSeconds.value_or (lastEventSeconds + 3.0) * sampleRate);
    return score;
}

RenderScore RenderScore::fromOptions (const RenderOptions& options)
{
    if (options.midiFile)
    {
        juce::FileInputStream in (*options.midiFile);

        if (! in.openedOk())
            fail ("--midi: cannot read " + options.midiFile->getFullPathName());

        return fromMidiFile (in, options.midiFile->getFullPathName(), options.sampleRate,
                             options.lengthSeconds);
    }

    RenderScore score;
    const auto velocity = (juce::uint8) options.velocity;
    const auto release = (double) std::llround (options.holdSeconds * options.sampleRate);
    score.events.addEvent (juce::MidiMessage::noteOn (1, 60, velocity), 0.0);
    score.events.addEvent (juce::MidiMessage::noteOff (1, 60), release);
    score.totalSamples =
        std::llround (options.lengthSeconds.value_or (options.holdSeconds + 3.0) * options.sampleRate);
    return score;
}

void applyStateAndSettings (BlorbsAudioProcessor& processor, const RenderOptions& options,
                            const juce::MemoryBlock* stateBlock)
{
    if (const auto* preset = FactoryBank::find (options.preset))
        preset->applyTo (processor.parameters);

    if (stateBlock != nullptr
        && ! StateBlock::read (processor.parameters, stateBlock->getData(), (int) stateBlock->getSize()))
        fail ("--state: " + options.stateFile->getFullPathName() + " is not a Blorbs state file");

    for (const auto& [id, value] : options.settings)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}
