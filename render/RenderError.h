#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// A render that cannot go ahead: a one-line message and the exit status that goes with it.
struct RenderError
{
    static constexpr int badInput = 2;
    static constexpr int cannotWrite = 1;
    static constexpr int interrupted = 130; // stopped by a signal: the caller's status is 128 + its number

    juce::String message;
    int exitCode = badInput;
};

// For the long passes over a whole take: a stop asked for is honoured within a fraction of a second.
inline void stopIfCancelled (const std::atomic<bool>* cancelled)
{
    if (cancelled != nullptr && cancelled->load (std::memory_order_relaxed))
        throw RenderError { "interrupted", RenderError::interrupted };
}
