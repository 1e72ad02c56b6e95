#include "RenderOptions.h"

#include "TakeText.h"

#include "DeliveryTarget.h"
#include "InputFile.h"
#include "RenderScore.h"
#include "TakeProvenance.h"
#include "UcsCatalogue.h"
#include "parameters/FactoryPreset.h"
#include "parameters/ParameterTable.h"
#include "parameters/StateBlock.h"
#include "parameters/StoredNumber.h"
#include "parameters/Utf8Check.h"
#include "processor/BlorbsAudioProcessor.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace
{
[[noreturn]] void fail (const juce::String& message) { throw RenderError { message, RenderError::badInput }; }

// Digits with at most one dot and a leading minus: no sign of plus, exponent, hex, space or word
// ("1e3", "0x10", "+5", " 0.2", "inf" are not numbers here).
bool isDecimal (const juce::String& text)
{
    auto digits = 0, dots = 0;

    for (int i = 0; i < text.length(); ++i)
    {
        const auto c = text[i];

        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' && dots == 0)
            ++dots;
        else if (! (c == '-' && i == 0))
            return false;
    }

    return digits > 0;
}

double parseNumber (const juce::String& option, const juce::String& text)
{
    if (! isDecimal (text))
        fail (option + ": '" + text + "' is not a number");

    // The same double on every system, whatever its C library makes of decimals.
    const auto value = StoredNumber::typed (text.toStdString());

    if (! value)
        fail (option + ": '" + text + "' is not a number");

    return *value;
}

juce::int64 parseInteger (const juce::String& option, const juce::String& text)
{
    const auto value = parseNumber (option, text);

    if (text.containsChar ('.') || value != std::floor (value) || std::abs (value) > 9.0e15)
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

    const auto id = text.upToFirstOccurrenceOf ("=", false, false);
    const auto* entry = findParameterEntry (id.toStdString());

    if (entry == nullptr)
        fail ("--set: unknown parameter '" + id + "' (valid: " + validIds() + ")");

    const auto typed = text.fromFirstOccurrenceOf ("=", false, false);

    // The parameter holds a float: "0.002" is its minimum exactly when it rounds to the float bound.
    const auto value = (float) parseNumber ("--set " + id, typed);

    if (! entry->holds (value))
        fail ("--set " + id + ": " + typed + " is outside " + juce::String (entry->minimum) + " to "
              + juce::String (entry->maximum));

    return { id, value };
}

double parseSeconds (const juce::String& option, const juce::String& text)
{
    const auto seconds = parseNumber (option, text);

    if (seconds < 0.0 || seconds > RenderScore::maxSeconds)
        fail (option + ": " + text + " seconds is outside 0 to " + juce::String (RenderScore::maxSeconds));

    return seconds;
}

double parseInRange (const juce::String& option, const juce::String& text, double low, double high,
                     const char* unit)
{
    const auto value = parseNumber (option, text);

    if (value < low || value > high)
        fail (option + ": " + text + " " + unit + " is outside " + juce::String (low) + " to "
              + juce::String (high));

    return value;
}

// A UCS name field: it becomes part of a file name, so no separator and nothing a path would read.
juce::String ucsField (const juce::String& option, const juce::String& value)
{
    if (value.isEmpty() || value.length() > 64)
        fail (option + ": '" + value + "' must be 1 to 64 characters");

    for (const auto c : value)
        if (c == '_' || c < 0x20 || c == 0x7f || juce::String ("/\\:*?\"<>|").containsChar (c))
            fail (option + ": '" + value + "' may not hold '_' (the name's separator), '/' or "
                  + "other characters a file name cannot");

    return value;
}

struct ParseState
{
    juce::File folder;       // what relative paths are relative to
    juce::File outputFolder; // and -o's

    bool haveOutput = false, haveLength = false, haveHold = false;
    bool outputIsFolder = false; // -o ends in a slash or a backslash
    int fromFileDepth = 0;
    bool folderIsText = true; // the working folder's name is UTF-8, or paths are a job's
};

// The help text's sections, in its order.
enum class Section
{
    take,
    assets,
    library,
    jobs,
    modes
};

// Where an option may stand besides the command line.
namespace Use
{
constexpr int commandLineOnly = 0;
constexpr int recorded = 1; // a take's provenance holds it: it shapes the take's sound or file
constexpr int inJobs = 2;   // a job's line may hold it
} // namespace Use

// One option of the command line, every fact of it: its names, what value it takes (none for a
// switch), its section and lines in the help text, where else it may stand, and what it sets.
struct OptionEntry
{
    const char* names;
    const char* value;
    Section section;
    int uses;
    const char* help; // lines separated by '\n'
    void (*apply) (RenderOptions&, ParseState&, const juce::String& name, const juce::String& value);
};

void parseInto (RenderOptions& options, ParseState& state, const juce::StringArray& arguments);

// A folder whose name is not UTF-8 has no faithful name in the framework's text.
bool workingFolderIsText()
{
#ifdef _WIN32
    return true;
#else
    std::vector<char> path (4096);

    while (getcwd (path.data(), path.size()) == nullptr)
    {
        if (errno != ERANGE || path.size() > (1u << 20))
            return true; // the framework reports its own failure to find it
        path.resize (path.size() * 2);
    }

    return Utf8Check::isValid (path.data(), strlen (path.data()));
#endif
}

juce::File childOf (const ParseState& state, const juce::File& folder, const juce::String& text)
{
    if (! state.folderIsText && ! juce::File::isAbsolutePath (text))
        fail ("'" + text
              + "': the current folder's name is not UTF-8 text, so a path in it cannot be told "
                "faithfully (give the whole path, or run from another folder)");

    return folder.getChildFile (text);
}

juce::File fileArgument (const ParseState& state, const juce::String& text)
{
    return childOf (state, state.folder, text);
}

const OptionEntry optionTable[] = {
    { "-o|--output", "FILE", Section::take, Use::inJobs,
      "the file to write (required); written beside itself and renamed when complete",
      [] (RenderOptions& o, ParseState& s, const juce::String&, const juce::String& v)
      {
          // A trailing backslash or slash names a folder on every system.
          s.outputIsFolder = v.endsWithChar ('/') || v.endsWithChar ('\\');
          o.output = childOf (s, s.outputFolder, s.outputIsFolder ? v.trimCharactersAtEnd ("/\\") + "/" : v);
          s.haveOutput = true;
      } },
    { "--midi", "FILE", Section::take, Use::inJobs,
      "a Standard MIDI File to play (all tracks merged, tempo map honoured)",
      [] (RenderOptions& o, ParseState& s, const juce::String&, const juce::String& v)
      { o.midiFile = fileArgument (s, v); } },
    { "--velocity", "V", Section::take, Use::recorded | Use::inJobs,
      "without --midi: velocity 1 to 127 of the single note 60 (default 100)",
      [] (RenderOptions& o, ParseState&, const juce::String& name, const juce::String& v)
      {
          o.velocity = (int) parseInteger (name, v);

          if (o.velocity < 1 || o.velocity > 127)
              fail ("--velocity: " + juce::String (o.velocity) + " is outside 1 to 127");
      } },
    { "--hold", "SECONDS", Section::take, Use::recorded | Use::inJobs,
      "without --midi: when that note is released (default 2)",
      [] (RenderOptions& o, ParseState& s, const juce::String& name, const juce::String& v)
      {
          o.holdSeconds = parseSeconds (name, v);
          s.haveHold = true;
      } },
    { "--length", "SECONDS", Section::take, Use::recorded | Use::inJobs,
      "total length (default: the last MIDI event, or the release, plus 3 s)",
      [] (RenderOptions& o, ParseState& s, const juce::String& name, const juce::String& v)
      {
          o.lengthSeconds = parseSeconds (name, v);
          s.haveLength = true;
      } },
    { "--rate", "HZ", Section::take, Use::recorded | Use::inJobs,
      "sample rate, 8000 to 192000 (default 48000)",
      [] (RenderOptions& o, ParseState&, const juce::String& name, const juce::String& v)
      {
          o.sampleRate = (double) parseInteger (name, v);

          if (o.sampleRate < RenderOptions::lowestRate || o.sampleRate > RenderOptions::highestRate)
              fail ("--rate: " + v + " Hz is outside 8000 to 192000");
      } },
    { "--block", "N", Section::take, Use::recorded | Use::inJobs,
      "samples per processBlock call, 1 to 65536 (default 512)",
      [] (RenderOptions& o, ParseState&, const juce::String& name, const juce::String& v)
      {
          const auto block = parseInteger (name, v);

          if (block < 1 || block > RenderOptions::largestBlock)
              fail ("--block: " + juce::String (block) + " is outside 1 to 65536");

          o.blockSize = (int) block;
      } },
    { "--channels", "1|2", Section::take, Use::recorded | Use::inJobs, "mono or stereo output (default 2)",
      [] (RenderOptions& o, ParseState&, const juce::String& name, const juce::String& v)
      {
          const auto channels = parseInteger (name, v);

          if (channels != 1 && channels != 2)
              fail ("--channels: must be 1 or 2, not " + juce::String (channels));

          o.channels = (int) channels;
      } },
    { "--seed", "N", Section::take, Use::recorded | Use::inJobs,
      "seed the voices: the same command gives the same file bit for bit\n(without it a seed is drawn, and "
      "recorded in the file)",
      [] (RenderOptions& o, ParseState&, const juce::String& name, const juce::String& v)
      { o.seed = parseInteger (name, v); } },
    { "--variations", "K", Section::take, Use::inJobs,
      "render K takes with seeds N, N+1, ... into FILE-1.wav ... FILE-K.wav\n(or where the name's {n}, "
      "{seed} and {preset} say)",
      [] (RenderOptions& o, ParseState&, const juce::String& name, const juce::String& v)
      {
          const auto k = parseInteger (name, v);

          if (k < 1 || k > 10000)
              fail ("--variations: " + juce::String (k) + " is outside 1 to 10000");

          o.variations = (int) k;
      } },
    { "--preset", "NAME", Section::take, Use::recorded | Use::inJobs,
      "start from a factory preset (its name or file name; see --list-presets)",
      [] (RenderOptions& o, ParseState&, const juce::String&, const juce::String& v)
      {
          o.preset = v;

          if (FactoryBank::find (o.preset) == nullptr)
              fail ("--preset: no factory preset '" + o.preset + "' (try --list-presets)");
      } },
    { "--state", "FILE", Section::take, Use::inJobs,
      "load a saved state block (as the stand-alone's \"Save current state...\" writes)",
      [] (RenderOptions& o, ParseState& s, const juce::String&, const juce::String& v)
      { o.stateFile = fileArgument (s, v); } },
    { "--set", "ID=VALUE", Section::take, Use::recorded | Use::inJobs,
      "set a parameter's real value, after --state (repeatable)",
      [] (RenderOptions& o, ParseState&, const juce::String&, const juce::String& v)
      { o.settings.push_back (parseSetting (v)); } },
    { "--save-state", "FILE", Section::take, Use::commandLineOnly,
      "write the resulting state block: a preset made from the command line",
      [] (RenderOptions& o, ParseState& s, const juce::String&, const juce::String& v)
      { o.saveStateFile = fileArgument (s, v); } },
    { "--spectrogram", "FILE", Section::take, Use::commandLineOnly,
      "also draw the (first) take as a PNG: time across, 50 Hz to Nyquist up, dB as colour",
      [] (RenderOptions& o, ParseState& s, const juce::String&, const juce::String& v)
      {
          o.spectrogramFile = fileArgument (s, v);

          if (! o.spectrogramFile->hasFileExtension ("png"))
              fail ("--spectrogram: " + o.spectrogramFile->getFileName() + " is not a .png file");
      } },
    { "--loop", "SECONDS", Section::assets, Use::recorded | Use::inJobs,
      "a seamless loop of that length: note 60 held throughout, the render's start\nskipped until the stream "
      "has settled (the envelopes' attack and decay plus\n2 s), and the stretch after the loop's end "
      "crossfaded into its head, so the\nlast sample flows into the first (no --midi, --hold, --length or "
      "fades)",
      [] (RenderOptions& o, ParseState&, const juce::String& name, const juce::String& v)
      { o.loopSeconds = parseInRange (name, v, 0.01, RenderScore::maxWholeTakeSeconds, "seconds"); } },
    { "--crossfade", "SECONDS", Section::assets, Use::recorded | Use::inJobs,
      "the loop's equal-power crossfade (default 1 s, or a quarter of a shorter\nloop; at most half the "
      "loop)",
      [] (RenderOptions& o, ParseState&, const juce::String& name, const juce::String& v) {
          o.crossfadeSeconds = parseInRange (name, v, 0.001, RenderScore::maxWholeTakeSeconds / 2, "seconds");
      } },
    { "--loudness", "LUFS", Section::assets, Use::recorded | Use::inJobs,
      "bring each take to this loudness (EBU R128), by a plain gain",
      [] (RenderOptions& o, ParseState&, const juce::String& name, const juce::String& v)
      { o.loudness = parseInRange (name, v, -70.0, 0.0, "LUFS"); } },
    { "--measure", "M", Section::assets, Use::recorded | Use::inJobs,
      "what --loudness levels: integrated (default), short-term or momentary\n(their maximum over the take); "
      "a take shorter than 3 s is levelled by its\nmaximum momentary loudness unless told, and stderr says "
      "so",
      [] (RenderOptions& o, ParseState&, const juce::String&, const juce::String& v)
      {
          for (const auto m : { LoudnessMeter::Measure::integrated, LoudnessMeter::Measure::shortTerm,
                                LoudnessMeter::Measure::momentary })
          {
              if (v == RenderOptions::measureName (m))
              {
                  o.measure = m;
                  return;
              }
          }

          fail ("--measure: '" + v + "' is not one of integrated, short-term, momentary");
      } },
    { "--true-peak", "DBTP", Section::assets, Use::recorded | Use::inJobs,
      "keep the true peak at or below this (default -1 with --loudness); when the\nceiling decides the gain, "
      "stderr says so with the loudness reached",
      [] (RenderOptions& o, ParseState&, const juce::String& name, const juce::String& v)
      { o.truePeak = parseInRange (name, v, -60.0, 0.0, "dBTP"); } },
    { "--limit", nullptr, Section::assets, Use::recorded | Use::inJobs,
      "reach the loudness under the ceiling with a true-peak limiter instead:\none gain for both channels "
      "from a 4x oversampled peak estimate, 2 ms\nlook-ahead and attack, 50 ms release; a take that never "
      "reaches the\nceiling is not touched. The report gives the largest gain reduction and\nhow much of the "
      "take it limited",
      [] (RenderOptions& o, ParseState&, const juce::String&, const juce::String&) { o.limit = true; } },
    { "--target", "NAME", Section::assets, Use::recorded | Use::inJobs,
      nullptr /* the targets table, made from DeliveryTarget */,
      [] (RenderOptions& o, ParseState&, const juce::String&, const juce::String& v)
      {
          if (DeliveryTarget::find (v) == nullptr)
              fail ("--target: no delivery target '" + v + "' (" + DeliveryTarget::names() + ")");

          o.target = v;
      } },
    { "--format", "F", Section::assets, Use::recorded | Use::inJobs,
      "wav32f (default), wav24, wav16, flac (24-bit) or flac16; TPDF dither\nbelow 32-bit float",
      [] (RenderOptions& o, ParseState&, const juce::String&, const juce::String& v)
      {
          static const std::pair<const char*, TakeFormat> formats[] = {
              { "wav32f", TakeFormat::wav32f }, { "wav24", TakeFormat::wav24 },
              { "wav16", TakeFormat::wav16 },   { "flac", TakeFormat::flac24 },
              { "flac24", TakeFormat::flac24 }, { "flac16", TakeFormat::flac16 }
          };

          for (const auto& [text, format] : formats)
          {
              if (v == text)
              {
                  o.format = format;
                  return;
              }
          }

          fail ("--format: '" + v + "' is not one of wav32f, wav24, wav16, flac, flac16");
      } },
    { "--fade-in", "SECONDS", Section::assets, Use::recorded | Use::inJobs,
      "a raised-cosine fade at the take's start",
      [] (RenderOptions& o, ParseState&, const juce::String& name, const juce::String& v)
      { o.fadeInSeconds = parseInRange (name, v, 0.0, RenderScore::maxWholeTakeSeconds, "seconds"); } },
    { "--fade-out", "SECONDS", Section::assets, Use::recorded | Use::inJobs, "and at its end",
      [] (RenderOptions& o, ParseState&, const juce::String& name, const juce::String& v)
      { o.fadeOutSeconds = parseInRange (name, v, 0.0, RenderScore::maxWholeTakeSeconds, "seconds"); } },
    { "--from-file", "TAKE", Section::assets, Use::inJobs,
      "render again what made TAKE: its options, seed and whole state, read from\nthe file's own metadata "
      "(later options change them)",
      [] (RenderOptions& o, ParseState& s, const juce::String&, const juce::String& v)
      {
          if (s.fromFileDepth > 0)
              fail ("--from-file: a take's provenance cannot name another take");

          const auto take = fileArgument (s, v);
          InputFile::check (take, "--from-file");
          const auto provenance = TakeProvenance::read (take);
          const auto words = RenderOptions::splitWords (provenance.arguments);

          // Its own options stand where --from-file stands: later ones change them, and it may ask
          // for nothing a command line could not.
          ++s.fromFileDepth;
          parseInto (o, s, words);
          --s.fromFileDepth;
          o.fromFile = take;

          // For the record of the new take only: the state it carries sets every value.
          if (FactoryBank::find (provenance.preset) != nullptr)
              o.preset = provenance.preset;
          o.fromFileState = provenance.state;
      } },
    { "--catid", "ID", Section::library, Use::recorded | Use::inJobs,
      "the take's UCS CatID (default: the preset's; WATRBubl without one); one\nthat is not in UCS is "
      "refused with the nearest named",
      [] (RenderOptions& o, ParseState&, const juce::String&, const juce::String& v)
      {
          if (UcsCatalogue::find (v) == nullptr)
              fail ("--catid: '" + v.substring (0, 64) + "' is not a UCS CatID (nearest: "
                    + UcsCatalogue::nearest (v).joinIntoString (", ") + ")");

          o.catId = v;
      } },
    { "--fxname", "NAME", Section::library, Use::recorded | Use::inJobs,
      "its short name (default: the preset's); no '_' in it, nor in the two below",
      [] (RenderOptions& o, ParseState&, const juce::String& name, const juce::String& v)
      { o.fxName = ucsField (name, v); } },
    { "--creator", "ID", Section::library, Use::recorded | Use::inJobs, "its CreatorID (default Blorbs)",
      [] (RenderOptions& o, ParseState&, const juce::String& name, const juce::String& v)
      { o.creator = ucsField (name, v); } },
    { "--source", "ID", Section::library, Use::recorded | Use::inJobs, "its SourceID (default Blorbs)",
      [] (RenderOptions& o, ParseState&, const juce::String& name, const juce::String& v)
      { o.source = ucsField (name, v); } },
    { "--ucs-name", nullptr, Section::library, Use::inJobs,
      "name the file CatID_FXName_CreatorID_SourceID.EXT in -o's folder (or the\ncurrent one); -o patterns "
      "also take {catid}, {fxname}, {creator}, {source}",
      [] (RenderOptions& o, ParseState&, const juce::String&, const juce::String&) { o.ucsName = true; } },
    { "--job", "FILE", Section::jobs, Use::commandLineOnly,
      "render every line of a job file: each line is options as above (-o with\n{preset}, {seed}, {n}), "
      "paths relative to the job file; a line without\n--seed takes its seeds from its own text; '#' starts "
      "a comment",
      [] (RenderOptions& o, ParseState& s, const juce::String&, const juce::String& v)
      { o.jobFile = fileArgument (s, v); } },
    { "--output-folder", "DIR", Section::jobs, Use::commandLineOnly,
      "write the job's takes and manifest here instead of the job's folder: its\n-o paths are read from "
      "DIR and may not leave it (a job's takes never leave\nthe folder they are written under)",
      [] (RenderOptions& o, ParseState& s, const juce::String&, const juce::String& v)
      { o.outputFolder = fileArgument (s, v); } },
    { "--shard", "K/N", Section::jobs, Use::commandLineOnly,
      "render only the K-th of N equal parts of the job (the union of all N is\nthe whole job, byte for "
      "byte)",
      [] (RenderOptions& o, ParseState&, const juce::String&, const juce::String& v)
      {
          const auto k = v.upToFirstOccurrenceOf ("/", false, false),
                     n = v.fromFirstOccurrenceOf ("/", false, false);

          if (! v.containsChar ('/') || ! k.containsOnly ("0123456789") || ! n.containsOnly ("0123456789")
              || k.isEmpty() || n.isEmpty() || k.length() > 6 || n.length() > 6)
              fail ("--shard: expected K/N, got '" + v + "'");

          o.shardIndex = k.getIntValue();
          o.shardCount = n.getIntValue();

          if (o.shardCount < 1 || o.shardIndex < 1 || o.shardIndex > o.shardCount)
              fail ("--shard: " + v + " is not a part: K must be 1 to N");
      } },
    { "--manifest", "FILE", Section::jobs, Use::commandLineOnly,
      "the CSV of what was written (default JOB.manifest.csv, or\nJOB.manifest-K-of-N.csv for a shard)",
      [] (RenderOptions& o, ParseState& s, const juce::String&, const juce::String& v)
      { o.manifestFile = fileArgument (s, v); } },
    { "--jobs", "N", Section::jobs, Use::commandLineOnly, "render threads (default: one per core)",
      [] (RenderOptions& o, ParseState&, const juce::String& name, const juce::String& v)
      {
          const auto n = parseInteger (name, v);

          if (n < 1 || n > 256)
              fail ("--jobs: " + juce::String (n) + " is outside 1 to 256");

          o.workers = (int) n;
      } },
    { "--clean", "DIR", Section::modes, Use::commandLineOnly,
      "remove the unfinished files that killed runs of this machine left under DIR\n(.blorbs-part-*, "
      "of processes no longer running) and render nothing",
      [] (RenderOptions& o, ParseState& s, const juce::String&, const juce::String& v)
      { o.cleanFolder = fileArgument (s, v); } },
    { "--list-presets", nullptr, Section::modes, Use::commandLineOnly,
      "print the factory presets (name, file name, description) and render nothing",
      [] (RenderOptions& o, ParseState&, const juce::String&, const juce::String&)
      { o.listPresets = true; } },
    { "--list", nullptr, Section::modes, Use::commandLineOnly,
      "print every parameter (ID, name, range, default, unit) with its value after\n--state and --set, and "
      "render "
      "nothing (no -o needed)",
      [] (RenderOptions& o, ParseState&, const juce::String&, const juce::String&) { o.list = true; } },
    { "-q|--quiet", nullptr, Section::modes, Use::inJobs, "no progress on stderr",
      [] (RenderOptions& o, ParseState&, const juce::String&, const juce::String&) { o.quiet = true; } },
    { "--version", nullptr, Section::modes, Use::commandLineOnly, "print the version and stop",
      [] (RenderOptions& o, ParseState&, const juce::String&, const juce::String&) { o.version = true; } },
    { "-h|--help", nullptr, Section::modes, Use::commandLineOnly, "this text",
      [] (RenderOptions& o, ParseState&, const juce::String&, const juce::String&) { o.help = true; } },
};

const OptionEntry* findOption (const juce::String& name)
{
    const auto found =
        std::find_if (std::begin (optionTable), std::end (optionTable),
                      [&name] (const OptionEntry& entry)
                      { return juce::StringArray::fromTokens (entry.names, "|", "").contains (name); });
    return found != std::end (optionTable) ? found : nullptr;
}

bool shapesTheTake (const juce::String& name)
{
    const auto* option = findOption (name);
    return option != nullptr && (option->uses & Use::recorded) != 0;
}

bool isOptionName (const juce::String& word)
{
    return findOption (word.startsWith ("--") ? word.upToFirstOccurrenceOf ("=", false, false) : word)
           != nullptr;
}

void parseInto (RenderOptions& options, ParseState& state, const juce::StringArray& arguments)
{
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& word = arguments[i];
        const auto joined = word.startsWith ("--") && word.containsChar ('=');
        const auto name = joined ? word.upToFirstOccurrenceOf ("=", false, false) : word;
        const auto* option = findOption (name);

        if (option == nullptr || (option->value == nullptr && joined))
            fail ("unknown option '" + word + "' (try --help)");

        juce::String value;

        if (option->value != nullptr)
        {
            // The next word is a value only when it is not itself an option.
            if (joined)
                value = word.fromFirstOccurrenceOf ("=", false, false);
            else if (i + 1 < arguments.size() && ! isOptionName (arguments[i + 1]))
                value = arguments[++i];
            else
                fail (name + ": missing value");

            if (value.isEmpty())
                fail (name + ": empty");
        }

        if (state.fromFileDepth > 0 && ! shapesTheTake (name))
            fail ("--from-file: the take asks for " + name + ", which no take records");

        option->apply (options, state, name, value);
    }
}

