#include "VoiceSettings.h"

#include "BubbleLanes.h"
#include "Subnormals.h"

// The pool has a slot for every bubble the CPU control allows, and no more.
static_assert (findParameterEntry (ParameterIDs::maxBlorbs)->maximum == (float) BubbleLanes::size);

namespace VoiceSettings
{
namespace
{
// A parameter's place in the values, found when the code is compiled.
template <const char* const& id>
constexpr size_t at = parameterIndex (id);

// A subnormal setting is read as flush-to-zero reads it, whatever the caller's mode.
Values flushed (const Values& values) noexcept
{
    auto v = values;

    for (auto& value : v)
        value = Subnormals::flush (value);

    return v;
}
} // namespace

VoiceSnapshot snapshotOf (const Values& values) noexcept
{
    const auto v = flushed (values);
    VoiceSnapshot s;
    s.bubble.radius = v[at<ParameterIDs::radius>];
    s.bubble.radiusBW = v[at<ParameterIDs::radiusBW>];
    s.bubble.depth = v[at<ParameterIDs::depth>];
    s.bubble.depthBW = v[at<ParameterIDs::depthBW>];
    s.bubble.pitchRise = v[at<ParameterIDs::pitchRise>];
    s.scheduler.rate = v[at<ParameterIDs::rate>];
    s.scheduler.rateBW = v[at<ParameterIDs::rateBW>];
    s.bubble.brightness = v[at<ParameterIDs::brightness>];
    s.bubble.width = v[at<ParameterIDs::width>];
    s.bubble.field = v[at<ParameterIDs::field>];
    s.scheduler.maxBlorbs = (int) v[at<ParameterIDs::maxBlorbs>];
    s.masterVol = v[at<ParameterIDs::masterVol>];
    s.scheduler.secondaryEvent = v[at<ParameterIDs::secondaryEvent>] > 0.5f;
    s.scheduler.modAmount = v[at<ParameterIDs::modAmount>];
    s.scheduler.secondaryProb = v[at<ParameterIDs::secondaryProb>];
    s.scheduler.secondaryDelay = v[at<ParameterIDs::secondaryDelay>];
    s.bubble.ampScale = v[at<ParameterIDs::ampScale>];
    s.bubble.phaseOffset = v[at<ParameterIDs::phaseOffset>];
    return s;
}

Envelope::Parameters modEnvelopeOf (const Values& values) noexcept
{
    const auto v = flushed (values);
    return { v[at<ParameterIDs::modAttack>], v[at<ParameterIDs::modDecay>], v[at<ParameterIDs::modSustain>],
             v[at<ParameterIDs::modRelease>] };
}

Envelope::Parameters volEnvelopeOf (const Values& values) noexcept
{
    const auto v = flushed (values);
    return { v[at<ParameterIDs::volAttack>], v[at<ParameterIDs::volDecay>], v[at<ParameterIDs::volSustain>],
             v[at<ParameterIDs::volRelease>] };
}

Values defaults() noexcept
{
    Values v;

    for (size_t i = 0; i < v.size(); ++i)
        v[i] = parameterTable[i].defaultValue;

    return v;
}
} // namespace VoiceSettings
