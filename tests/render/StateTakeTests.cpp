// The take the page bounces, built from plain code, against the renderer's own file; the framework's
// number texts the take's state and settings hold, against the framework.
#include "FloatWavFile.h"
#include "RenderToolFixture.h"
#include "StateTake.h"
#include "TakeText.h"
#include "parameters/FactoryPreset.h"
#include "parameters/ParameterTable.h"
#include "parameters/PluginState.h"
#include "parameters/StoredNumber.h"
#include "processor/BlorbsAudioProcessor.h"

#include <cstring>
#include <random>

namespace
{
std::vector<float> valuesOf (BlorbsAudioProcessor& processor)
{
    std::vector<float> values;

    for (const auto& entry : parameterTable)
        values.push_back (processor.parameters.getRawParameterValue (entry.id)->load());

    return values;
}

// The audio of a WAV file, found by walking its chunks.
std::vector<float> dataChunkSamples (const juce::MemoryBlock& file)
{
    const auto* bytes = static_cast<const char*> (file.getData());

    for (size_t at = 12; at + 8 <= file.getSize();)
    {
        const auto size = (size_t) juce::ByteOrder::littleEndianInt (bytes + at + 4);

        if (memcmp (bytes + at, "data", 4) == 0 && at + 8 + size <= file.getSize())
        {
            std::vector<float> samples (size / 4);
            std::memcpy (samples.data(), bytes + at + 8, samples.size() * 4);
            return samples;
        }

        at += 8 + size + (size & 1);
    }

    return {};
}
} // namespace

TEST (TakeText, NumbersAsTheFrameworkWritesThem)
{
    // Values from each parameter's range and past it, the edges where the framework changes its
    // form, and integers, against its own text for the same number.
    std::vector<double> values { 0.0,      -0.0,   1.0,        32.0,     -2.0,
                                 0.5,      1.0e-5, 1.00001e-5, 9.99e-6,  1.0e6,
                                 999999.5, 1.0e-3, 0.0999,     123.25,   1.0e-20,
                                 3.0e21,   0.3f,   0.005f,     0.00015f, 199.99998474121094 };
    std::mt19937 random (7);

    for (const auto& entry : parameterTable)
        for (int i = 0; i < 200; ++i)
            values.push_back (
                (double) std::uniform_real_distribution<float> (entry.minimum, entry.maximum) (random));

    for (int i = 0; i < 2000; ++i)
        values.push_back (std::ldexp (std::uniform_real_distribution<double> (-1.0, 1.0) (random),
                                      std::uniform_int_distribution<int> (-40, 40) (random)));

    for (const auto v : values)
    {
        EXPECT_EQ (StoredNumber::stored (v), juce::var (v).toString().toStdString()) << v;
        EXPECT_EQ (TakeText::shortNumber ((float) v), juce::String ((float) v).toStdString()) << v;
    }

    const std::pair<double, const char*> options[] = {
        { 48000.0, "48000" }, { 1.5, "1.5" }, { 0.1, "0.10000000000000001" }, { 2.0, "2" }, { 100.0, "100" },
    };

    for (const auto& [v, text] : options)
        EXPECT_EQ (TakeText::optionNumber (v), text);

    for (size_t n = 0; n < 8; ++n)
    {
        const std::string bytes ("\xff\x00\x7f\x80\x01\xfe\x3e\x3f", n);
        EXPECT_EQ (TakeText::base64 (bytes.data(), n),
                   juce::Base64::toBase64 (bytes.data(), n).toStdString());
    }
}

TEST (PluginState, IsTheProcessorsOwnBlock)
{
    for (int program = -1; program < (int) FactoryBank::presets().size(); ++program)
    {
        BlorbsAudioProcessor processor;

        if (program >= 0)
            FactoryBank::presets()[(size_t) program].applyTo (processor.parameters);

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        const auto* bytes = static_cast<const uint8_t*> (state.getData());
        EXPECT_EQ (PluginState::written (valuesOf (processor)),
                   std::vector<uint8_t> (bytes, bytes + state.getSize()))
            << "program " << program;
    }
}

// What the page bounces for a state is the file blorbs-render writes for it, every byte.
TEST_F (RenderTool, AStateTakeBuiltInPlainCodeIsTheRenderersFile)
{
    struct Case
    {
        int program; // -1: the defaults
        int64_t seed;
        double hold, length, rate;
        std::vector<std::pair<const char*, float>> changed;
    };
    const Case cases[] = {
        { -1, 9, 1.0, 2.0, 48000.0, {} },
        { 0, 1234567, 0.5, 3.5, 44100.0, {} },
        { 3, 2, 1.25, 0.3, 96000.0, { { "radius", 0.0031f }, { "masterVol", 0.125f } } },
        { 11, 0, 0.0, 4.0, 8000.0, { { "maxBlorbs", 7.0f } } },
    };

    for (const auto& c : cases)
    {
        BlorbsAudioProcessor processor;

        if (c.program >= 0)
            FactoryBank::presets()[(size_t) c.program].applyTo (processor.parameters);

        for (const auto& [id, value] : c.changed)
        {
            auto* parameter = processor.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        dir.getFile().getChildFile ("take.state").replaceWithData (state.getData(), state.getSize());
        const auto words = juce::String ("-q --state take.state --seed ") + juce::String (c.seed) + " --hold "
                           + TakeText::optionNumber (c.hold) + " --length "
                           + TakeText::optionNumber (c.length) + " --rate " + TakeText::optionNumber (c.rate)
                           + " -o take.wav";
        ASSERT_EQ (run (words).exitCode, 0) << words;

        const auto file = bytes ("take.wav");
        const auto interleaved = dataChunkSamples (file);
        const auto frames = (int64_t) interleaved.size() / 2;
        ASSERT_EQ (frames, (int64_t) std::llround (c.length * c.rate)) << words;
        std::vector<float> left, right;

        for (int64_t i = 0; i < frames; ++i)
        {
            left.push_back (interleaved[(size_t) (2 * i)]);
            right.push_back (interleaved[(size_t) (2 * i + 1)]);
        }

        const auto built = StateTake::wavFile ({ valuesOf (processor), c.seed, c.hold, c.length, c.rate },
                                               left.data(), right.data(), frames);
        const auto* expected = static_cast<const uint8_t*> (file.getData());
        EXPECT_EQ (built, std::vector<uint8_t> (expected, expected + file.getSize())) << words;
    }
}
