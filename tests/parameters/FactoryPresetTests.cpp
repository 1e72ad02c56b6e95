// The factory bank: every preset file parses, and every preset, in each form a host or the
// renderer reads, restores its own values exactly and sounds within a few dB of the others.
#include "PresetFiles.h"
#include "ProcessorHarness.h"
#include "parameters/ParameterTable.h"
#include "tests/hosting/PresetSources.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
std::vector<float> valuesOf (const BlorbsAudioProcessor& p)
{
    std::vector<float> values;

    for (const auto& entry : parameterTable)
        values.push_back (p.parameters.getRawParameterValue (entry.id)->load());

    return values;
}

struct Take
{
    double peak = 0.0, rms = 0.0;
    bool finite = true;
};

// A seeded take of one held note at the default velocity (100) from a state block.
Take play (const juce::MemoryBlock& state, double seconds)
{
    ProcessorHarness h (48000.0, 2, 7);
    h.processor.setStateInformation (state.getData(), (int) state.getSize());
    h.noteOn (60, 100.0f / 127.0f);
    const auto audio = h.renderLong ((int) (seconds * 48000.0));
    Take take;
    double sum = 0.0;

    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto x = (double) audio.getSample (ch, i);
            take.finite = take.finite && std::isfinite (x);
            take.peak = std::max (take.peak, std::abs (x));
            sum += x * x;
        }
    }

    take.rms = std::sqrt (sum / (audio.getNumChannels() * audio.getNumSamples()));
    return take;
}

double decibels (double gain) { return 20.0 * std::log10 (gain); }
} // namespace

TEST (FactoryPreset, ParsesItsTextAndNamesEveryFault)
{
    juce::String error;
    const auto preset =
        FactoryPreset::parse ("# a comment\nname = Rain on a Pond  \ndescription = Drops.\n"
                              "rate = 0.002   # the minimum, as typed\nradius=0.02\nmaxBlorbs = 128\n",
                              error);
    ASSERT_TRUE (preset.has_value()) << error;
    EXPECT_EQ (preset->name, "Rain on a Pond");
    EXPECT_EQ (preset->slug(), "rain-on-a-pond");
    EXPECT_EQ (preset->valueOf ("rate"), 0.002f);
    EXPECT_EQ (preset->valueOf ("radius"), 0.02f);
    EXPECT_EQ (preset->valueOf ("maxBlorbs"), 128.0f);
    EXPECT_EQ (preset->valueOf ("width"), 0.5f) << "unnamed parameters keep their defaults";

    const struct
    {
        const char* text;
        const char* error;
    } faults[] = {
        { "name = A\ndescription = B\nnosuch = 1", "line 3: unknown parameter 'nosuch'" },
        { "name = A\ndescription = B\nrate = 3", "line 3: rate: '3' is not a value from 0.002 to 2" },
        { "name = A\ndescription = B\nrate = 0.0019", "line 3: rate: '0.0019'" },
        { "name = A\ndescription = B\nrate = fast", "line 3: rate: 'fast'" },
        // Text that is no number, for a parameter whose range holds zero.
        { "name = A\ndescription = B\ndepth = deep", "line 3: depth: 'deep' is not a value from 0 to 1" },
        // A number with text after it, in range as far as the number goes.
        { "name = A\ndescription = B\nrate = 0.5s", "line 3: rate: '0.5s'" },
        { "name = A\ndescription = B\nmaxBlorbs = 32 bubbles", "line 3: maxBlorbs: '32 bubbles'" },
        { "name = A\ndescription = B\nrate = 0.1\nrate = 0.2", "line 4: rate is set twice" },
        { "name = A\nrate 0.1", "line 2: expected KEY = VALUE" },
        { "description = B\nrate = 0.1", "a preset needs a name and a description" },
        { "name =\ndescription = B", "line 1: name is empty" },
        { "name = A\ndescription = B\nfxname = Big_Drop",
          "line 3: fxname: 'Big_Drop' must be a name without underscores" },
        { "name = A\ndescription = B\ncatid = WATR-Bubl", "line 3: catid: 'WATR-Bubl' is not a CatID" },
    };

    for (const auto& f : faults)
    {
        EXPECT_FALSE (FactoryPreset::parse (f.text, error).has_value()) << f.text;
        EXPECT_TRUE (error.startsWith (f.error)) << f.text << " -> " << error;
    }
}

