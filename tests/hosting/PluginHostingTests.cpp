// Loads the built VST3 and LV2 bundles through JUCE's own hosting classes and plays them as a host would.
#include "PresetSources.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <map>

namespace
{
const char* const expectedNames[] = { "Radius",      "Radius BW",   "Depth",          "Depth BW",
                                      "Pitch Rise",  "Rate",        "Rate BW",        "Bright",
                                      "Width",       "Field",       "Secondary",      "Mod Attack",
                                      "Mod Decay",   "Mod Sustain", "Mod Release",    "Mod Amount",
                                      "CPU",         "Volume",      "Vol Attack",     "Vol Decay",
                                      "Vol Sustain", "Vol Release", "Secondary Prob", "Secondary Delay",
                                      "Amp Scale",   "Phase Offset" };

struct Format
{
    const char* name;
    std::function<std::unique_ptr<juce::AudioPluginFormat>()> create;
    juce::String fileOrIdentifier; // what findAllTypesForFile is given
    juce::String searchPath;       // where a scan must look first, if anywhere
};

// The built bundles, or installed ones named by the environment (the install test's).
juce::String fromEnvironmentOr (const char* name, const juce::String& fallback)
{
    const auto value = juce::SystemStats::getEnvironmentVariable (name, {});
    return value.isNotEmpty() ? value : fallback;
}

// The bundle is two folders up from its binary, Blorbs.vst3/Contents/<arch>/Blorbs.so.
juce::String vst3Bundle()
{
    return fromEnvironmentOr ("BLORBS_VST3_BUNDLE", juce::File (BLORBS_VST3_BINARY)
                                                        .getParentDirectory()
                                                        .getParentDirectory()
                                                        .getParentDirectory()
                                                        .getFullPathName());
}

juce::File lv2Bundle() { return juce::File (fromEnvironmentOr ("BLORBS_LV2_BUNDLE", BLORBS_LV2_BUNDLE)); }

std::vector<Format> formats()
{
    return
    {
        { "VST3", [] { return std::make_unique<juce::VST3PluginFormat>(); }, vst3Bundle(), {} },
#if JUCE_PLUGINHOST_LV2
            { "LV2", [] { return std::make_unique<juce::LV2PluginFormat>(); }, BLORBS_LV2_URI,
              lv2Bundle().getParentDirectory().getFullPathName() },
#endif
    };
}

struct HostedPlugin
{
    explicit HostedPlugin (const Format& f, double rate = 48000.0, int block = 512)
        : format (f.create())
    {
        if (f.searchPath.isNotEmpty())
            format->searchPathsForPlugins (juce::FileSearchPath (f.searchPath), false, false);

        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, f.fileOrIdentifier);

        if (found.isEmpty())
            return;

        description = *found[0];
        juce::String error;
        instance = format->createInstanceFromDescription (description, rate, block, error);
        errorMessage = error;
    }

    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String errorMessage;
};

bool isLv2 (const Format& f) { return juce::String (f.name) == "LV2"; }

// The plug-in's own parameters by name: JUCE's LV2 host adds "Bypass" and orders the rest by symbol.
std::map<juce::String, juce::AudioProcessorParameter*> byName (juce::AudioPluginInstance& p)
{
    std::map<juce::String, juce::AudioProcessorParameter*> result;

    for (auto* param : p.getParameters())
        result[param->getName (100)] = param;

    return result;
}

// An LV2 plug-in hears parameter changes, and reports restored values, only in its audio callback,
// and the host side takes them in on its message thread: blocks and message loop turns until
// `arrived` holds, or ten seconds have passed.
bool exchangeWithPlugin (
    juce::AudioPluginInstance& p, const std::function<bool()>& arrived = [] { return true; })
{
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    auto done = false;

    for (int turn = 0; turn < 500 && ! done; ++turn)
    {
        p.processBlock (buffer, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        done = turn > 0 && arrived();
    }

    p.releaseResources();
    return done;
}

// What a VST3 host does with a .vstpreset file: hands it to the plug-in's component and controller.
bool loadVstPreset (juce::AudioPluginInstance& instance, const juce::MemoryBlock& file)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (preset); }

        juce::MemoryBlock preset;
        bool loaded = false;
    } visitor;

    visitor.preset = file;
    instance.getExtensions (visitor);
    return visitor.loaded;
}

