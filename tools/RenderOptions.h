#pragma once

#include "RenderError.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

class BlorbsAudioProcessor;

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

    // Throws RenderError for anything it cannot accept.
    static RenderOptions parse (const juce::StringArray& arguments);

    static juce::String helpText();

    // "blorbs-render 1.0.0", the version of the plug-in it renders.
    static juce::String versionText();
};

// The notes to play, in samples at the render's rate, plus the render's total length.
struct RenderScore
{
    juce::MidiMessageSequence events; // time stamps in samples
    juce::int64 totalSamples = 0;

    // The longest take, and the latest MIDI event, the renderer accepts: a day.
    static constexpr double maxSeconds = 24.0 * 3600.0;

    // Reads the MIDI file or makes the single held note; throws RenderError on an unreadable file.
    static RenderScore fromOptions (const RenderOptions& options);

    // A Standard MIDI File from any stream (name is for messages); throws RenderError on bad data.
    static RenderScore fromMidiFile (juce::InputStream& in, const juce::String& name, double sampleRate,
                                     std::optional<double> lengthSeconds);
};

// The state file's bytes and the --set values put into a processor; throws RenderError.
void applyStateAndSettings (BlorbsAudioProcessor& processor, const RenderOptions& options,
                            const juce::MemoryBlock* stateBlock);
