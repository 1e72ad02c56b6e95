#include "ValueBubble.h"

#include "Palette.h"
#include "standalone/ParameterReadout.h"

namespace
{
constexpr int refreshHz = 30;
constexpr float fontHeight = 13.0f;
constexpr int padding = 6, height = 20, gap = 4;

// The framework's default face at this height; JUCE 8 deprecates the constructor JUCE 7 has.
juce::Font bubbleFont()
{
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    JUCE_BEGIN_IGNORE_WARNINGS_MSVC (4996)
    return juce::Font (fontHeight);
    JUCE_END_IGNORE_WARNINGS_MSVC
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}
} // namespace

ValueBubble::ValueBubble()
{
    setInterceptsMouseClicks (false, false);
    setAlwaysOnTop (true);
}

ValueBubble::~ValueBubble()
{
    for (auto& [control, p] : followed)
        control->removeMouseListener (this);
}

void ValueBubble::follow (juce::Component& control, juce::RangedAudioParameter& parameterShown)
{
    control.addMouseListener (this, false);
    followed.emplace_back (&control, &parameterShown);
}

void ValueBubble::mouseEnter (const juce::MouseEvent& e) { showFor (e.eventComponent); }

void ValueBubble::mouseExit (const juce::MouseEvent& e)
{
    // A drag goes on outside the control; the bubble stays with it until the button comes up.
    if (! e.mods.isAnyMouseButtonDown())
        hide();
}

void ValueBubble::mouseDown (const juce::MouseEvent& e) { showFor (e.eventComponent); }

void ValueBubble::mouseDrag (const juce::MouseEvent& e) { showFor (e.eventComponent); }

void ValueBubble::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent == nullptr || ! e.eventComponent->getLocalBounds().contains (e.getPosition()))
        hide();
}

void ValueBubble::showFor (juce::Component* control)
{
    const auto it = std::find_if (followed.begin(), followed.end(),
                                  [control] (const auto& entry) { return entry.first == control; });

    if (it == followed.end())
        return;

    target = it->first;
    parameter = it->second;
    refresh();
    startTimerHz (refreshHz);
}

void ValueBubble::hide()
{
    stopTimer();
    target = nullptr;
    parameter = nullptr;
    setVisible (false);
}

void ValueBubble::refresh()
{
    if (target == nullptr || parameter == nullptr)
        return;

    const auto described = ParameterReadout::describe (*parameter);

    if (described != text)
    {
        text = described;
        repaint();
    }

    // Only a control on a window on screen has somewhere to float the bubble.
    if (target->getPeer() == nullptr)
        return;

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (bubbleFont(), text, 0.0f, 0.0f);
    const auto width = juce::roundToInt (glyphs.getBoundingBox (0, -1, true).getWidth()) + 2 * padding;
    const auto above = target->getScreenBounds();
    setBounds (above.getCentreX() - width / 2, above.getY() - height - gap, width, height);

    if (! isOnDesktop())
        addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses
                      | juce::ComponentPeer::windowIgnoresMouseClicks);

    setVisible (true);
    toFront (false);
}

void ValueBubble::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (Palette::textBoxBackground);
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (Palette::accent);
    g.drawRoundedRectangle (area, 4.0f, 1.0f);
    g.setColour (Palette::caption);
    g.setFont (bubbleFont());
    g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
}