class Hosting : public ::testing::TestWithParam<Format>
{
};
} // namespace

TEST_P (Hosting, LoadsAndDescribesItself)
{
    HostedPlugin plugin (GetParam());
    ASSERT_NE (plugin.instance, nullptr) << plugin.errorMessage;

    EXPECT_EQ (plugin.description.name, "Blorbs");
    EXPECT_TRUE (plugin.description.isInstrument);
    EXPECT_EQ (plugin.description.manufacturerName, "vivozuzarodo");
    EXPECT_EQ (plugin.instance->getName(), "Blorbs");
    EXPECT_TRUE (plugin.instance->acceptsMidi());
    EXPECT_FALSE (plugin.instance->producesMidi());
    EXPECT_EQ (plugin.instance->getTotalNumInputChannels(), 0);
    EXPECT_EQ (plugin.instance->getTotalNumOutputChannels(), 2);

    const auto& params = plugin.instance->getParameters();

    if (! isLv2 (GetParam()))
    {
        // VST3: ours at 0 to 25, then the wrapper's hidden controller parameters.
        ASSERT_GE (params.size(), 26);

        for (int i = 0; i < 26; ++i)
            EXPECT_EQ (params[i]->getName (100), expectedNames[i]) << i;

        return;
    }

    // LV2: JUCE's host lists the plug-in's 26 parameters by symbol after its own "Bypass"; the order
    // is the bundle's, which declares them in host index order.
    const auto names = byName (*plugin.instance);
    EXPECT_EQ (params.size(), 27);
    EXPECT_EQ (names.count ("Bypass"), 1u);

    for (const auto* name : expectedNames)
        EXPECT_EQ (names.count (name), 1u) << name;

    const auto dsp = lv2Bundle().getChildFile ("dsp.ttl").loadFileAsString();
    juce::StringArray declared;

    for (auto at = dsp.indexOf ("a lv2:Parameter"); at >= 0; at = dsp.indexOf (at + 1, "a lv2:Parameter"))
    {
        const auto label = dsp.indexOf (at, "rdfs:label \"") + 12;
        declared.add (dsp.substring (label, dsp.indexOf (label, "\"")));
    }

    EXPECT_EQ (declared, juce::StringArray (expectedNames, 26));
}

TEST_P (Hosting, PlaysANoteThatFallsSilentAfterRelease)
{
    HostedPlugin plugin (GetParam());
    ASSERT_NE (plugin.instance, nullptr) << plugin.errorMessage;
    auto& p = *plugin.instance;

    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    const auto renderSeconds = [&] (double seconds, float& peak, bool& finite)
    {
        for (int b = 0; b < (int) (seconds * 48000.0 / 512); ++b)
        {
            buffer.clear();
            p.processBlock (buffer, midi);
            midi.clear();

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    const auto s = buffer.getSample (ch, i);
                    finite = finite && std::isfinite (s);
                    peak = std::max (peak, std::abs (s));
                }
        }
    };

    auto peak = 0.0f, tail = 0.0f;
    auto finite = true;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    renderSeconds (2.0, peak, finite);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    renderSeconds (3.0, tail, finite); // the default release is a second; bubbles ring out
    auto silence = 0.0f;
    renderSeconds (0.5, silence, finite);
    p.releaseResources();

    EXPECT_TRUE (finite);
    EXPECT_GT (peak, 1e-3f);
    EXPECT_EQ (silence, 0.0f);
}