void checkCombinations (RenderOptions& options, const ParseState& state)
{
    const auto modeOnly =
        options.help || options.version || options.list || options.listPresets || options.cleanFolder;

    if (options.jobFile && options.manifestFile && options.shardCount > 1
        && ! options.manifestFile->getFileName().contains ("{shard}"))
        fail (
            "--manifest: shards running side by side would each replace the others' rows; give each its own "
            "with {shard} in the name (it becomes K-of-N), or leave it out");

    if (options.jobFile)
    {
        if (state.haveOutput || options.midiFile || options.stateFile || options.fromFile)
            fail ("--job: the job file names every render; give only --shard, --manifest, --jobs and -q with "
                  "it");
    }
    else if (options.manifestFile)
    {
        fail ("--manifest: only with --job");
    }
    else if (! modeOnly && ! state.haveOutput && ! options.ucsName)
    {
        fail ("missing -o/--output FILE (try --help)");
    }
    else if (options.outputFolder)
    {
        fail ("--output-folder: only with --job (a command line's -o writes where it says)");
    }

    // A take is a file: a folder in -o's place is written into only by --ucs-name, never replaced.
    if (state.haveOutput && ! options.ucsName && (state.outputIsFolder || options.output.isDirectory()))
        fail ("-o: " + options.output.getFullPathName()
              + " is a folder (name a file in it, or add --ucs-name)");

    if (options.loopSeconds)
    {
        if (options.midiFile || state.haveHold || state.haveLength)
            fail ("--loop: a loop holds one note for its own length; it takes no --midi, --hold or --length");

        if (options.fadeInSeconds > 0.0 || options.fadeOutSeconds > 0.0)
            fail ("--loop: a loop has no fade-in or fade-out");

        const auto crossfade = options.crossfadeSeconds.value_or (std::min (1.0, *options.loopSeconds / 4.0));

        if (crossfade > *options.loopSeconds / 2.0)
            fail ("--crossfade: " + juce::String (crossfade) + " s is longer than half the loop ("
                  + juce::String (*options.loopSeconds / 2.0) + " s)");

        options.crossfadeSeconds = crossfade;
    }
    else if (options.crossfadeSeconds)
    {
        fail ("--crossfade: only with --loop");
    }

    // A target sets what --loudness and --true-peak leave unset, wherever they stand.
    if (const auto* target = DeliveryTarget::find (options.target))
    {
        options.loudness = options.loudness.value_or (target->loudness);
        options.truePeak = options.truePeak.value_or (target->truePeak);
    }

    if (options.loudness && ! options.truePeak)
        options.truePeak = -1.0;

    if (options.limit && ! options.loudness)
        fail ("--limit: a limiter needs a loudness to reach (--loudness or --target)");

    if (options.measure && ! options.loudness)
        fail ("--measure: only with --loudness or --target");

    if (options.ucsName)
    {
        if (options.jobFile)
            fail ("--ucs-name: give it on the job's lines, not with --job");

        // -o names the folder, or a file whose folder it is; without -o, the current folder.
        const auto folder = ! state.haveOutput ? state.outputFolder
                            : state.outputIsFolder || options.output.isDirectory()
                                ? options.output
                                : options.output.getParentDirectory();
        const auto number = options.variations > 0 ? juce::String (" {n}") : juce::String();
        options.output =
            folder.getChildFile ("{catid}_{fxname}" + number + "_{creator}_{source}." + options.extension());
    }

    if (options.stateFile && options.fromFile)
        fail ("--state: the take given to --from-file carries its own state");

    const auto otherExtension = RenderOptions::isFlac (options.format) ? "wav" : "flac";

    if (! modeOnly && ! options.jobFile && options.output.hasFileExtension (otherExtension))
        fail ("-o: " + options.output.getFileName() + " does not end in ." + options.extension()
              + " for --format " + (RenderOptions::isFlac (options.format) ? "flac" : "wav"));
}
} // namespace

