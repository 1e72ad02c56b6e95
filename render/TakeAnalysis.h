#pragma once

#include "synth/SpawnObserver.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_graphics/juce_graphics.h>

// What a take sounds like, in numbers and as a picture: levels, spectral centroid, bubble events and
// their starting pitches, and a spectrogram of fixed size whatever the take's length.
class TakeAnalysis
{
public:
    TakeAnalysis (double sampleRate, juce::int64 totalSamples, bool keepSpectrogram);

    // Every block of the take, in order.
    void add (const juce::AudioBuffer<float>& block);

    // An observer that counts the processor's bubbles into this analysis.
    SpawnObserver spawnObserver() noexcept { return { countSpawn, this }; }

    double peak() const noexcept { return peakLevel; }
    double rms() const noexcept;
    double centroidHz() const noexcept;
    double eventsPerSecond() const noexcept;

    // The events were counted over this many rendered samples, not over the take's own (a loop's
    // render runs on past its end).
    void setCountedOver (juce::int64 renderedSamples) noexcept { countedOver = renderedSamples; }
    juce::Range<float> startPitches() const noexcept { return pitches; }

    // "peak -12.0 dBFS, RMS -30.2 dBFS, centroid 812 Hz, 21.4 events/s, start 310-2400 Hz"
    juce::String describe() const;
    static juce::String toDecibelText (double gain);

    // Time across, 50 Hz to Nyquist up on a logarithmic axis, dB as colour, with labelled axes.
    juce::Image drawSpectrogram() const;

private:
    static void countSpawn (void* context, int, long long, const BubbleSlot& bubble);
    void analyseFrame();

    static constexpr int fftOrder = 11, fftSize = 1 << fftOrder;
    static constexpr int columns = 800, rows = 300;

    double sampleRate;
    juce::int64 totalSamples, samplesSeen = 0;
    int hop; // at least one frame for every column of the picture, at most half a frame
    double peakLevel = 0.0, sumOfSquares = 0.0;
    juce::int64 values = 0;

    juce::dsp::FFT fft { fftOrder };
    std::vector<float> window, frame, spectrum;
    int filled = 0;
    juce::int64 framesAnalysed = 0;
    double weightedFrequency = 0.0, totalPower = 0.0;

    bool keepSpectrogram;
    std::vector<float> columnPower; // columns x rows, the largest power seen in each cell

    juce::int64 events = 0, countedOver = 0;
    juce::Range<float> pitches;
};
