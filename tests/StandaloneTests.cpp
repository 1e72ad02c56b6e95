// The stand-alone's playing strip: on-screen notes, hold and panic reach the processor as MIDI,
// and the readout follows the parameters from any side.
#include "ProcessorHarness.h"
#include "parameters/ParameterTable.h"
#include "standalone/PlayingStrip.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// The strip's callback keeps each message in sent for checks and queues it in pending for the
// processor. Nothing sounds until play is called, so a test can press several keys and have them
// arrive together.
struct StripFixture : ::testing::Test
{
    StripFixture()
    {
        // A short release so that a released note's voice is free within the takes below.
        h.set ("volRelease", 0.001f);
        h.set ("modRelease", 0.001f);
    }

    // Renders what the strip sent, then `seconds` more.
    void play (double seconds = 1.5)
    {
        // Every queued message sits at sample 0 of this short block. The queue is emptied
        // afterwards, or the next play would send the same notes again.
        h.render (64, pending);
        pending.clear();
        h.renderLong ((int) (seconds * 44100.0));
    }

    // The synchronous notification runs the button's listeners before returning, so no message
    // loop is needed and the next key press already meets the new hold state.
    void setHold (bool on) { strip.holdButton.setToggleState (on, juce::sendNotificationSync); }

    ProcessorHarness h;
    juce::MidiBuffer pending;
    std::vector<juce::MidiMessage> sent;
    // Declared last because it uses the members above: it is built after the processor, buffer and
    // list, and destroyed before them.
    PlayingStrip strip { h.processor, [this] (const juce::MidiMessage& m)
                         {
                             sent.push_back (m);
                             pending.addEvent (m, 0);
                         } };
};
} // namespace

TEST_F (StripFixture, KeysPlayAndReleaseThroughMidi)
{
    strip.keyboardState.noteOn (1, 60, 0.5f);
    play (0.2);
    EXPECT_EQ (h.activeVoices(), 1);
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_TRUE (sent[0].isNoteOn());
    EXPECT_EQ (sent[0].getNoteNumber(), 60);
    // Velocity 0.5 becomes 0.5 * 127 = 63.5, sent as 64.
    EXPECT_EQ (sent[0].getVelocity(), 64);

    strip.keyboardState.noteOn (1, 64, 1.0f);
    strip.keyboardState.noteOff (1, 60, 0.0f);
    play();
    // The default 1.5 s is far longer than the 1 ms release set in the fixture, so the voice of
    // note 60 has ended when the count is taken.
    EXPECT_EQ (h.activeVoices(), 1) << "the released key's voice ends, the held one plays on";

    strip.keyboardState.noteOff (1, 64, 0.0f);
    play();
    EXPECT_EQ (h.activeVoices(), 0);
}

TEST_F (StripFixture, KeyboardSpansThreeOctavesFromTheCBelowMiddleC)
{
    // Middle C is note 60: the keys run from C an octave below it to the B two octaves above.
    EXPECT_EQ (strip.keyboard.getRangeStart(), 60 - 12);
    EXPECT_EQ (strip.keyboard.getRangeEnd(), 60 + 2 * 12 - 1);
    // The first visible key is a scroll position apart from the range, so a right range of 48 to
    // 83 does not settle it.
    EXPECT_EQ (strip.keyboard.getLowestVisibleKey(), 60 - 12);
}

TEST_F (StripFixture, HoldKeepsReleasedNotesUntilItIsReleased)
{
    setHold (true);
    strip.keyboardState.noteOn (1, 60, 0.8f);
    strip.keyboardState.noteOn (1, 67, 0.8f);
    strip.keyboardState.noteOff (1, 60, 0.0f);
    strip.keyboardState.noteOff (1, 67, 0.0f);
    play();
    EXPECT_EQ (h.activeVoices(), 2) << "both notes latched";

    // A key still down when hold goes off keeps sounding; the latched one is released.
    strip.keyboardState.noteOn (1, 72, 0.8f);
    // Note 72 has not been rendered yet, so its note-on and the note-offs for 60 and 67 share one
    // block at sample 0. The MIDI buffer keeps events of equal time in the order they were added.
    setHold (false);
    play();
    EXPECT_EQ (h.activeVoices(), 1);

    strip.keyboardState.noteOff (1, 72, 0.0f);
    play();
    EXPECT_EQ (h.activeVoices(), 0);
}