RenderOptions RenderOptions::parse (const juce::StringArray& arguments, const juce::File& folder,
                                    const juce::File& outputFolder)
{
    RenderOptions options;
    ParseState state;
    state.folder = folder == juce::File() ? juce::File::getCurrentWorkingDirectory() : folder;
    state.outputFolder = outputFolder == juce::File() ? state.folder : outputFolder;
    state.folderIsText = folder != juce::File() || workingFolderIsText();
    parseInto (options, state, arguments);
    checkCombinations (options, state);

    // Only what renders dates anything.
    if (! options.help && ! options.version && ! options.listPresets && ! options.list
        && ! options.cleanFolder)
        options.originated = sourceDateEpoch (std::getenv ("SOURCE_DATE_EPOCH"));

    return options;
}

juce::StringArray RenderOptions::splitWords (const juce::String& line)
{
    juce::StringArray words;
    juce::String word;
    auto inWord = false, quoted = false;

    for (const auto c : line)
    {
        if (c == '"')
        {
            quoted = ! quoted;
            inWord = true;
        }
        else if (! quoted && (c == ' ' || c == '\t'))
        {
            if (inWord)
                words.add (word);

            word.clear();
            inWord = false;
        }
        else
        {
            word << juce::String::charToString (c);
            inWord = true;
        }
    }

    if (quoted)
        fail ("a quote is not closed");

    if (inWord)
        words.add (word);

    return words;
}

