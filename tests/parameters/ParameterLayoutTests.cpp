#include "processor/BlorbsAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
struct Expected
{
    const char* id;
    const char* name;
    float minimum, maximum, skew, defaultValue;
};

// The instrument's published parameter table, in host index order.
const Expected expectedTable[] = {
    { "radius", "Radius", 0.00015f, 0.02f, 0.3f, 0.005f },
    { "radiusBW", "Radius BW", 0.0f, 1.0f, 1.0f, 0.3f },
    { "depth", "Depth", 0.0f, 1.0f, 1.0f, 0.5f },
    { "depthBW", "Depth BW", 0.0f, 1.0f, 1.0f, 0.2f },
    { "pitchRise", "Pitch Rise", 0.0f, 1.0f, 1.0f, 0.5f },
    { "rate", "Rate", 0.002f, 2.0f, 0.5f, 0.1f },
    { "rateBW", "Rate BW", 0.0f, 1.0f, 1.0f, 0.3f },
    { "brightness", "Bright", 0.0f, 1.0f, 1.0f, 0.5f },
    { "width", "Width", 0.0f, 1.5f, 1.0f, 0.5f },
    { "field", "Field", 0.0f, 1.0f, 1.0f, 0.5f },
    { "secondaryEvent", "Secondary", 0.0f, 1.0f, 0.0f, 1.0f },
    { "modAttack", "Mod Attack", 0.001f, 5.0f, 0.5f, 0.01f },
    { "modDecay", "Mod Decay", 0.001f, 5.0f, 0.5f, 0.5f },
    { "modSustain", "Mod Sustain", 0.0f, 1.0f, 1.0f, 0.7f },
    { "modRelease", "Mod Release", 0.001f, 5.0f, 0.5f, 1.0f },
    { "modAmount", "Mod Amount", 0.0f, 1.0f, 1.0f, 0.0f },
    { "maxBlorbs", "CPU", 1.0f, 128.0f, 0.0f, 32.0f },
    { "masterVol", "Volume", 0.0f, 1.0f, 1.0f, 0.5f },
    { "volAttack", "Vol Attack", 0.001f, 2.0f, 0.5f, 0.01f },
    { "volDecay", "Vol Decay", 0.001f, 5.0f, 0.5f, 0.2f },
    { "volSustain", "Vol Sustain", 0.0f, 1.0f, 1.0f, 1.0f },
    { "volRelease", "Vol Release", 0.001f, 10.0f, 0.5f, 1.0f },
    { "secondaryProb", "Secondary Prob", 0.0f, 1.0f, 1.0f, 0.3f },
    { "secondaryDelay", "Secondary Delay", 0.0f, 0.2f, 1.0f, 0.08f },
    { "ampScale", "Amp Scale", 1.0f, 500.0f, 0.3f, 200.0f },
    { "phaseOffset", "Phase Offset", 0.0f, 1.0f, 1.0f, 1.0f },
};
} // namespace

TEST (Parameters, HostSeesTheTableInOrderWithDefaultsAndNoLabels)
{
    BlorbsAudioProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 26);

    for (int i = 0; i < 26; ++i)
    {
        const auto& e = expectedTable[i];
        SCOPED_TRACE (e.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), e.id);
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (p->getLabel(), "");
        EXPECT_EQ (p->getParameterIndex(), i);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());

        const auto& range = p->getNormalisableRange();
        EXPECT_EQ (range.start, e.minimum);
        EXPECT_EQ (range.end, e.maximum);
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (e.id)->load(), e.defaultValue);

        if (dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr)
        {
            EXPECT_EQ (range.interval, 0.0f);
            EXPECT_EQ (range.skew, e.skew);
            EXPECT_FALSE (range.symmetricSkew);
        }
    }

    EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (params[16]), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (params[10]), nullptr);
}

TEST (Parameters, NormalisedDefaults)
{
    BlorbsAudioProcessor processor;
    const auto normalised = [&] (const char* id)
    { return processor.parameters.getParameter (id)->getValue(); };

    EXPECT_NEAR (normalised ("radius"), 0.6552f, 1e-4f);
    EXPECT_NEAR (normalised ("rate"), 0.2215f, 1e-4f);
    EXPECT_NEAR (normalised ("ampScale"), 0.7590f, 1e-4f);
    EXPECT_NEAR (normalised ("width"), 1.0f / 3.0f, 1e-6f);
    EXPECT_EQ (normalised ("modAmount"), 0.0f);
}

TEST (Parameters, MaxBlorbsTakesOnlyWholeNumbersInRange)
{
    BlorbsAudioProcessor processor;
    auto* p = processor.parameters.getParameter ("maxBlorbs");

    for (const auto& [real, expected] :
         { std::pair { 7.4f, 7.0f }, { 0.0f, 1.0f }, { 300.0f, 128.0f }, { 64.6f, 65.0f } })
    {
        p->setValueNotifyingHost (p->convertTo0to1 (real));
        EXPECT_EQ (processor.parameters.getRawParameterValue ("maxBlorbs")->load(), expected) << real;
    }
}

TEST (Parameters, IdsAreCaseSensitive)
{
    BlorbsAudioProcessor processor;

    for (const auto* id : { "Radius", "RADIUS", "radiusbw", "masterVOL", "secondaryevent", "maxblorbs" })
    {
        EXPECT_EQ (processor.parameters.getParameter (id), nullptr) << id;
        EXPECT_EQ (processor.parameters.getRawParameterValue (id), nullptr) << id;
    }

    EXPECT_NE (processor.parameters.getParameter ("radiusBW"), nullptr);
}
