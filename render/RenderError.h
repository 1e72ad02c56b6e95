#pragma once

#include <juce_core/juce_core.h>

// A render that cannot go ahead: a one-line message and the exit status that goes with it.
struct RenderError
{
    static constexpr int badInput = 2;
    static constexpr int cannotWrite = 1;

    juce::String message;
    int exitCode = badInput;
};
