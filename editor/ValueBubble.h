#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The value of the control under the pointer or in the hand ("Rate 0.100 s"), in a small bubble above
// it: the panel's value boxes are too narrow to show one. It floats on the desktop, as the framework's
// own slider pop-ups do, so the panel's children and painting stay as they are; without a window on
// screen (a test, a host that has not shown the panel yet) it keeps its text and state and shows nothing.
class ValueBubble : public juce::Component, public juce::Timer
{
public:
    ValueBubble();
    ~ValueBubble() override;

    // Follows the pointer over this control, which shows this parameter.
    void follow (juce::Component& control, juce::RangedAudioParameter& parameter);

    // The text shown, and whether it is shown (on screen or, without a window, as if it were).
    const juce::String& getText() const noexcept { return text; }
    bool isShowing() const noexcept { return target != nullptr; }

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    void paint (juce::Graphics& g) override;

    // While it shows, the value is read again on every tick: automation or a preset may move it with
    // the hand still.
    void timerCallback() override { refresh(); }

private:
    void showFor (juce::Component* control);
    void hide();
    void refresh();

    std::vector<std::pair<juce::Component*, juce::RangedAudioParameter*>> followed;
    juce::Component* target = nullptr;
    juce::RangedAudioParameter* parameter = nullptr;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueBubble)
};