std::optional<juce::int64> RenderOptions::sourceDateEpoch (const char* text)
{
    if (text == nullptr)
        return {};

    // The reproducible-builds rule: a plain decimal count of seconds, or an error.
    const auto value = juce::String::fromUTF8 (text);
    constexpr juce::int64 lastSecondOf9999 = 253402300799LL;

    if (value.isEmpty() || value.length() > 12 || ! value.containsOnly ("0123456789")
        || value.getLargeIntValue() > lastSecondOf9999)
        fail ("SOURCE_DATE_EPOCH: '" + value.substring (0, 20)
              + "' is not a whole number of seconds since 1970 (up to the year 9999)");

    return value.getLargeIntValue();
}

bool RenderOptions::belongsOnCommandLine (const juce::String& word)
{
    const auto* option = findOption (word.upToFirstOccurrenceOf ("=", false, false));
    return option != nullptr && (option->uses & Use::inJobs) == 0;
}

juce::StringArray RenderOptions::takeArguments() const
{
    const auto number = [] (double v) { return juce::String (TakeText::optionNumber (v)); };
    juce::StringArray words { "--rate",     number (sampleRate),     "--block",    juce::String (blockSize),
                              "--channels", juce::String (channels), "--velocity", juce::String (velocity) };

    if (loopSeconds)
    {
        words.addArray ({ "--loop", number (*loopSeconds), "--crossfade", number (*crossfadeSeconds) });
    }
    else
    {
        words.addArray ({ "--hold", number (holdSeconds) });

        if (lengthSeconds)
            words.addArray ({ "--length", number (*lengthSeconds) });
    }

    if (loudness)
        words.addArray ({ "--loudness", number (*loudness) });

    if (truePeak)
        words.addArray ({ "--true-peak", number (*truePeak) });

    if (limit)
        words.add ("--limit");

    if (measure)
        words.addArray ({ "--measure", measureName (*measure) });

    // Quoted where they hold spaces: a take's arguments are read back split at spaces.
    for (const auto& [option, value] :
         { std::pair { "--catid", catId }, std::pair { "--fxname", fxName },
           std::pair { "--creator", creator }, std::pair { "--source", source } })
        if (value.isNotEmpty())
            words.addArray ({ option, value.containsChar (' ') ? value.quoted() : value });

    if (fadeInSeconds > 0.0)
        words.addArray ({ "--fade-in", number (fadeInSeconds) });

    if (fadeOutSeconds > 0.0)
        words.addArray ({ "--fade-out", number (fadeOutSeconds) });

    static const char* const formatNames[] = { "wav32f", "wav24", "wav16", "flac24", "flac16" };
    words.addArray ({ "--format", formatNames[(int) format] });
    return words;
}

