#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

// What a take measures as EBU R128 has it: the figures the report, the manifest and the file's own
// loudness metadata carry.
struct LoudnessFigures
{
    double integrated = -HUGE_VAL;   // LUFS
    double range = 0.0;              // LU; 0 without a short-term reading
    double truePeak = 0.0;           // linear, the largest over the channels
    double maxMomentary = -HUGE_VAL; // LUFS, the loudest 400 ms; -inf for silence or a shorter take
    double maxShortTerm = -HUGE_VAL; // LUFS, the loudest 3 s; -inf for silence or a shorter take

    // The range as a file states it: none (-inf) for silence or a take shorter than 3 s.
    double statedRange() const noexcept
    {
        return std::isfinite (integrated) && std::isfinite (maxShortTerm) ? range : -HUGE_VAL;
    }
};

// A take's loudness as EBU R128 measures it (ITU-R BS.1770-5): integrated loudness with its gating,
// loudness range, true peak, and the largest momentary and short-term loudness. A window is read
// only once the take has filled it, so a take shorter than a window has no figure for it.
//
// Our own arithmetic, in a fixed order, because these figures pick a levelled take's gain: one bit
// of difference in them is a different file, and a library's meter (its filter design and gates go
// through the C library's tangent, power and logarithm, and its build may fuse multiply-adds) gives
// no such promise from one machine or release to the next.
class LoudnessMeter
{
public:
    LoudnessMeter (int channels, double sampleRate);
    ~LoudnessMeter();

    void add (const float* const* channelData, int numSamples);

    // Any buffer of float channels (the framework's, say).
    template <typename Buffer>
    void add (const Buffer& block)
    {
        add (block.getArrayOfReadPointers(), block.getNumSamples());
    }

    double integrated() const; // LUFS; -inf for a take the gate leaves nothing of
    double range() const;      // LU, by EBU Tech 3342 from the short-term loudness read at 10 Hz
    double truePeak() const;   // linear, the largest over the channels

    // The largest over the take, with the window read every 100 ms of the take (EBU Tech 3341's
    // rate) and once more at its end; -inf for silence or a take shorter than the window.
    double maxMomentary() const noexcept { return loudestMomentary; }
    double maxShortTerm() const noexcept { return loudestShortTerm; }

    // Every figure, the last window read too when the take ends between two marks.
    LoudnessFigures figures();

    // Which figure a loudness target levels.
    enum class Measure
    {
        integrated,
        shortTerm,
        momentary
    };
    static double pick (const LoudnessFigures& figures, Measure measure) noexcept;

    // The samples a take needs before it has that figure: 400 ms (the momentary window, and the
    // integrated loudness's blocks) or 3 s, in the meter's own 100 ms hops.
    static int64_t windowSamples (Measure measure, double sampleRate) noexcept;

    // The plain gain that brings a take to `target` LUFS, held below `ceiling` dBTP; reached says
    // whether the ceiling decided it.
    struct Gain
    {
        double gain = 1.0;
        bool ceilingReached = false;
    };
    static Gain gainFor (double measuredLufs, double truePeakLinear, std::optional<double> target,
                         std::optional<double> ceilingDbtp) noexcept;

    // The K-weighting: a high shelf (the head's effect) then a high pass (the revised low-frequency
    // B-curve), from their analogue designs at any sample rate.
    struct Biquad
    {
        double b0, b1, b2, a1, a2;
    };
    static std::array<Biquad, 2> kWeighting (double sampleRate) noexcept;

    // A mean square on the loudness scale: -0.691 + 10 log10 z; -inf for none.
    static double lufsOf (double meanSquare) noexcept;

private:
    struct Stage
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };

    // The samples before each interpolated point, zeros before the take as the limiter has it.
    static constexpr int peakHistory = 15;

    void addSample (const float* const* channelData, int i);
    void endHop();
    double lastSamplesMeanSquare (int64_t count) const;
    void readWindows();

    std::array<Biquad, 2> filter;
    int channels;
    int64_t hop, untilHop, samplesAdded = 0;
    bool pending = false; // samples added since the windows were last read
    double loudestMomentary = -HUGE_VAL, loudestShortTerm = -HUGE_VAL;
    std::vector<double> shortTermReadings; // LUFS, one every 100 ms of the take once 3 s are in

    std::vector<std::array<Stage, 2>> stages; // per channel
    std::vector<double> energies;             // per sample, summed over channels: the last 3 s
    std::vector<double> hopSums;              // the last 30 hops' energies, oldest first by hopsDone
    std::vector<double> blockMeanSquares;     // the 400 ms gating blocks, one every 100 ms
    int64_t hopsDone = 0;
    double hopSum = 0.0;
    std::vector<std::vector<float>> recent; // per channel: the last peakHistory samples then the block
    std::vector<double> peaks;              // per channel

    LoudnessMeter (const LoudnessMeter&) = delete;
    LoudnessMeter& operator= (const LoudnessMeter&) = delete;
};