TEST_F (StripFixture, PanicEndsEveryVoiceAndHold)
{
    setHold (true);

    for (auto note : { 50, 55, 60, 65, 70 })
    {
        strip.keyboardState.noteOn (1, note, 0.8f);
        strip.keyboardState.noteOff (1, note, 0.0f);
    }

    strip.keyboardState.noteOn (1, 80, 0.8f); // still held down
    play (0.2);
    // Five latched notes and the one key still down.
    EXPECT_EQ (h.activeVoices(), 6);

    // Calls the handler directly, so it has finished before the next line.
    strip.panicButton.onClick();
    EXPECT_FALSE (strip.holdButton.getToggleState());
    play();
    EXPECT_EQ (h.activeVoices(), 0);
    // Key 80 was never let go, so panic must also clear it in the keyboard's own state, or it
    // would stay shown as pressed.
    EXPECT_FALSE (strip.keyboardState.isNoteOn (1, 80));
}

TEST_F (StripFixture, ReadoutFollowsHostChangesAndStateLoads)
{
    EXPECT_EQ (strip.readout.getText(), "");

    auto* rate = h.processor.parameters.getParameter ("rate");
    // Parameters take host values from 0 to 1, so the 0.25 s is converted first.
    rate->setValueNotifyingHost (rate->convertTo0to1 (0.25f));
    strip.readout.refresh();
    EXPECT_EQ (strip.readout.getText(), "Rate 0.250 s");

    // A state that differs only in its radius.
    BlorbsAudioProcessor other;
    juce::MemoryBlock current;
    h.processor.getStateInformation (current);
    // The second processor first takes over the current state, rate and short releases included.
    // Otherwise its defaults would differ in those too, and the readout could name one of them
    // instead of the radius.
    other.setStateInformation (current.getData(), (int) current.getSize());
    other.parameters.getParameter ("radius")->setValueNotifyingHost (
        other.parameters.getParameter ("radius")->convertTo0to1 (0.0123f));
    juce::MemoryBlock state;
    other.getStateInformation (state);
    h.processor.setStateInformation (state.getData(), (int) state.getSize());
    strip.readout.refresh();
    EXPECT_EQ (strip.readout.getText(), "Radius 0.0123 m");

    // A control touched shows, even before its value moves.
    auto* cpu = h.processor.parameters.getParameter ("maxBlorbs");
    // Only the gesture starts here; the value stays at 32, so the readout cannot be relying on a
    // value change alone.
    cpu->beginChangeGesture();
    strip.readout.refresh();
    EXPECT_EQ (strip.readout.getText(), "CPU 32 bubbles");
    cpu->endChangeGesture();
}

TEST (ParameterReadout, NamesValueAndUnit)
{
    BlorbsAudioProcessor p;
    // Takes the value in the parameter's own unit, sets it through the normalised range and
    // describes what the parameter then holds, so the text also depends on the round trip through
    // that range.
    const auto describe = [&p] (const char* id, float value)
    {
        auto* parameter = p.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        return ParameterReadout::describe (*parameter);
    };

    EXPECT_EQ (describe ("radius", 0.005f), "Radius 0.0050 m");
    EXPECT_EQ (describe ("rate", 0.1f), "Rate 0.100 s");
    EXPECT_EQ (describe ("maxBlorbs", 32.0f), "CPU 32 bubbles");
    EXPECT_EQ (describe ("secondaryEvent", 0.0f), "Secondary off");
    EXPECT_EQ (describe ("secondaryEvent", 1.0f), "Secondary on");
    EXPECT_EQ (describe ("volRelease", 10.0f), "Vol Release 10.000 s");
    EXPECT_EQ (describe ("secondaryDelay", 0.08f), "Secondary Delay 0.080 s");
    EXPECT_EQ (describe ("ampScale", 200.0f), "Amp Scale 200.0");
    EXPECT_EQ (describe ("brightness", 0.75f), "Bright 0.75");
    EXPECT_EQ (describe ("masterVol", 0.5f), "Volume 0.50");
}