bool RenderOptions::needsWholeTake() const noexcept
{
    return loopSeconds || loudness || truePeak || fadeInSeconds > 0.0 || fadeOutSeconds > 0.0;
}

UcsFields RenderOptions::ucs() const
{
    const auto* factory = FactoryBank::find (preset);
    const auto& defaults = TakeText::defaultLibraryFields;
    UcsFields fields;
    fields.catId = catId.isNotEmpty()                                  ? catId
                   : factory != nullptr && factory->catId.isNotEmpty() ? factory->catId
                                                                       : juce::String (defaults.catId);
    fields.fxName = fxName.isNotEmpty()  ? fxName
                    : factory != nullptr ? (factory->fxName.isNotEmpty() ? factory->fxName : factory->name)
                                         : juce::String (defaults.fxName);
    fields.creator = creator.isNotEmpty() ? creator : juce::String (defaults.creator);
    fields.source = source.isNotEmpty() ? source : juce::String (defaults.source);
    fields.description = factory != nullptr ? factory->description : juce::String (defaults.description);
    fields.keywords = factory != nullptr ? factory->keywords : juce::String (defaults.keywords);

    if (const auto* entry = UcsCatalogue::find (fields.catId))
    {
        fields.category = entry->category;
        fields.subCategory = entry->subCategory;
    }

    return fields;
}

