#include "parameters/ParameterTable.h"
#include "processor/BlorbsAudioProcessor.h"
#include "standalone/ParameterReadout.h"

#include <gtest/gtest.h>

#include <map>

TEST (ParameterReadout, NamesValueAndUnit)
{
    BlorbsAudioProcessor p;
    const auto describe = [&p] (const char* id, float value)
    {
        auto* parameter = p.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        return ParameterReadout::describe (*parameter);
    };

    EXPECT_EQ (describe ("radius", 0.005f), "Radius 0.0050 m");
    EXPECT_EQ (describe ("rate", 0.1f), "Rate 0.100 s");
    EXPECT_EQ (describe ("maxBlorbs", 32.0f), "CPU 32 bubbles");
    EXPECT_EQ (describe ("secondaryEvent", 0.0f), "Secondary off");
    EXPECT_EQ (describe ("secondaryEvent", 1.0f), "Secondary on");
    EXPECT_EQ (describe ("volRelease", 10.0f), "Vol Release 10.000 s");
    EXPECT_EQ (describe ("secondaryDelay", 0.08f), "Secondary Delay 0.080 s");
    EXPECT_EQ (describe ("ampScale", 200.0f), "Amp Scale 200.0");
    EXPECT_EQ (describe ("brightness", 0.75f), "Bright 0.75");
    EXPECT_EQ (describe ("masterVol", 0.5f), "Volume 0.50");
}

TEST (ParameterReadout, EveryParameterWithItsUnitAndDecimals)
{
    // Times in seconds to the millisecond, the radius in metres to a tenth of a millimetre, the
    // bubble count whole, the level scale to a tenth, the switch as on/off, the rest to hundredths.
    const std::map<juce::String, juce::String> expected {
        { "radius", "Radius 0.0050 m" },
        { "radiusBW", "Radius BW 0.30" },
        { "depth", "Depth 0.50" },
        { "depthBW", "Depth BW 0.20" },
        { "pitchRise", "Pitch Rise 0.50" },
        { "rate", "Rate 0.100 s" },
        { "rateBW", "Rate BW 0.30" },
        { "brightness", "Bright 0.50" },
        { "width", "Width 0.50" },
        { "field", "Field 0.50" },
        { "secondaryEvent", "Secondary on" },
        { "modAttack", "Mod Attack 0.010 s" },
        { "modDecay", "Mod Decay 0.500 s" },
        { "modSustain", "Mod Sustain 0.70" },
        { "modRelease", "Mod Release 1.000 s" },
        { "modAmount", "Mod Amount 0.00" },
        { "maxBlorbs", "CPU 32 bubbles" },
        { "masterVol", "Volume 0.50" },
        { "volAttack", "Vol Attack 0.010 s" },
        { "volDecay", "Vol Decay 0.200 s" },
        { "volSustain", "Vol Sustain 1.00" },
        { "volRelease", "Vol Release 1.000 s" },
        { "secondaryProb", "Secondary Prob 0.30" },
        { "secondaryDelay", "Secondary Delay 0.080 s" },
        { "ampScale", "Amp Scale 200.0" },
        { "phaseOffset", "Phase Offset 1.00" },
    };

    BlorbsAudioProcessor p;
    ASSERT_EQ (expected.size(), parameterTable.size());

    for (const auto& entry : parameterTable)
        EXPECT_EQ (ParameterReadout::describe (*p.parameters.getParameter (entry.id)),
                   expected.at (entry.id));
}
