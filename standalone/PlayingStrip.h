#pragma once

#include "NoteLatch.h"
#include "ParameterReadout.h"

#include <juce_audio_utils/juce_audio_utils.h>

// The stand-alone's way to play without a controller, below the plug-in's panel: velocity, hold,
// panic, the value readout and a three-octave keyboard around middle C, played with the mouse or
// the computer keys, whose notes go out through one MIDI sink.
class PlayingStrip : public juce::Component, private juce::MidiKeyboardState::Listener
{
public:
    static constexpr int width = 550;
    static constexpr int height = 118;
    static constexpr int lowestNote = 48, highestNote = 83;

    PlayingStrip (juce::AudioProcessor& processor, NoteLatch::Sink midiSink);
    ~PlayingStrip() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::MidiKeyboardState keyboardState;
    juce::MidiKeyboardComponent keyboard { keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard };
    juce::Slider velocity;
    juce::ToggleButton holdButton { "Hold" };
    juce::TextButton panicButton { "Panic" };
    ParameterReadout readout;

private:
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float noteVelocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float) override;

    NoteLatch latch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayingStrip)
};
