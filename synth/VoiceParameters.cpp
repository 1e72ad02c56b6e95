#include "VoiceParameters.h"

#include "BubbleLanes.h"

// The pool has a slot for every bubble the CPU control allows, and no more.
static_assert (findParameterSpec (ParameterIDs::maxBlorbs)->maximum == (float) BubbleLanes::size);

VoiceParameters::VoiceParameters (juce::AudioProcessorValueTreeState& tree)
{
    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        values[i] = tree.getRawParameterValue (parameterTable[i].id);
        jassert (values[i] != nullptr);
    }
}

VoiceSnapshot VoiceParameters::readSnapshot() const noexcept
{
    VoiceSnapshot s;
    s.bubble.radius = value<ParameterIDs::radius>();
    s.bubble.radiusBW = value<ParameterIDs::radiusBW>();
    s.bubble.depth = value<ParameterIDs::depth>();
    s.bubble.depthBW = value<ParameterIDs::depthBW>();
    s.bubble.pitchRise = value<ParameterIDs::pitchRise>();
    s.scheduler.rate = value<ParameterIDs::rate>();
    s.scheduler.rateBW = value<ParameterIDs::rateBW>();
    s.bubble.brightness = value<ParameterIDs::brightness>();
    s.bubble.width = value<ParameterIDs::width>();
    s.bubble.field = value<ParameterIDs::field>();
    s.scheduler.maxBlorbs = (int) value<ParameterIDs::maxBlorbs>();
    s.masterVol = value<ParameterIDs::masterVol>();
    s.scheduler.secondaryEvent = value<ParameterIDs::secondaryEvent>() > 0.5f;
    s.scheduler.modAmount = value<ParameterIDs::modAmount>();
    s.scheduler.secondaryProb = value<ParameterIDs::secondaryProb>();
    s.scheduler.secondaryDelay = value<ParameterIDs::secondaryDelay>();
    s.bubble.ampScale = value<ParameterIDs::ampScale>();
    s.bubble.phaseOffset = value<ParameterIDs::phaseOffset>();
    return s;
}

juce::ADSR::Parameters VoiceParameters::readModEnvelope() const noexcept
{
    return { value<ParameterIDs::modAttack>(), value<ParameterIDs::modDecay>(),
             value<ParameterIDs::modSustain>(), value<ParameterIDs::modRelease>() };
}

juce::ADSR::Parameters VoiceParameters::readVolEnvelope() const noexcept
{
    return { value<ParameterIDs::volAttack>(), value<ParameterIDs::volDecay>(),
             value<ParameterIDs::volSustain>(), value<ParameterIDs::volRelease>() };
}
