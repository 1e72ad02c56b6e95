// blorbs-soak: renders SECONDS (default 3600) of the densest settings with eight held notes and checks
// that every sample is finite and the level stays bounded. Prints the wall time; exit 1 on a failure.
#include "Scenarios.h"
#include "processor/BlorbsAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <iostream>

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto seconds = argc > 1 ? juce::String (argv[1]).getDoubleValue() : 3600.0;

    if (seconds <= 0.0)
    {
        std::cerr << "blorbs-soak: SECONDS must be a positive number" << std::endl;
        return 2;
    }

    constexpr double rate = 48000.0;
    constexpr int block = 512;
    BlorbsAudioProcessor p;

    applySettings (p.parameters, densestSettings);

    p.setRandomSeed (17);
    p.prepareToPlay (rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    for (int n = 0; n < 8; ++n)
        midi.addEvent (juce::MidiMessage::noteOn (1, 60 + n, 1.0f), 0);

    // Every bubble starts below 10 * 0.02^1.5 * 500 = 14.2; 8 voices of 128 at volume 0.5, and the
    // DC blocker can at most double a step.
    const auto bound = 2.0f * 8.0f * 128.0f * 14.15f * 0.5f;
    const auto blocks = (juce::int64) (seconds * rate / block);
    auto peak = 0.0f;
    const auto started = juce::Time::getMillisecondCounterHiRes();

    for (juce::int64 b = 0; b < blocks; ++b)
    {
        p.processBlock (buffer, midi);
        midi.clear();

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* data = buffer.getReadPointer (ch);

            for (int i = 0; i < block; ++i)
            {
                if (! std::isfinite (data[i]) || std::abs (data[i]) > bound)
                {
                    std::cerr << "blorbs-soak: sample " << data[i] << " at "
                              << (double) (b * block + i) / rate << " s is not finite or beyond " << bound
                              << std::endl;
                    return 1;
                }

                peak = std::max (peak, std::abs (data[i]));
            }
        }
    }

    const auto wall = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    std::cout << "soak: " << seconds << " s of audio in " << wall << " s wall time (" << seconds / wall
              << "x real time), every sample finite, peak " << peak << " (bound " << bound << ")"
              << std::endl;
    return 0;
}