TEST_P (Hosting, StateRestoresEveryParameterInASecondInstance)
{
    HostedPlugin first (GetParam()), second (GetParam());
    ASSERT_NE (first.instance, nullptr) << first.errorMessage;
    ASSERT_NE (second.instance, nullptr) << second.errorMessage;

    auto params = byName (*first.instance);
    auto restored = byName (*second.instance);

    for (int i = 0; i < 26; ++i)
        params[expectedNames[i]]->setValueNotifyingHost (i == 10 ? 0.0f
                                                         : i == 16
                                                             ? 1.0f
                                                             : std::fmod (0.137f * (float) (i + 1), 1.0f));

    exchangeWithPlugin (*first.instance);
    juce::MemoryBlock state;
    first.instance->getStateInformation (state);
    second.instance->setStateInformation (state.getData(), (int) state.getSize());
    const auto allRestored = [&]
    {
        for (const auto* name : expectedNames)
            if (std::abs (restored[name]->getValue() - params[name]->getValue()) > 1e-6f)
                return false;

        return true;
    };
    EXPECT_TRUE (exchangeWithPlugin (*second.instance, allRestored))
        << "the values arrive within ten seconds";

    for (const auto* name : expectedNames)
        EXPECT_NEAR (restored[name]->getValue(), params[name]->getValue(), 1e-6f) << name;
}

TEST_P (Hosting, AcceptsMonoOutput)
{
    HostedPlugin plugin (GetParam());
    ASSERT_NE (plugin.instance, nullptr) << plugin.errorMessage;
    auto& p = *plugin.instance;

    auto layout = p.getBusesLayout();
    ASSERT_EQ (layout.outputBuses.size(), 1);
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    const auto accepted = p.setBusesLayout (layout);

    // VST3 negotiates; JUCE's LV2 host may keep the stereo ports the bundle declares, and then the
    // plug-in must stay whole in stereo rather than half-switched.
    if (! isLv2 (GetParam()))
        ASSERT_TRUE (accepted);

    const auto channels = accepted ? 1 : 2;
    EXPECT_EQ (p.getTotalNumOutputChannels(), channels);

    // And it plays into what it has.
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (channels, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    auto peak = 0.0f;

    for (int block = 0; block < 100; ++block)
    {
        p.processBlock (buffer, midi);
        midi.clear();
        for (int ch = 0; ch < channels; ++ch)
            peak = std::max (peak, buffer.getMagnitude (ch, 0, 512));
    }

    p.releaseResources();
    EXPECT_GT (peak, 1e-3f);
}

// A .vstpreset of the factory bank, as a VST3 host finds it under <vendor>/<plug-in>/, restores the
// preset's 26 values in the built VST3.
TEST (FactoryPresets, EveryVstPresetLoadsIntoTheBuiltVst3)
{
    const juce::File folder (fromEnvironmentOr ("BLORBS_VST3_PRESETS", juce::String (BLORBS_PRESET_DIR)
                                                                           + "/vst3/vivozuzarodo/Blorbs"));
    const auto sources = presetSources (BLORBS_PRESET_SOURCE_DIR);
    ASSERT_EQ (sources.size(), 12u);

    for (const auto& source : sources)
    {
        SCOPED_TRACE (source.name);
        HostedPlugin plugin (formats()[0]);
        ASSERT_NE (plugin.instance, nullptr) << plugin.errorMessage;

        juce::MemoryBlock file;
        ASSERT_TRUE (folder.getChildFile (source.name + ".vstpreset").loadFileAsData (file));
        ASSERT_TRUE (loadVstPreset (*plugin.instance, file));
        exchangeWithPlugin (*plugin.instance);

        auto params = byName (*plugin.instance);

        for (size_t i = 0; i < parameterTable.size(); ++i)
        {
            const auto& entry = parameterTable[i];
            const auto expected = [&]
            {
                const auto value = source.valueOf (entry);

                switch (entry.kind)
                {
                    case ParameterEntry::Kind::boolean:
                        return value > 0.5f ? 1.0f : 0.0f;
                    case ParameterEntry::Kind::integer:
                        return (value - entry.minimum) / (entry.maximum - entry.minimum);
                    case ParameterEntry::Kind::floating:
                        break;
                }

                return juce::NormalisableRange<float> (entry.minimum, entry.maximum, 0.0f, entry.skew)
                    .convertTo0to1 (value);
            }();

            EXPECT_NEAR (params[expectedNames[i]]->getValue(), expected, 1.0e-5f) << entry.id;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (BuiltBundles, Hosting, ::testing::ValuesIn (formats()),
                          [] (const auto& info) { return std::string (info.param.name); });

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