juce::String UcsFields::fileStem() const { return catId + "_" + fxName + "_" + creator + "_" + source; }

LoudnessMeter::Measure RenderOptions::measureFor (double takeSeconds) const noexcept
{
    return measure.value_or (takeSeconds < shortTakeSeconds ? LoudnessMeter::Measure::momentary
                                                            : LoudnessMeter::Measure::integrated);
}

const char* RenderOptions::measureName (LoudnessMeter::Measure m) noexcept
{
    switch (m)
    {
        case LoudnessMeter::Measure::integrated:
            return "integrated";
        case LoudnessMeter::Measure::shortTerm:
            return "short-term";
        case LoudnessMeter::Measure::momentary:
            return "momentary";
    }

    return "integrated";
}

juce::String RenderOptions::extension() const { return isFlac (format) ? "flac" : "wav"; }

int RenderOptions::bitsPerSample (TakeFormat f) noexcept
{
    switch (f)
    {
        case TakeFormat::wav32f:
            return 32;
        case TakeFormat::wav24:
        case TakeFormat::flac24:
            return 24;
        case TakeFormat::wav16:
        case TakeFormat::flac16:
            return 16;
    }

    return 32;
}

bool RenderOptions::isFlac (TakeFormat f) noexcept
{
    return f == TakeFormat::flac24 || f == TakeFormat::flac16;
}

