// libFuzzer target: any bytes handed to the state reader either restore a state whose every
// parameter is finite and in range, or are refused with every parameter exactly as it was; and the
// framework-free reader every other face uses takes or refuses the same bytes, to the same values.
#include "parameters/ParameterValues.h"
#include "parameters/StateBlock.h"
#include "processor/BlorbsAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
struct Fixture
{
    Fixture()
    {
        processor.getStateInformation (defaults);
        defaultsElement = *UntrustedXml::fromBinary (defaults.getData(), defaults.getSize());
    }

    juce::ScopedJuceInitialiser_GUI juce;
    BlorbsAudioProcessor processor;
    juce::MemoryBlock defaults;
    ParameterValues plain; // taken through the same loads as the processor
    UntrustedXml::Element defaultsElement;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

[[noreturn]] void fault (const char* what, const juce::String& detail)
{
    std::fprintf (stderr, "%s %s\n", what, detail.toRawUTF8());
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& f = fixture();
    f.processor.setStateInformation (f.defaults.getData(), (int) f.defaults.getSize());
    f.plain.applyState (f.defaultsElement);

    // setStateInformation is this call and nothing else; its answer tells which outcome to check.
    const auto length = std::min<std::size_t> (size, 16 << 20);
    const auto accepted = StateBlock::read (f.processor.parameters, data, (int) length);
    const auto element = UntrustedXml::fromBinary (data, length);

    if ((element && f.plain.applyState (*element)) != accepted)
        fault ("the plain reader disagrees on taking the block:", accepted ? "taken" : "refused");

    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        const auto theirs = f.processor.parameters.getRawParameterValue (parameterTable[i].id)->load();

        if (std::memcmp (&theirs, &f.plain.values()[i], sizeof (float)) != 0)
            fault ("the plain reader holds another value:",
                   juce::String (parameterTable[i].id) + " " + juce::String (f.plain.values()[i], 9) + " against "
                       + juce::String (theirs, 9));
    }

    if (! accepted)
    {
        juce::MemoryBlock after;
        f.processor.getStateInformation (after);

        if (after != f.defaults)
            fault ("a refused block changed the state:", after.toString());
    }

    for (auto* parameter : f.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto real = f.processor.parameters.getRawParameterValue (ranged->paramID)->load();
        const auto& range = ranged->getNormalisableRange();
        const auto normalised = parameter->getValue();

        if (! (real >= range.start && real <= range.end && normalised >= 0.0f && normalised <= 1.0f))
            fault ("parameter left out of range:", ranged->paramID + " " + juce::String (real));
    }

    return 0;
}
