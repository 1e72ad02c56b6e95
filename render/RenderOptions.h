#pragma once

#include "LoudnessMeter.h"
#include "RenderError.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

class BlorbsAudioProcessor;

// The sample formats a take can be written in.
enum class TakeFormat
{
    wav32f,
    wav24,
    wav16,
    flac24,
    flac16
};

// How a sound library files a take, by the Universal Category System: the preset's own, then what
// the options set.
struct UcsFields
{
    juce::String catId, category, subCategory, fxName, creator, source, description, keywords;

    // "WATRBubl_Heavy Rain_Blorbs_Blorbs": CatID_FXName_CreatorID_SourceID.
    juce::String fileStem() const;
};

// What blorbs-render was asked to do, checked before anything is rendered or written.
struct RenderOptions
{
    juce::File output;
    std::optional<juce::File> midiFile;
    int velocity = 100;
    double holdSeconds = 2.0;
    std::optional<double> lengthSeconds;
    double sampleRate = 48000.0;
    int blockSize = 512;
    int channels = 2;
    std::optional<juce::int64> seed;
    int variations = 0; // 0: one take into the output file itself
    std::optional<juce::File> stateFile;
    juce::String preset; // a factory preset's name or slug: applied first, then --state, then --set
    std::vector<std::pair<juce::String, float>> settings; // --set, in command-line order
    std::optional<juce::File> saveStateFile;
    bool quiet = false;
    bool help = false;
    bool version = false;
    bool list = false; // print the parameter table with the values after --state and --set
    bool listPresets = false;
    std::optional<juce::File> spectrogramFile; // a picture of the (first) take

    std::optional<double> loopSeconds;
    std::optional<double> crossfadeSeconds;        // set by parse whenever loopSeconds is
    std::optional<double> loudness;                // LUFS, of the measure below
    std::optional<double> truePeak;                // dBTP ceiling; -1 by default with a loudness
    juce::String target;                           // a delivery target's name; it sets the two above
    bool limit = false;                            // reach the loudness under the ceiling with a limiter
    std::optional<LoudnessMeter::Measure> measure; // default: integrated, momentary below 3 s
    double fadeInSeconds = 0.0, fadeOutSeconds = 0.0;
    TakeFormat format = TakeFormat::wav32f;
    std::optional<juce::File> fromFile;             // the take whose provenance was read
    std::optional<juce::MemoryBlock> fromFileState; // the state block it carried
    std::optional<juce::File> jobFile;
    std::optional<juce::File> outputFolder;      // --output-folder: where a job's takes go, and stay
    int shardIndex = 1, shardCount = 1;          // --shard K/N
    std::optional<juce::File> manifestFile;      // {shard} in its name becomes K-of-N
    std::optional<juce::File> cleanFolder;       // --clean: leftovers of killed runs to remove
    int workers = 0;                             // render threads of a job; 0: one per core
    juce::String catId, fxName, creator, source; // set by --catid and the like; empty: the preset's
    bool ucsName = false;                  // the file named CatID_FXName_CreatorID_SourceID in -o's folder
    std::optional<juce::int64> originated; // seconds since 1970 UTC, from SOURCE_DATE_EPOCH

    // The longest take and the sample rates a delivery uses: what any command line, job line or
    // take's own record may ask for.
    static constexpr double lowestRate = 8000.0, highestRate = 192000.0;
    static constexpr int largestBlock = 65536;

    // Throws RenderError for anything it cannot accept. The words are taken as given (nothing
    // trimmed, an empty one is a value). Relative paths are `folder`'s (by default the working
    // directory's): a job's lines name files beside the job, wherever it is run from; -o's are
    // `outputFolder`'s when one is given.
    static RenderOptions parse (const juce::StringArray& arguments, const juce::File& folder = {},
                                const juce::File& outputFolder = {});

    // A line split into words: spaces and tabs part them outside double quotes, which group and are
    // taken off ("" is an empty word). Throws RenderError for a quote left open.
    static juce::StringArray splitWords (const juce::String& line);

    // SOURCE_DATE_EPOCH's seconds (nothing when unset); throws RenderError when it is not a whole
    // number of seconds from 1970 to 9999.
    static std::optional<juce::int64> sourceDateEpoch (const char* text);

    // A --state file's bytes; throws RenderError (bad input) when it cannot be read.
    static juce::MemoryBlock readStateFile (const juce::File& file);

    // Made from the option table: every option's usage and lines, by section.
    static juce::String helpText();

    // An option a job's line may not hold (--job, --shard, --help, ...), alone or as --name=value.
    static bool belongsOnCommandLine (const juce::String& word);

    // "blorbs-render 1.0.0", the version of the plug-in it renders.
    static juce::String versionText();

    // The options that shape one take's sound and file, as blorbs-render would be given them: what a
    // take's provenance records (the state, seed and preset go beside it).
    juce::StringArray takeArguments() const;

    // True when the take is made whole before it is written (a loop, a loudness, a fade).
    bool needsWholeTake() const noexcept;

    // The file-name extension of the format: "wav" or "flac".
    juce::String extension() const;
    static int bitsPerSample (TakeFormat format) noexcept;
    static bool isFlac (TakeFormat format) noexcept;

    // The take's library fields: the preset's, with the options' over them.
    UcsFields ucs() const;

    // What levels the take: the one asked for, or for a take this short the maximum momentary
    // loudness (integrated loudness gates in 400 ms blocks and means little for a short effect).
    LoudnessMeter::Measure measureFor (double takeSeconds) const noexcept;
    static constexpr double shortTakeSeconds = 3.0;
    static const char* measureName (LoudnessMeter::Measure measure) noexcept;
};

// The state file's bytes and the --set values put into a processor; throws RenderError.
void applyStateAndSettings (BlorbsAudioProcessor& processor, const RenderOptions& options,
                            const juce::MemoryBlock* stateBlock);