// Latches note 60 on all 16 MIDI channels, then looks on each one for what panic sent.
TEST (NoteLatch, PanicReleasesEveryChannel)
{
    std::vector<juce::MidiMessage> sent;
    NoteLatch latch ([&sent] (const juce::MidiMessage& m) { sent.push_back (m); });
    latch.setHold (true);

    for (auto channel = 1; channel <= 16; ++channel)
    {
        latch.keyDown (channel, 60, 0.8f);
        latch.keyUp (channel, 60);
    }

    // Drops what was sent while latching, so only messages from panic can satisfy the checks.
    sent.clear();
    latch.panic();

    for (auto channel = 1; channel <= 16; ++channel)
    {
        SCOPED_TRACE (channel);
        // True when some message on this channel passes the test. Neither order nor number is
        // checked, so panic may send more than the three kinds looked for.
        const auto has = [&] (auto&& test)
        {
            return std::any_of (sent.begin(), sent.end(),
                                [&] (const auto& m) { return m.getChannel() == channel && test (m); });
        };
        EXPECT_TRUE (has ([] (const auto& m) { return m.isNoteOff() && m.getNoteNumber() == 60; }));
        EXPECT_TRUE (has ([] (const auto& m) { return m.isAllNotesOff(); }));
        EXPECT_TRUE (has ([] (const auto& m) { return m.isAllSoundOff(); }));
    }
}

TEST (ParameterReadout, EveryParameterWithItsUnitAndDecimals)
{
    // Times in seconds to the millisecond, the radius in metres to a tenth of a millimetre, the
    // bubble count whole, the level scale to a tenth, the switch as on/off, the rest to hundredths.
    const std::map<juce::String, juce::String> expected {
        { "radius", "Radius 0.0050 m" },
        { "radiusBW", "Radius BW 0.30" },
        { "depth", "Depth 0.50" },
        { "depthBW", "Depth BW 0.20" },
        { "pitchRise", "Pitch Rise 0.50" },
        { "rate", "Rate 0.100 s" },
        { "rateBW", "Rate BW 0.30" },
        { "brightness", "Bright 0.50" },
        { "width", "Width 0.50" },
        { "field", "Field 0.50" },
        { "secondaryEvent", "Secondary on" },
        { "modAttack", "Mod Attack 0.010 s" },
        { "modDecay", "Mod Decay 0.500 s" },
        { "modSustain", "Mod Sustain 0.70" },
        { "modRelease", "Mod Release 1.000 s" },
        { "modAmount", "Mod Amount 0.00" },
        { "maxBlorbs", "CPU 32 bubbles" },
        { "masterVol", "Volume 0.50" },
        { "volAttack", "Vol Attack 0.010 s" },
        { "volDecay", "Vol Decay 0.200 s" },
        { "volSustain", "Vol Sustain 1.00" },
        { "volRelease", "Vol Release 1.000 s" },
        { "secondaryProb", "Secondary Prob 0.30" },
        { "secondaryDelay", "Secondary Delay 0.080 s" },
        { "ampScale", "Amp Scale 200.0" },
        { "phaseOffset", "Phase Offset 1.00" },
    };

    BlorbsAudioProcessor p;
    // With equal counts, and at throwing for an id that is not listed, a parameter added to the
    // table fails here until its text is added above. The texts are those of a fresh processor, so
    // a changed default fails too.
    ASSERT_EQ (expected.size(), parameterTable.size());

    for (const auto& entry : parameterTable)
        EXPECT_EQ (ParameterReadout::describe (*p.parameters.getParameter (entry.id)),
                   expected.at (entry.id));
}

TEST (NoteLatch, HoldOffReleasesTheLatchedNotesButNotTheKeysStillDown)
{
    std::vector<juce::MidiMessage> sent;
    NoteLatch latch ([&sent] (const juce::MidiMessage& m) { sent.push_back (m); });
    // Counts the note-offs sent so far for a note on any channel. JUCE's isNoteOff also accepts a
    // note-on of velocity 0.
    const auto offs = [&sent] (int note)
    {
        return std::count_if (sent.begin(), sent.end(),
                              [note] (const auto& m) { return m.isNoteOff() && m.getNoteNumber() == note; });
    };

    latch.setHold (true);
    latch.keyDown (1, 60, 0.8f);
    latch.keyUp (1, 60);         // latched
    latch.keyDown (1, 64, 0.8f); // still held down
    latch.setHold (false);
    // Exactly one: a note-off at key-up and another at hold off would make two.
    EXPECT_EQ (offs (60), 1);
    EXPECT_EQ (offs (64), 0);

    // Hold is off by now, so this key-up must send its note-off at once.
    latch.keyUp (1, 64);
    EXPECT_EQ (offs (64), 1);
}
