#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// A delivery target's loudness by its name (broadcast, games, streaming): what --target sets.
struct DeliveryTarget
{
    const char* name;
    double loudness;    // LUFS (LKFS), integrated
    double truePeak;    // dBTP, the ceiling
    double tolerance;   // LU either side the target allows
    const char* source; // the recommendation it comes from

    static const std::vector<DeliveryTarget>& all();

    // By its name; nullptr for none.
    static const DeliveryTarget* find (const juce::String& name);

    // "ebu-r128, atsc-a85, ..."
    static juce::String names();
};
