// Which voice a new note takes when all eight sound: ours, chosen without the heap, against the
// framework's own juce::Synthesiser::findVoiceToSteal over scripted cases.
#include "processor/BlorbsAudioProcessor.h"
#include "synth/BlorbsSound.h"
#include "synth/BlorbsSynthesiser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>

namespace
{
struct BothChoices : BlorbsSynthesiser
{
    juce::SynthesiserVoice* ours (int note) const { return findVoiceToSteal (sound.get(), 1, note); }
    juce::SynthesiserVoice* frameworks (int note) const
    {
        return Synthesiser::findVoiceToSteal (sound.get(), 1, note);
    }

    juce::SynthesiserSound::Ptr sound { new BlorbsSound() };
};

struct Step
{
    enum Kind
    {
        on,
        off,
        sustain,
        sustainOff
    } kind;
    int note = 0;
};

struct Case
{
    const char* what;
    std::vector<Step> script;
    std::vector<int> newNotes; // each asked on its own, after the script
};

const std::vector<Step> chord { { Step::on, 60 }, { Step::on, 64 }, { Step::on, 67 }, { Step::on, 72 },
                                { Step::on, 48 }, { Step::on, 76 }, { Step::on, 55 }, { Step::on, 62 } };

std::vector<Step> chordThen (std::vector<Step> more)
{
    auto script = chord;
    script.insert (script.end(), more.begin(), more.end());
    return script;
}
} // namespace

TEST (VoiceStealing, ChoosesAsTheFrameworkDoes)
{
    const Case cases[] = {
        { "all held", chord, { 50, 61, 90, 30 } },
        { "a held note struck again", chord, { 64, 48, 76 } },
        // Stolen voices start again, so the oldest note is no longer the first voice's.
        { "voices restarted out of order", chordThen ({ { Step::on, 80 }, { Step::on, 52 } }), { 61, 90 } },
        { "the oldest released", chordThen ({ { Step::off, 60 } }), { 61 } },
        { "the lowest released", chordThen ({ { Step::off, 48 } }), { 61, 20 } },
        { "the highest released", chordThen ({ { Step::off, 76 } }), { 61, 100 } },
        { "lowest and highest released",
          chordThen ({ { Step::off, 48 }, { Step::off, 76 } }),
          { 61, 0, 127 } },
        { "the sustain pedal holds released notes",
          chordThen ({ { Step::sustain }, { Step::off, 64 }, { Step::off, 48 }, { Step::off, 72 } }),
          { 61, 64 } },
        { "pedal up after releases",
          chordThen ({ { Step::sustain }, { Step::off, 67 }, { Step::sustainOff } }),
          { 61 } },
        { "everything released",
          chordThen ({ { Step::off, 60 },
                       { Step::off, 64 },
                       { Step::off, 67 },
                       { Step::off, 72 },
                       { Step::off, 48 },
                       { Step::off, 76 },
                       { Step::off, 55 },
                       { Step::off, 62 } }),
          { 61, 10 } },
    };

    for (const auto& c : cases)
    {
        BlorbsAudioProcessor processor; // the parameter tree the voices read
        BothChoices synth;
        synth.addSound (synth.sound);

        for (int i = 0; i < BlorbsAudioProcessor::numVoices; ++i)
            synth.addVoice (new BlorbsVoice (processor.parameters));

        synth.setCurrentPlaybackSampleRate (48000.0);

        for (const auto& step : c.script)
        {
            switch (step.kind)
            {
                case Step::on:
                    synth.noteOn (1, step.note, 0.8f);
                    break;
                case Step::off:
                    synth.noteOff (1, step.note, 0.0f, true);
                    break;
                case Step::sustain:
                    synth.handleSustainPedal (1, true);
                    break;
                case Step::sustainOff:
                    synth.handleSustainPedal (1, false);
                    break;
            }
        }

        for (const auto note : c.newNotes)
        {
            const auto* theirs = synth.frameworks (note);
            ASSERT_NE (theirs, nullptr) << c.what;
            EXPECT_EQ (synth.ours (note), theirs)
                << c.what << ", new note " << note << ": the framework takes the voice playing "
                << theirs->getCurrentlyPlayingNote();
        }
    }
}

// Every order in which six voices can have started, each voice with its own note so the protected
// lowest and highest fall on every rank; asked with all held, after the first started is released,
// and with the voices never started (all tied at no start time).
TEST (VoiceStealing, ChoosesAsTheFrameworkDoesInEveryStartOrder)
{
    constexpr int numVoices = 6;
    const int notes[numVoices] = { 60, 48, 72, 55, 67, 64 };

    BlorbsAudioProcessor processor;
    struct Starting : BothChoices
    {
        using Synthesiser::startVoice;
    } synth;
    synth.addSound (synth.sound);

    for (int i = 0; i < numVoices; ++i)
        synth.addVoice (new BlorbsVoice (processor.parameters));

    synth.setCurrentPlaybackSampleRate (48000.0);

    const auto expectSameChoice = [&synth] (int note, const juce::String& what)
    {
        const auto* theirs = synth.frameworks (note);
        ASSERT_NE (theirs, nullptr) << what;
        EXPECT_EQ (synth.ours (note), theirs) << what << ", new note " << note;
    };

    expectSameChoice (61, "no voice started yet");

    std::array<int, numVoices> order;
    std::iota (order.begin(), order.end(), 0);
    auto orders = 0;

    do
    {
        juce::String what ("start order");

        for (const auto v : order)
        {
            synth.startVoice (synth.getVoice (v), synth.sound.get(), 1, notes[v], 0.8f);
            what << " " << v;
        }

        expectSameChoice (61, what);
        expectSameChoice (notes[order[3]], what + ", a held note struck again");

        synth.noteOff (1, notes[order[0]], 0.0f, true);
        expectSameChoice (61, what + ", the first released");
        ++orders;
    } while (std::next_permutation (order.begin(), order.end()));

    EXPECT_EQ (orders, 720);
}
