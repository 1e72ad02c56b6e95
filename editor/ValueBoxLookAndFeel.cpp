#include "ValueBoxLookAndFeel.h"

juce::Font ValueBoxLookAndFeel::valueFont()
{
    // The legacy-metrics constructor, as the panel's captions; JUCE 8 deprecates it.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    JUCE_BEGIN_IGNORE_WARNINGS_MSVC (4996)
    return juce::Font ("Arial", fontHeight, juce::Font::plain);
    JUCE_END_IGNORE_WARNINGS_MSVC
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

juce::Label* ValueBoxLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (valueFont());
    label->setBorderSize ({ 1, 2, 1, 2 });
    label->setMinimumHorizontalScale (1.0f);
    return label;
}
