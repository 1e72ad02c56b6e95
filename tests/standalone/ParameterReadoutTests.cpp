#include "parameters/ParameterTable.h"
#include "processor/BlorbsAudioProcessor.h"
#include "standalone/ParameterReadout.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// The panel's name, then the host's where it differs.
juce::String both (const char* panel, const char* host)
{
    return juce::String (panel) + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) + host;
}
} // namespace

TEST (ParameterReadout, NamesValueAndUnit)
{
    BlorbsAudioProcessor p;
    const auto describe = [&p] (const char* id, float value)
    {
        auto* parameter = p.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        return ParameterReadout::describe (*parameter);
    };

    EXPECT_EQ (describe ("radius", 0.005f), both ("Size", "Radius 5.0 mm"));
    EXPECT_EQ (describe ("radius", 0.02f), both ("Size", "Radius 20.0 mm"));
    EXPECT_EQ (describe ("rate", 0.1f), "Rate 100 ms");
    EXPECT_EQ (describe ("rate", 1.5f), "Rate 1.50 s");
    EXPECT_EQ (describe ("rate", 0.9996f), "Rate 1.00 s") << "1000 ms is a second";
    EXPECT_EQ (describe ("maxBlorbs", 32.0f), "CPU 32 bubbles");
    EXPECT_EQ (describe ("secondaryEvent", 0.0f), both ("Sync", "Secondary off"));
    EXPECT_EQ (describe ("secondaryEvent", 1.0f), both ("Sync", "Secondary on"));
    EXPECT_EQ (describe ("volRelease", 10.0f), both ("Vol R", "Vol Release 10.00 s"));
    EXPECT_EQ (describe ("secondaryDelay", 0.08f), both ("Delay", "Secondary Delay 80 ms"));
    EXPECT_EQ (describe ("ampScale", 200.0f), both ("Gain", "Amp Scale 200.0"));
    EXPECT_EQ (describe ("brightness", 0.75f), "Bright 0.75");
    EXPECT_EQ (describe ("masterVol", 0.5f), both ("Amp", "Volume 0.50"));
}

TEST (ParameterReadout, EveryParameterWithItsUnitAndDecimals)
{
    // Times under a second in milliseconds, longer ones in seconds to the hundredth, the radius in
    // millimetres to the tenth, the bubble count whole, the level scale to a tenth, the switch as
    // on/off, the rest to hundredths.
    const std::map<juce::String, juce::String> expected {
        { "radius", both ("Size", "Radius 5.0 mm") },
        { "radiusBW", both ("BW", "Radius BW 0.30") },
        { "depth", "Depth 0.50" },
        { "depthBW", both ("BW", "Depth BW 0.20") },
        { "pitchRise", both ("Pitch", "Pitch Rise 0.50") },
        { "rate", "Rate 100 ms" },
        { "rateBW", both ("BW", "Rate BW 0.30") },
        { "brightness", "Bright 0.50" },
        { "width", both ("Wide", "Width 0.50") },
        { "field", "Field 0.50" },
        { "secondaryEvent", both ("Sync", "Secondary on") },
        { "modAttack", both ("Mod A", "Mod Attack 10 ms") },
        { "modDecay", both ("Mod D", "Mod Decay 500 ms") },
        { "modSustain", both ("Mod S", "Mod Sustain 0.70") },
        { "modRelease", both ("Mod R", "Mod Release 1.00 s") },
        { "modAmount", both ("Mod", "Mod Amount 0.00") },
        { "maxBlorbs", "CPU 32 bubbles" },
        { "masterVol", both ("Amp", "Volume 0.50") },
        { "volAttack", both ("Vol A", "Vol Attack 10 ms") },
        { "volDecay", both ("Vol D", "Vol Decay 200 ms") },
        { "volSustain", both ("Vol S", "Vol Sustain 1.00") },
        { "volRelease", both ("Vol R", "Vol Release 1.00 s") },
        { "secondaryProb", both ("Prob", "Secondary Prob 0.30") },
        { "secondaryDelay", both ("Delay", "Secondary Delay 80 ms") },
        { "ampScale", both ("Gain", "Amp Scale 200.0") },
        { "phaseOffset", both ("Phase", "Phase Offset 1.00") },
    };

    BlorbsAudioProcessor p;
    ASSERT_EQ (expected.size(), parameterTable.size());

    for (const auto& entry : parameterTable)
        EXPECT_EQ (ParameterReadout::describe (*p.parameters.getParameter (entry.id)),
                   expected.at (entry.id));
}
