#include "VoiceParameters.h"

#include "parameters/ParameterIDs.h"

namespace
{
const std::atomic<float>* find (juce::AudioProcessorValueTreeState& tree, const char* id)
{
    auto* value = tree.getRawParameterValue (id);
    jassert (value != nullptr);
    return value;
}
} // namespace

VoiceParameters::VoiceParameters (juce::AudioProcessorValueTreeState& tree)
    : radius (find (tree, ParameterIDs::radius))
    , radiusBW (find (tree, ParameterIDs::radiusBW))
    , depth (find (tree, ParameterIDs::depth))
    , depthBW (find (tree, ParameterIDs::depthBW))
    , pitchRise (find (tree, ParameterIDs::pitchRise))
    , rate (find (tree, ParameterIDs::rate))
    , rateBW (find (tree, ParameterIDs::rateBW))
    , brightness (find (tree, ParameterIDs::brightness))
    , width (find (tree, ParameterIDs::width))
    , field (find (tree, ParameterIDs::field))
    , maxBlorbs (find (tree, ParameterIDs::maxBlorbs))
    , masterVol (find (tree, ParameterIDs::masterVol))
    , secondaryEvent (find (tree, ParameterIDs::secondaryEvent))
    , modAmount (find (tree, ParameterIDs::modAmount))
    , secondaryProb (find (tree, ParameterIDs::secondaryProb))
    , secondaryDelay (find (tree, ParameterIDs::secondaryDelay))
    , ampScale (find (tree, ParameterIDs::ampScale))
    , phaseOffset (find (tree, ParameterIDs::phaseOffset))
    , modAttack (find (tree, ParameterIDs::modAttack))
    , modDecay (find (tree, ParameterIDs::modDecay))
    , modSustain (find (tree, ParameterIDs::modSustain))
    , modRelease (find (tree, ParameterIDs::modRelease))
    , volAttack (find (tree, ParameterIDs::volAttack))
    , volDecay (find (tree, ParameterIDs::volDecay))
    , volSustain (find (tree, ParameterIDs::volSustain))
    , volRelease (find (tree, ParameterIDs::volRelease))
{
}

VoiceSnapshot VoiceParameters::readSnapshot() const noexcept
{
    VoiceSnapshot s;
    s.bubble.radius = radius->load();
    s.bubble.radiusBW = radiusBW->load();
    s.bubble.depth = depth->load();
    s.bubble.depthBW = depthBW->load();
    s.bubble.pitchRise = pitchRise->load();
    s.scheduler.rate = rate->load();
    s.scheduler.rateBW = rateBW->load();
    s.bubble.brightness = brightness->load();
    s.bubble.width = width->load();
    s.bubble.field = field->load();
    s.scheduler.maxBlorbs = (int) maxBlorbs->load();
    s.masterVol = masterVol->load();
    s.scheduler.secondaryEvent = secondaryEvent->load() > 0.5f;
    s.scheduler.modAmount = modAmount->load();
    s.scheduler.secondaryProb = secondaryProb->load();
    s.scheduler.secondaryDelay = secondaryDelay->load();
    s.bubble.ampScale = ampScale->load();
    s.bubble.phaseOffset = phaseOffset->load();
    return s;
}

juce::ADSR::Parameters VoiceParameters::readModEnvelope() const noexcept
{
    return { modAttack->load(), modDecay->load(), modSustain->load(), modRelease->load() };
}

juce::ADSR::Parameters VoiceParameters::readVolEnvelope() const noexcept
{
    return { volAttack->load(), volDecay->load(), volSustain->load(), volRelease->load() };
}