TEST (FactoryBank, TwelveDistinctPresets)
{
    const auto& bank = FactoryBank::presets();
    ASSERT_EQ (bank.size(), 12u) << "every file in presets/ parses";

    std::set<juce::String> names, slugs, uris;
    std::set<std::vector<float>> settings;

    for (const auto& preset : bank)
    {
        names.insert (preset.name);
        slugs.insert (preset.slug());

        // An LV2 preset is named by an IRI under the plug-in's, which holds no white space.
        const auto uri = PresetFiles::lv2PresetUri (preset);
        uris.insert (uri);
        EXPECT_TRUE (uri.startsWith (juce::String (BLORBS_LV2_URI) + "/presets#")) << uri;
        EXPECT_FALSE (uri.containsAnyOf (" \t\r\n")) << uri;
        BlorbsAudioProcessor p;
        preset.applyTo (p.parameters);
        settings.insert (valuesOf (p));
        EXPECT_EQ (FactoryBank::find (preset.slug().toUpperCase()), &preset);
    }

    EXPECT_EQ (names.size(), bank.size());
    EXPECT_EQ (slugs.size(), bank.size());
    EXPECT_EQ (uris.size(), bank.size());
    EXPECT_EQ (settings.size(), bank.size()) << "no two presets are the same sound";
    EXPECT_EQ (FactoryBank::find ("no such preset"), nullptr);
}

TEST (FactoryBank, EveryStateFileRestoresItsValuesAndSounds)
{
    const juce::File states (BLORBS_PRESET_DIR "/states");
    std::vector<double> loudness;

    for (const auto& preset : FactoryBank::presets())
    {
        juce::MemoryBlock block;
        ASSERT_TRUE (states.getChildFile (preset.slug() + ".state").loadFileAsData (block)) << preset.name;
        EXPECT_EQ (block, PresetFiles::stateBlock (preset)) << preset.name << ": the file is the bank's";

        BlorbsAudioProcessor direct, restored;
        preset.applyTo (direct.parameters);
        restored.parameters.getParameter ("rate")->setValueNotifyingHost (0.77f);
        restored.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (valuesOf (restored), valuesOf (direct)) << preset.name;

        for (const auto& entry : parameterTable)
            EXPECT_NEAR (restored.parameters.getRawParameterValue (entry.id)->load(),
                         preset.valueOf (entry.id),
                         1.0e-6f * std::max (1.0f, std::abs (preset.valueOf (entry.id))))
                << preset.name << " " << entry.id;

        const auto take = play (block, 10.0);
        EXPECT_TRUE (take.finite) << preset.name;
        EXPECT_GT (take.rms, 1.0e-4) << preset.name << " sounds";
        EXPECT_LT (take.peak, 1.0) << preset.name << " stays below 0 dBFS";
        loudness.push_back (decibels (take.rms));
    }

    // Browsing the bank does not jump in level.
    const auto [quietest, loudest] = std::minmax_element (loudness.begin(), loudness.end());
    EXPECT_LE (*loudest - *quietest, 6.0) << "RMS from " << *quietest << " to " << *loudest << " dBFS";
}

TEST (FactoryBank, EachPresetOverTheLastSetsEveryValueOfItsText)
{
    // As a user goes through the menu: one processor, every preset in turn, then back the other way.
    auto sources = presetSources (BLORBS_PRESET_SOURCE_DIR);
    ASSERT_EQ (sources.size(), FactoryBank::presets().size());
    BlorbsAudioProcessor p;

    for (auto pass = 0; pass < 2; ++pass, std::reverse (sources.begin(), sources.end()))
        for (const auto& source : sources)
        {
            const auto* preset = FactoryBank::find (source.slug);
            ASSERT_NE (preset, nullptr) << source.slug;
            preset->applyTo (p.parameters);

            for (const auto& entry : parameterTable)
                EXPECT_NEAR (p.parameters.getRawParameterValue (entry.id)->load(), source.valueOf (entry),
                             1.0e-6f * std::max (1.0f, std::abs (source.valueOf (entry))))
                    << source.name << " after the preset before it: " << entry.id;
        }
}
