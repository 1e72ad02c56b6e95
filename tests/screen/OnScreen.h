#pragma once

// What a display shows: the faces put on a real X display (Xvfb in the test command) and read back
// from the screen's own pixels, beside what a fresh paint of the same component draws.
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace OnScreen
{
// Xvfb runs no window manager, so the atoms one defines do not exist and a window's request to set
// them fails: not fatal, as in a session with one (other failures are reported on stderr).
void reportDisplayErrors();

// Runs `work` on the message thread and waits for it.
void onMessageThread (std::function<void()> work);

// Lets the message thread run for a while: long enough for a change to be painted on screen.
void settle (int milliseconds = 400);

// The screen's pixels over an area of it, as the X server holds them.
juce::Image grab (juce::Rectangle<int> screenArea);

// How many pixels of two images of one size differ by more than `tolerance` in any channel.
int differingPixels (const juce::Image& a, const juce::Image& b, int tolerance = 24);

// What the component shows on screen now, and what painting it afresh draws: the same picture once
// the framework has painted every change.
juce::Image shown (juce::Component& component);
juce::Image painted (juce::Component& component);

// The pixels by which the screen still differs from a fresh paint of the component, once the
// framework has had up to 15 s to paint (a machine loaded by the rest of the suite paints late).
int unpaintedPixels (juce::Component& component);
} // namespace OnScreen
