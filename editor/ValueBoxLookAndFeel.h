#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The framework's look but for the vertical sliders' value boxes: a font and margins that give a
// value in its unit ("20.0 mm", "100 ms") room in the 48-pixel box, never squeezed or cut.
class ValueBoxLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr float fontHeight = 11.0f;

    static juce::Font valueFont();

    juce::Label* createSliderTextBox (juce::Slider& slider) override;
};
