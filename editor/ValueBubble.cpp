#include "ValueBubble.h"

#include "Palette.h"
#include "standalone/ParameterReadout.h"

namespace
{
constexpr int refreshHz = 30;
constexpr float fontHeight = 13.0f;
constexpr int padding = 6;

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
    for (auto& f : followed)
        f.control->removeMouseListener (this);
}

void ValueBubble::follow (juce::Component& control, juce::RangedAudioParameter& parameterShown)
{
    control.addMouseListener (this, false);
    followed.push_back ({ &control, &parameterShown, control.getBounds() });
}

void ValueBubble::keepClearOf (juce::Component& control, juce::Rectangle<int> area)
{
    for (auto& f : followed)
        if (f.control == &control)
            f.clear = area;

    if (target == &control)
    {
        targetClear = area;
        refresh();
    }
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
                                  [control] (const auto& entry) { return entry.control == control; });

    if (it == followed.end())
        return;

    target = it->control;
    parameter = it->parameter;
    targetClear = it->clear;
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

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (bubbleFont(), text, 0.0f, 0.0f);
    const auto width = (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth()) + 2 * padding;
    setBounds (placeOver (targetClear, width, limits()));
    setVisible (true);
    toFront (false);
}

juce::Rectangle<int> ValueBubble::limits() const
{
    auto area =
        panel.isEmpty() && getParentComponent() != nullptr ? getParentComponent()->getLocalBounds() : panel;

    // On screen too, where the panel runs off it: the display's area in the panel's own coordinates.
    if (auto* parent = getParentComponent(); parent != nullptr && parent->getPeer() != nullptr)
    {
        if (const auto* display =
                juce::Desktop::getInstance().getDisplays().getDisplayForRect (parent->getScreenBounds()))
        {
            const auto onScreen = parent->getLocalArea (nullptr, display->userArea)
                                      .toFloat()
                                      .transformedBy (getTransform().inverted());
            // Rounded inwards: a bubble on the panel's whole units there is whole on screen.
            const auto inside = juce::Rectangle<int>::leftTopRightBottom (
                (int) std::ceil (onScreen.getX()), (int) std::ceil (onScreen.getY()),
                (int) std::floor (onScreen.getRight()), (int) std::floor (onScreen.getBottom()));
            const auto visible = area.getIntersection (inside);

            if (visible.getWidth() > 0 && visible.getHeight() >= height)
                area = visible;
        }
    }

    return area;
}

juce::Rectangle<int> ValueBubble::placeOver (juce::Rectangle<int> clear, int width,
                                             juce::Rectangle<int> limits)
{
    // Centred over what it keeps clear, pushed in from the sides; below it only where there is no room
    // above (the panel's top edge).
    const auto w = std::min (width, limits.getWidth());
    const auto x = juce::jlimit (limits.getX(), limits.getRight() - w, clear.getCentreX() - w / 2);
    auto y = clear.getY() - gap - height;

    if (y < limits.getY())
        y = clear.getBottom() + gap;

    return { x, juce::jlimit (limits.getY(), std::max (limits.getY(), limits.getBottom() - height), y), w,
             height };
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
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}
