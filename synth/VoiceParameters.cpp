#include "VoiceParameters.h"

#include "parameters/ParameterIDs.h"

VoiceParameters::VoiceParameters (juce::AudioProcessorValueTreeState& parameters)
{
    const auto find = [&parameters] (const char* id)
    {
        auto* value = parameters.getRawParameterValue (id);
        jassert (value != nullptr);
        return value;
    };

    using namespace ParameterIDs;
    this->radius = find (radius);
    this->radiusBW = find (radiusBW);
    this->depth = find (depth);
    this->depthBW = find (depthBW);
    this->pitchRise = find (pitchRise);
    this->rate = find (rate);
    this->rateBW = find (rateBW);
    this->brightness = find (brightness);
    this->width = find (width);
    this->field = find (field);
    this->maxBlorbs = find (maxBlorbs);
    this->masterVol = find (masterVol);
    this->secondaryEvent = find (secondaryEvent);
    this->modAmount = find (modAmount);
    this->secondaryProb = find (secondaryProb);
    this->secondaryDelay = find (secondaryDelay);
    this->ampScale = find (ampScale);
    this->phaseOffset = find (phaseOffset);
    this->modAttack = find (modAttack);
    this->modDecay = find (modDecay);
    this->modSustain = find (modSustain);
    this->modRelease = find (modRelease);
    this->volAttack = find (volAttack);
    this->volDecay = find (volDecay);
    this->volSustain = find (volSustain);
    this->volRelease = find (volRelease);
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
