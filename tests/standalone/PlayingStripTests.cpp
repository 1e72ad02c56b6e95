// The stand-alone's playing strip: on-screen notes, hold and panic reach the processor as MIDI,
// and the readout follows the parameters from any side.
#include "ProcessorHarness.h"
#include "standalone/PlayingStrip.h"

#include <gtest/gtest.h>

namespace
{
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
        h.render (64, pending);
        pending.clear();
        h.renderLong ((int) (seconds * 44100.0));
    }

    void setHold (bool on) { strip.holdButton.setToggleState (on, juce::sendNotificationSync); }

    ProcessorHarness h;
    juce::MidiBuffer pending;
    std::vector<juce::MidiMessage> sent;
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
    EXPECT_EQ (sent[0].getVelocity(), 64);

    strip.keyboardState.noteOn (1, 64, 1.0f);
    strip.keyboardState.noteOff (1, 60, 0.0f);
    play();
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
    EXPECT_EQ (h.activeVoices(), 6);

    strip.panicButton.onClick();
    EXPECT_FALSE (strip.holdButton.getToggleState());
    play();
    EXPECT_EQ (h.activeVoices(), 0);
    EXPECT_FALSE (strip.keyboardState.isNoteOn (1, 80));
}

TEST_F (StripFixture, ReadoutFollowsHostChangesAndStateLoads)
{
    EXPECT_EQ (strip.readout.getText(), "");

    auto* rate = h.processor.parameters.getParameter ("rate");
    rate->setValueNotifyingHost (rate->convertTo0to1 (0.25f));
    strip.readout.refresh();
    EXPECT_EQ (strip.readout.getText(), "Rate 250 ms");

    // A state that differs only in its radius.
    BlorbsAudioProcessor other;
    juce::MemoryBlock current;
    h.processor.getStateInformation (current);
    other.setStateInformation (current.getData(), (int) current.getSize());
    other.parameters.getParameter ("radius")->setValueNotifyingHost (
        other.parameters.getParameter ("radius")->convertTo0to1 (0.0123f));
    juce::MemoryBlock state;
    other.getStateInformation (state);
    h.processor.setStateInformation (state.getData(), (int) state.getSize());
    strip.readout.refresh();
    EXPECT_EQ (strip.readout.getText(),
               juce::String (juce::CharPointer_UTF8 ("Size \xc2\xb7 Radius 12.3 mm")));

    // A control touched shows, even before its value moves.
    auto* cpu = h.processor.parameters.getParameter ("maxBlorbs");
    cpu->beginChangeGesture();
    strip.readout.refresh();
    EXPECT_EQ (strip.readout.getText(), "CPU 32 bubbles");
    cpu->endChangeGesture();
}
