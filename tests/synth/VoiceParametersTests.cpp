// The voice's view of the parameter tree, and the plain settings made without one.
#include "processor/BlorbsAudioProcessor.h"
#include "synth/VoiceParameters.h"

#include <gtest/gtest.h>

// Checks the reading of voice settings from a processor's parameter tree, in two tests that each
// build a processor of their own, so no setting carries over. The first writes through the
// host-facing setters and compares the two envelopes with the tree's raw values. The second writes
// nothing and compares a fresh processor's snapshot with a default-constructed one.
TEST (VoiceParameters, EveryEnvelopeSettingReachesItsEnvelope)
{
    // Eight different values, each one only its own parameter could have given.
    BlorbsAudioProcessor p;
    const std::pair<const char*, float> settings[] = { { "modAttack", 0.11f },  { "modDecay", 0.22f },
                                                       { "modSustain", 0.33f }, { "modRelease", 0.44f },
                                                       { "volAttack", 0.55f },  { "volDecay", 0.66f },
                                                       { "volSustain", 0.77f }, { "volRelease", 0.88f } };

    // setValueNotifyingHost takes a position from 0 to 1, so each value is first mapped from its
    // parameter's own range; passed as it stands, 0.11 would mean 11 % of the way along.
    for (const auto& [id, value] : settings)
        p.parameters.getParameter (id)->setValueNotifyingHost (
            p.parameters.getParameter (id)->convertTo0to1 (value));

    // The expected values are read back from the tree, not taken from the table: the trip through
    // 0 to 1 may round them, and EXPECT_EQ allows floats no tolerance.
    const auto value = [&p] (const char* id) { return p.parameters.getRawParameterValue (id)->load(); };
    const VoiceParameters read (p.parameters);
    const auto mod = read.readModEnvelope(), vol = read.readVolEnvelope();
    EXPECT_EQ (mod.attack, value ("modAttack"));
    EXPECT_EQ (mod.decay, value ("modDecay"));
    EXPECT_EQ (mod.sustain, value ("modSustain"));
    EXPECT_EQ (mod.release, value ("modRelease"));
    EXPECT_EQ (vol.attack, value ("volAttack"));
    EXPECT_EQ (vol.decay, value ("volDecay"));
    EXPECT_EQ (vol.sustain, value ("volSustain"));
    EXPECT_EQ (vol.release, value ("volRelease"));
}

TEST (VoiceParameters, ThePlainSettingsDefaultsAreWhatAFreshVoiceReads)
{
    // Tests, tools and benchmarks build the plain settings from their own defaults: each of the 18
    // must be the instrument's default, as a fresh processor's voice reads it.
    BlorbsAudioProcessor processor;
    // A copy, so the references taken into it below outlive the temporary VoiceParameters.
    const auto read = VoiceParameters (processor.parameters).readSnapshot();
    const VoiceSnapshot plain;
    const auto &rb = read.bubble, &pb = plain.bubble;
    const auto &rs = read.scheduler, &ps = plain.scheduler;

    // In each pair the tree's reading comes first and the plain default second. The integer and
    // the flag become floats to share the table, true as 1 and false as 0. A new setting is
    // compared only once it has a row here.
    const std::pair<const char*, std::pair<float, float>> fields[] = {
        { "radius", { rb.radius, pb.radius } },
        { "radiusBW", { rb.radiusBW, pb.radiusBW } },
        { "depth", { rb.depth, pb.depth } },
        { "depthBW", { rb.depthBW, pb.depthBW } },
        { "pitchRise", { rb.pitchRise, pb.pitchRise } },
        { "brightness", { rb.brightness, pb.brightness } },
        { "width", { rb.width, pb.width } },
        { "field", { rb.field, pb.field } },
        { "ampScale", { rb.ampScale, pb.ampScale } },
        { "phaseOffset", { rb.phaseOffset, pb.phaseOffset } },
        { "rate", { rs.rate, ps.rate } },
        { "rateBW", { rs.rateBW, ps.rateBW } },
        { "modAmount", { rs.modAmount, ps.modAmount } },
        { "maxBlorbs", { (float) rs.maxBlorbs, (float) ps.maxBlorbs } },
        { "secondaryEvent", { rs.secondaryEvent ? 1.0f : 0.0f, ps.secondaryEvent ? 1.0f : 0.0f } },
        { "secondaryProb", { rs.secondaryProb, ps.secondaryProb } },
        { "secondaryDelay", { rs.secondaryDelay, ps.secondaryDelay } },
        { "masterVol", { read.masterVol, plain.masterVol } },
    };

    // Tolerates a few units in the last place, and a mismatch doesn't stop the loop, so one run
    // names every differing setting.
    for (const auto& [id, values] : fields)
        EXPECT_FLOAT_EQ (values.second, values.first) << id;
}
