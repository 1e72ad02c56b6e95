#include "ParameterReadout.h"

#include "editor/Palette.h"
#include "parameters/ParameterTable.h"
#include "parameters/ValueText.h"

namespace
{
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
    const auto* entry = findParameterEntry (parameter.paramID.toStdString());

    if (entry == nullptr)
        return name + " " + parameter.getCurrentValueAsText();

    // The panel's name first, then the host's where it differs: the control and its automation lane.
    const juce::String panelName (entry->panelName);
    const auto names = panelName == name
                           ? panelName
                           : panelName + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) + name;
    return names + " " + juce::String (ValueText::format (*entry, value));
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
