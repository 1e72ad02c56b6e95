#include "ParameterReadout.h"

#include "editor/Palette.h"
#include "parameters/ParameterTable.h"

namespace
{
struct Display
{
    int decimals;
    const char* unit;
};

Display displayFor (const juce::String& id)
{
    const auto* entry = findParameterSpec (id.toStdString());
    return entry != nullptr ? Display { entry->decimals, entry->unit } : Display { 2, "" };
}

constexpr auto refreshHz = 30;
} // namespace

ParameterReadout::ParameterReadout (juce::AudioProcessor& processorToFollow)
    : processor (processorToFollow)
{
    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);

    setInterceptsMouseClicks (false, false);
    startTimerHz (refreshHz);
}

ParameterReadout::~ParameterReadout()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
}

juce::String ParameterReadout::describe (const juce::RangedAudioParameter& parameter)
{
    const auto name = parameter.getName (64);
    const auto value = parameter.convertFrom0to1 (parameter.getValue());

    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return name + (value >= 0.5f ? " on" : " off");

    const auto display = displayFor (parameter.paramID);
    const auto number = display.decimals == 0 ? juce::String (juce::roundToInt (value))
                                              : juce::String (value, display.decimals);
    return name + " " + number + display.unit;
}

void ParameterReadout::refresh()
{
    const auto index = latest.exchange (-1);

    if (index >= 0)
        shown = index;

    const auto& parameters = processor.getParameters();

    if (! juce::isPositiveAndBelow (shown, parameters.size()))
        return;

    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[shown]))
    {
        const auto described = describe (*ranged);

        if (described != text)
        {
            text = described;
            repaint();
        }
    }
}

void ParameterReadout::paint (juce::Graphics& g)
{
    g.setColour (Palette::textBoxBackground);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
    g.setColour (Palette::caption);
    g.setFont (15.0f);
    g.drawText (text.isEmpty() ? juce::String ("Values show here") : text, getLocalBounds().reduced (8, 0),
                juce::Justification::centredLeft, true);
}