juce::String RenderOptions::helpText()
{
    juce::String text (
        "usage: blorbs-render -o FILE [options]\n"
        "       blorbs-render --job FILE [--shard K/N] [--manifest FILE] [--jobs N] [-q]\n\n"
        "Renders Blorbs offline, block by block through the plug-in's own processor, into a WAV or "
        "FLAC file.\n");
    const std::pair<Section, const char*> sections[] = {
        { Section::take, "" },
        { Section::assets, "Finished assets:" },
        { Section::library, "Sound libraries (the Universal Category System):" },
        { Section::jobs, "Batch jobs:" },
        { Section::modes, "" },
    };
    constexpr int column = 25;

    for (const auto& [section, title] : sections)
    {
        text << "\n" << (juce::String (title).isEmpty() ? juce::String() : juce::String (title) + "\n");

        for (const auto& option : optionTable)
        {
            if (option.section != section)
                continue;

            auto usage = "  " + juce::String (option.names).replace ("|", ", ");

            if (option.value != nullptr)
                usage << " " << option.value;

            juce::StringArray lines;

            if (option.help != nullptr)
            {
                lines.addLines (option.help);
            }
            else
            {
                lines.add ("a delivery target's loudness and ceiling (--loudness and");
                lines.add ("--true-peak given as well override its numbers):");

                for (const auto& target : DeliveryTarget::all())
                    lines.add ("  " + juce::String (target.name).paddedRight (' ', 14)
                               + (juce::String ((int) target.loudness) + " LUFS").paddedRight (' ', 10)
                               + (juce::String ((int) target.truePeak) + " dBTP").paddedRight (' ', 9)
                               + (target.tolerance > 0.0 ? "+-" + juce::String (target.tolerance, 1) + " LU, "
                                                         : juce::String())
                               + target.source);
            }

            text << usage.paddedRight (' ', column - 1)
                 << (usage.length() >= column - 1 ? "\n" + juce::String::repeatedString (" ", column)
                                                  : juce::String (" "))
                 << lines.joinIntoString ("\n" + juce::String::repeatedString (" ", column)) << "\n";
        }
    }

    return text + "\n"
           + R"(MIDI events land on sample round(t * rate), in the block that contains that sample.
Every file carries its provenance: version, preset, seed, settings and state, in a WAV's bext chunk
or a FLAC's Vorbis comments; its loudness as written (bext version 2's five loudness fields, or the
FLAC comments of the same names); its UCS fields (a WAV's iXML chunk, or FLAC comments); and, for a
loop, its loop points (a WAV's sampler chunk, or the FLAC comments LOOPSTART and LOOPLENGTH).
SOURCE_DATE_EPOCH, when set, dates every take (bext origination date and time, UTC; FLAC's DATE).
A job's takes stay inside its folder (or --output-folder); no folder is replaced by a take.
Exit status: 0 done; 2 bad input (option, value, parameter, MIDI, state or job file, outputs that
would be one file); 1 output not writable; 128+N stopped by signal N (a job keeps its finished takes).
Nothing is written unless everything succeeds: each file is whole or absent. At the end each take's peak and RMS level,
spectral centroid, bubble events per second, range of starting pitches, integrated loudness,
loudness range, true peak and maximum momentary and short-term loudness are printed.)";
}

juce::String RenderOptions::versionText()
{
    return juce::String ("blorbs-render ") + JucePlugin_VersionString;
}

juce::MemoryBlock RenderOptions::readStateFile (const juce::File& file)
{
    // A state is a few kilobytes, so anything past 16 MiB is not one and is not read whole.
    return InputFile::read (file, "--state", 16 * 1024 * 1024, "16 MiB, not a state");
}

void applyStateAndSettings (BlorbsAudioProcessor& processor, const RenderOptions& options,
                            const juce::MemoryBlock* stateBlock)
{
    if (const auto* preset = FactoryBank::find (options.preset))
        preset->applyTo (processor.parameters);

    if (stateBlock != nullptr
        && ! StateBlock::read (processor.parameters, stateBlock->getData(), (int) stateBlock->getSize()))
        fail (options.stateFile
                  ? "--state: " + options.stateFile->getFullPathName() + " is not a Blorbs state file"
                  : "--from-file: " + options.fromFile->getFullPathName()
                        + " carries a state that is not Blorbs'");

    for (const auto& [id, value] : options.settings)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}
