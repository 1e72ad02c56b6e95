#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The value of the control under the pointer or in the hand ("Size · Radius 5.0 mm"), in a small
// bubble above it: the knobs have no value box. A child of the panel, in the panel's own coordinates
// and scale, so it is drawn with it (round corners over the panel, with or without a compositor); it
// stays whole inside the panel and on screen, above the control and its caption, never over either.
class ValueBubble : public juce::Component, public juce::Timer
{
public:
    static constexpr int height = 20, gap = 3;

    ValueBubble();
    ~ValueBubble() override;

    // Follows the pointer over this control, which shows this parameter.
    void follow (juce::Component& control, juce::RangedAudioParameter& parameter);

    // The panel's area, and for a followed control what the bubble leaves clear (the control and its
    // caption), in the panel's own coordinates.
    void setPanelBounds (juce::Rectangle<int> area) { panel = area; }
    void keepClearOf (juce::Component& control, juce::Rectangle<int> area);

    // Where the bubble goes for text this wide over `clear`, inside `limits`.
    static juce::Rectangle<int> placeOver (juce::Rectangle<int> clear, int width,
                                           juce::Rectangle<int> limits);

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

    juce::Rectangle<int> limits() const;

    struct Followed
    {
        juce::Component* control;
        juce::RangedAudioParameter* parameter;
        juce::Rectangle<int> clear;
    };

    std::vector<Followed> followed;
    juce::Rectangle<int> panel;
    juce::Component* target = nullptr;
    juce::Rectangle<int> targetClear;
    juce::RangedAudioParameter* parameter = nullptr;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueBubble)
};
