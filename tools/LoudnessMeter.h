#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <ebur128.h>

#include <optional>

// A take's loudness as EBU R128 measures it (libebur128): integrated loudness with its gating,
// loudness range and true peak.
class LoudnessMeter
{
public:
    LoudnessMeter (int channels, double sampleRate);
    ~LoudnessMeter();

    void add (const juce::AudioBuffer<float>& block);

    double integrated() const; // LUFS; -inf for a take the gate leaves nothing of
    double range() const;      // LU
    double truePeak() const;   // linear, the largest over the channels

    // The plain gain that brings a take to `target` LUFS, held below `ceiling` dBTP; reached says
    // whether the ceiling decided it.
    struct Gain
    {
        double gain = 1.0;
        bool ceilingReached = false;
    };
    static Gain gainFor (double integratedLufs, double truePeakLinear, std::optional<double> target,
                         std::optional<double> ceilingDbtp) noexcept;

private:
    ebur128_state* state;
    int channels;
    std::vector<float> interleaved;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessMeter)
};
