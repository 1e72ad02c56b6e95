#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A pointer event on a control, at a point of it, with or without the button down.
inline juce::MouseEvent pointerOn (juce::Component& control, juce::Point<float> at, bool buttonDown = false)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             at,
             buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &control,
             &control,
             now,
             at,
             now,
             1,
             false };
}
