#pragma once

// The band-limited values between a take's samples, as its true peak is read (four points a
// sample, from a Hann-windowed sinc of sixteen taps); our own arithmetic, the same on every system.
class Oversampler
{
public:
    static constexpr int factor = 4;

    // The value between samples n and n + 1 at fraction phase / factor; zeros outside the samples.
    static double interpolate (const float* x, int numSamples, int n, int phase) noexcept;
};
