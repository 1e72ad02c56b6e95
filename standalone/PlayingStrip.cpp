#include "PlayingStrip.h"

#include "editor/Palette.h"

namespace
{
constexpr int margin = 6;
constexpr int rowHeight = 26;
constexpr int defaultVelocity = 100;
constexpr int middleCOctave = 5; // the computer keys' lowest note: 12 * 5 = 60
} // namespace

PlayingStrip::PlayingStrip (juce::AudioProcessor& processor, NoteLatch::Sink midiSink)
    : readout (processor)
    , latch (std::move (midiSink))
{
    keyboard.setAvailableRange (lowestNote, highestNote);
    keyboard.setLowestVisibleKey (lowestNote);
    keyboard.setKeyPressBaseOctave (middleCOctave);
    keyboard.setOctaveForMiddleC (4);
    keyboard.setScrollButtonsVisible (false);
    keyboard.setVelocity (defaultVelocity / 127.0f, false);
    keyboard.setWantsKeyboardFocus (true);
    keyboard.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, Palette::accent);
    keyboard.setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId,
                        Palette::accent.withAlpha (0.3f));
    keyboardState.addListener (this);

    velocity.setSliderStyle (juce::Slider::LinearHorizontal);
    velocity.setRange (1.0, 127.0, 1.0);
    velocity.setValue (defaultVelocity, juce::dontSendNotification);
    velocity.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 36, rowHeight - 6);
    velocity.setTextValueSuffix ("");
    velocity.setTooltip ("Velocity of the notes played here");
    velocity.setColour (juce::Slider::trackColourId, Palette::track);
    velocity.setColour (juce::Slider::thumbColourId, juce::Colours::white);
    velocity.setColour (juce::Slider::textBoxBackgroundColourId, Palette::textBoxBackground);
    velocity.setColour (juce::Slider::textBoxOutlineColourId, Palette::textBoxOutline);
    velocity.onValueChange = [this] { keyboard.setVelocity ((float) velocity.getValue() / 127.0f, false); };

    holdButton.setColour (juce::ToggleButton::tickColourId, Palette::accent);
    holdButton.setWantsKeyboardFocus (false);
    holdButton.onClick = [this] { latch.setHold (holdButton.getToggleState()); };

    panicButton.setWantsKeyboardFocus (false);
    panicButton.onClick = [this]
    {
        holdButton.setToggleState (false, juce::dontSendNotification);
        latch.setHold (false);
        keyboardState.allNotesOff (0);
        latch.panic();
    };

    velocity.setWantsKeyboardFocus (false);

    for (auto* child : std::initializer_list<juce::Component*> { &velocity, &holdButton, &panicButton,
                                                                 &readout, &keyboard })
        addAndMakeVisible (child);

    setSize (width, height);
}

PlayingStrip::~PlayingStrip() { keyboardState.removeListener (this); }

void PlayingStrip::paint (juce::Graphics& g)
{
    g.fillAll (Palette::frame);
    g.setColour (Palette::caption);
    g.setFont (13.0f);
    g.drawText ("Velocity", margin, margin, 56, rowHeight, juce::Justification::centredLeft);
}

void PlayingStrip::resized()
{
    auto area = getLocalBounds().reduced (margin);
    auto row = area.removeFromTop (rowHeight);
    row.removeFromLeft (58);
    velocity.setBounds (row.removeFromLeft (150));
    row.removeFromLeft (margin);
    holdButton.setBounds (row.removeFromLeft (64));
    panicButton.setBounds (row.removeFromLeft (60).reduced (0, 1));
    row.removeFromLeft (margin);
    readout.setBounds (row);

    area.removeFromTop (margin);
    keyboard.setBounds (area);
    keyboard.setKeyWidth ((float) area.getWidth() / 21.0f); // three octaves of white keys
}

void PlayingStrip::handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float noteVelocity)
{
    latch.keyDown (channel, note, noteVelocity);
}

void PlayingStrip::handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float)
{
    latch.keyUp (channel, note);
}
