// libFuzzer target: any bytes handed to setStateInformation leave every parameter finite and in range.
#include "processor/BlorbsAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

namespace
{
struct Fixture
{
    Fixture() { processor.getStateInformation (defaults); }

    juce::ScopedJuceInitialiser_GUI juce;
    BlorbsAudioProcessor processor;
    juce::MemoryBlock defaults;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& f = fixture();
    f.processor.setStateInformation (f.defaults.getData(), (int) f.defaults.getSize());
    f.processor.setStateInformation (data, (int) std::min<std::size_t> (size, 1 << 20));

    for (auto* parameter : f.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto real = f.processor.parameters.getRawParameterValue (ranged->paramID)->load();
        const auto& range = ranged->getNormalisableRange();
        const auto normalised = parameter->getValue();

        if (! (real >= range.start && real <= range.end && normalised >= 0.0f && normalised <= 1.0f))
        {
            std::fprintf (stderr, "parameter %s left at %g (normalised %g)\n", ranged->paramID.toRawUTF8(),
                          (double) real, (double) normalised);
            std::abort();
        }
    }

    return 0;
}
