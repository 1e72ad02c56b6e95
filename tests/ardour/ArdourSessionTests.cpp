// Blorbs in a real DAW: Ardour (7 on Debian 12, 8 on Debian 13) headless on its dummy backend, the built VST3
// and LV2 on a MIDI track, played from a MIDI region, exported, saved and reopened.
#include "ArdourSession.h"
#include "parameters/ParameterTable.h"
#include "tests/hosting/PresetSources.h"
#include "tools/PresetFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <optional>
#include <set>

namespace
{
using Values = std::map<juce::String, float>;

// The take's two notes, and where the Volume lane of its export steps from full to off.
constexpr double noteOn = 0.5, noteOff = 2.5, secondNoteOn = 5.5, secondNoteOff = 7.5, volumeStep = 6.5;
constexpr float quiet = 1.0e-4f; // a bubble ends below this amplitude

const juce::File scratch { BLORBS_ARDOUR_SCRATCH };

const ArdourSession& ardour()
{
    static const ArdourSession session { scratch };
    return session;
}

// The table entry of a parameter these tests name, which is always there.
const ParameterEntry& entryOf (const juce::String& id) { return *findParameterEntry (id.toStdString()); }

int indexOf (const juce::String& id) { return (int) (&entryOf (id) - parameterTable.data()); }

// The framework's own conversions, as the VST3 wrapper applies them to our parameters.
float plainFromNormalised (const ParameterEntry& entry, float normalised)
{
    switch (entry.kind)
    {
        case ParameterEntry::Kind::floating:
            return juce::NormalisableRange<float> (entry.minimum, entry.maximum, 0.0f, entry.skew)
                .convertFrom0to1 (normalised);
        case ParameterEntry::Kind::integer:
            return std::round (entry.minimum + normalised * (entry.maximum - entry.minimum));
        case ParameterEntry::Kind::boolean:
            return normalised >= 0.5f ? 1.0f : 0.0f;
    }

    return 0.0f;
}

float normalisedFromPlain (const ParameterEntry& entry, float plain)
{
    if (entry.kind == ParameterEntry::Kind::floating)
        return juce::NormalisableRange<float> (entry.minimum, entry.maximum, 0.0f, entry.skew)
            .convertTo0to1 (plain);

    return (plain - entry.minimum) / (entry.maximum - entry.minimum);
}

// The values of a state block, read with the framework's own reader (a file this test made).
Values valuesOfStateBlock (const void* data, size_t size)
{
    Values values;

    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) size))
        for (const auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            values[param->getStringAttribute ("id")] = (float) param->getDoubleAttribute ("value");

    return values;
}

// The plug-in's own state as a saved snapshot of the session holds it: the LV2's state file, the
// VST3's chunk.
Values savedPluginState (const juce::File& sessionFolder, const juce::String& snapshot)
{
    const auto xml = juce::parseXML (sessionFolder.getChildFile (snapshot + ".ardour"));

    if (xml == nullptr)
        return {};

    std::function<const juce::XmlElement*(const juce::XmlElement&)> findProcessor =
        [&] (const juce::XmlElement& e)
    {
        for (const auto* child : e.getChildIterator())
        {
            if (child->hasTagName ("Processor") && child->getStringAttribute ("name") == "Blorbs")
                return child;

            if (const auto* found = findProcessor (*child))
                return found;
        }

        return (const juce::XmlElement*) nullptr;
    };

    const auto* processor = findProcessor (*xml);

    if (processor == nullptr)
        return {};

    if (const auto* lv2 = processor->getChildByName ("lv2"))
    {
        const auto ttl = sessionFolder.getChildFile ("plugins")
                             .getChildFile (processor->getStringAttribute ("id"))
                             .getChildFile (lv2->getStringAttribute ("state-dir"))
                             .getChildFile ("state.ttl")
                             .loadFileAsString();
        const auto encoded = ttl.fromFirstOccurrenceOf (":StateString> \"", false, false)
                                 .upToFirstOccurrenceOf ("\"", false, false);
        juce::MemoryBlock block;
        block.fromBase64Encoding (encoded);
        return valuesOfStateBlock (block.getData(), block.getSize());
    }

    if (const auto* vst3 = processor->getChildByName ("vst3"))
        if (const auto* chunk = vst3->getChildByName ("chunk"))
        {
            juce::MemoryOutputStream decoded;
            juce::Base64::convertFromBase64 (decoded, chunk->getAllSubText().trim());
            const auto* begin = static_cast<const char*> (decoded.getData());
            const auto* end = begin + decoded.getDataSize();
            const char magic[] = "VC2!";
            const auto* block = std::search (begin, end, magic, magic + 4);
            return block != end ? valuesOfStateBlock (block, (size_t) (end - block)) : Values {};
        }

    return {};
}

// What Ardour itself holds for the VST3: its normalised values, in plain terms.
Values ardourVst3Values (const ArdourStepResult& step, const juce::String& key)
{
    Values values;

    for (const auto& report : step.find (key))
        if (const auto index = report[0].getIntValue();
            juce::isPositiveAndBelow (index, (int) parameterTable.size()))
            values[parameterTable[(size_t) index].id] =
                plainFromNormalised (parameterTable[(size_t) index], report[1].getFloatValue());

    return values;
}

Values defaults()
{
    Values values;

    for (const auto& entry : parameterTable)
        values[entry.id] = entry.defaultValue;

    return values;
}

Values presetValues (const std::string& name)
{
    for (const auto& preset : presetSources (BLORBS_PRESET_SOURCE_DIR))
        if (preset.name == name)
        {
            Values values;

            for (const auto& entry : parameterTable)
                values[entry.id] = preset.valueOf (entry);

            return values;
        }

    return {};
}

// Every parameter, to a ten-thousandth of its range: what a host's float round trip keeps.
void expectValues (const Values& actual, const Values& expected, const juce::String& what)
{
    ASSERT_EQ (actual.size(), parameterTable.size()) << what;

    for (const auto& entry : parameterTable)
    {
        const auto it = actual.find (entry.id);
        ASSERT_NE (it, actual.end()) << what << ": no value of " << entry.id;
        EXPECT_NEAR (it->second, expected.at (entry.id), 1.0e-4f * (entry.maximum - entry.minimum))
            << what << ": " << entry.id;
    }
}

// The three values a user sets through Ardour's generic controls: a float, an int and a switch.
const std::vector<std::pair<juce::String, float>> valuesSetInArdour { { "radius", 0.01f },
                                                                      { "maxBlorbs", 64.0f },
                                                                      { "secondaryEvent", 0.0f } };

juce::String setInstruction (const juce::String& format)
{
    juce::StringArray triples;

    for (const auto& [id, plain] : valuesSetInArdour)
    {
        const auto value = format == "VST3" ? normalisedFromPlain (entryOf (id), plain) : plain;
        triples.add (juce::String (indexOf (id)) + " " + id + " " + juce::String (value, 9));
    }

    return triples.joinIntoString (";");
}

struct Take
{
    juce::AudioBuffer<float> audio;
    double rate = 0.0;

    int sampleAt (double seconds) const
    {
        return juce::jlimit (0, audio.getNumSamples(), (int) std::lround (seconds * rate));
    }

    float peak (int channel, double from, double to) const
    {
        return audio.getMagnitude (channel, sampleAt (from), sampleAt (to) - sampleAt (from));
    }

    // Seconds of the first and the last sample at or above the threshold on either channel.
    std::optional<std::pair<double, double>> soundingSpan (float threshold) const
    {
        int first = -1, last = -1;

        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (std::abs (audio.getSample (0, i)) >= threshold
                || std::abs (audio.getSample (1, i)) >= threshold)
            {
                first = first < 0 ? i : first;
                last = i;
            }

        if (first < 0)
            return std::nullopt;

        return std::make_pair (first / rate, last / rate);
    }
};

std::optional<Take> readExport (const ArdourStepResult& step, const juce::String& name)
{
    for (const auto& report : step.find ("export"))
        if (report[0] == name)
            for (const auto& file :
                 juce::File (report[1]).findChildFiles (juce::File::findFiles, false, "*.wav"))
            {
                juce::WavAudioFormat wav;
                std::unique_ptr<juce::AudioFormatReader> reader (
                    wav.createReaderFor (file.createInputStream().release(), true));

                if (reader == nullptr || reader->numChannels != 2)
                    return std::nullopt;

                Take take;
                take.rate = reader->sampleRate;
                take.audio.setSize (2, (int) reader->lengthInSamples);
                reader->read (&take.audio, 0, (int) reader->lengthInSamples, 0, true, true);
                return take;
            }

    return std::nullopt;
}

ArdourStep oneStep (const juce::String& script, const juce::String& format, int timeoutSeconds)
{
    const auto folder =
        scratch.getChildFile (format).getChildFile (script.upToFirstOccurrenceOf (".", false, false));
    ArdourStep step;
    step.script = script;
    step.format = format;
    step.workFolder = folder;
    step.sessionFolder = folder.getChildFile ("session");
    step.environment.set ("BLORBS_VST3_ID", PresetFiles::vst3ComponentClassId());
    step.environment.set ("BLORBS_LV2_URI", BLORBS_LV2_URI);
    step.timeoutSeconds = timeoutSeconds;
    return step;
}

// Each format's session is built once and read by every test below.
struct SessionSteps
{
    ArdourStepResult build, exported, reopen;
    juce::File sessionFolder;
};

const SessionSteps& sessionSteps (const juce::String& format)
{
    static std::map<juce::String, SessionSteps> steps;

    if (auto it = steps.find (format); it != steps.end())
        return it->second;

    auto& s = steps[format];
    auto build = oneStep ("build-session.lua", format, 120);
    build.environment.set ("BLORBS_SET", setInstruction (format));
    s.sessionFolder = build.sessionFolder;
    s.build = ardour().run (build);

    if (s.build.finished)
    {
        // Exported in a process of its own: Ardour 7.3's export corrupts its heap now and then (with its
        // own synth too), and a crash there must not take the saved session with it.
        auto later = build;
        later.makesSession = false;
        later.script = "export-session.lua";
        later.workFolder = build.workFolder.getSiblingFile ("export-session");
        s.exported = ardour().run (later);

        later.script = "reopen-session.lua";
        later.workFolder = build.workFolder.getSiblingFile ("reopen-session");
        s.reopen = ardour().run (later);
    }

    return s;
}

struct InArdour : ::testing::TestWithParam<const char*>
{
    void SetUp() override
    {
        // Where the release ships Ardour, a missing one is a failure, never a skip.
        if (const auto expected = ArdourSession::expectedMajorVersion(); expected != 0)
            ASSERT_EQ (ArdourSession::majorVersion(), expected)
                << "this release's Ardour " << expected << " is not installed (Debian package ardour)";
        else if (! ArdourSession::isAvailable())
            GTEST_SKIP() << "no Ardour is installed";

        ASSERT_TRUE (ardour().isScanned()) << ardour().getScanOutput();
    }

    juce::String format() const { return GetParam(); }

    const SessionSteps& session() const
    {
        const auto& s = sessionSteps (format());
        EXPECT_TRUE (s.build.finished) << s.build.describe();
        return s;
    }
};

TEST_P (InArdour, LoadsOnAMidiTrackWithStereoOutput)
{
    const auto io = session().build.find ("io");
    ASSERT_EQ (io.size(), 1u);
    EXPECT_EQ (io[0][0], "1"); // MIDI in
    EXPECT_EQ (io[0][1], "2"); // audio out
}

TEST_P (InArdour, SeesTheRealDefaults)
{
    const auto& s = session();

    if (format() == "VST3")
    {
        expectValues (ardourVst3Values (s.build, "value"), defaults(), "the VST3's values in Ardour");
    }
    else
    {
        // Ardour 7.3 and 8.12 start every property control at 0 and take no value from the plug-in, so
        // their generic controls show zeros (see README); what they hold of the defaults is the descriptors'.
        Values described, shown;

        for (const auto& report : s.build.find ("value"))
        {
            shown[report[0]] = report[1].getFloatValue();
            described[report[0]] = report[2].getFloatValue();
        }

        expectValues (described, defaults(), "the defaults of Ardour's property controls");
        std::cout << "[ardour] LV2 property controls in Ardour " << ArdourSession::majorVersion()
                  << " read Radius " << shown["radius"] << ", Rate " << shown["rate"] << ", CPU "
                  << shown["maxBlorbs"] << std::endl;
    }

    expectValues (savedPluginState (s.sessionFolder, "fresh"), defaults(),
                  "the state Ardour saved of a new instance");
}

TEST_P (InArdour, ListsEveryFactoryPresetByName)
{
    std::set<std::string> expected, listed;

    for (const auto& preset : presetSources (BLORBS_PRESET_SOURCE_DIR))
        expected.insert (preset.name);

    const auto presets = session().build.find ("preset");

    for (const auto& report : presets)
        listed.insert (report[0].toStdString());

    EXPECT_EQ (listed, expected);
    EXPECT_EQ (presets.size(), expected.size()) << "an entry without a name of its own";
}

TEST_P (InArdour, LoadsAFactoryPreset)
{
    const auto heavyRain = presetValues ("Heavy Rain");
    ASSERT_FALSE (heavyRain.empty());

    expectValues (savedPluginState (session().sessionFolder, "preset"), heavyRain,
                  "the state after loading Heavy Rain");

    if (format() == "LV2")
        return;

    // Every factory preset, back to back, through Ardour's own preset call. Ardour 7.3 holds its lock
    // across the load; were the plug-in's restart not held until its next block, the first load would
    // never return (the timeout bounds it) and this would fail.
    const auto step = ardour().run (oneStep ("vst3-preset.lua", format(), 60));
    ASSERT_TRUE (step.finished) << step.describe();

    const auto loaded = step.find ("loading");
    EXPECT_EQ (loaded.size(), presetSources (BLORBS_PRESET_SOURCE_DIR).size());

    for (const auto& report : loaded)
        expectValues (ardourVst3Values (step, "value-" + report[0]), presetValues (report[1].toStdString()),
                      "Ardour's values after loading " + report[1]);
}

// Removed at once after a preset load, twenty times over: the restart the VST3 holds after a load must
// never reach a host that has let go of the plug-in.
TEST_P (InArdour, SurvivesRemovalRightAfterAPresetLoad)
{
    const auto step = ardour().run (oneStep ("remove-after-preset.lua", format(), 120));
    ASSERT_TRUE (step.finished) << step.describe();
    EXPECT_EQ (step.find ("round").size(), 20u);
}

// What the session holds once built: the preset, and the three values set on top of it.
Values builtValues()
{
    auto values = presetValues ("Heavy Rain");

    for (const auto& [id, plain] : valuesSetInArdour)
        values[id] = plain;

    return values;
}

TEST_P (InArdour, ExportedTakeSoundsFromTheNoteAndFallsSilentAfterTheRelease)
{
    const auto& exported = session().exported;
    ASSERT_TRUE (exported.finished) << exported.describe();
    const auto take = readExport (exported, "take");
    ASSERT_TRUE (take.has_value());
    ASSERT_NEAR (take->audio.getNumSamples() / take->rate, 10.0, 0.01);

    const auto span = take->soundingSpan (quiet);
    ASSERT_TRUE (span.has_value()) << "the take is silent";

    // The first event comes about one Rate interval after the note-on, never before it.
    EXPECT_GT (span->first, noteOn);
    EXPECT_LT (span->first, noteOn + 0.5);

    // Events go on through the release, then the last bubbles ring out; silence until the next note.
    const auto silentFrom = noteOff + builtValues().at ("volRelease") + 0.5;
    EXPECT_GT (take->peak (0, noteOff, noteOff + 0.5), quiet);
    EXPECT_EQ (take->peak (0, silentFrom, secondNoteOn), 0.0f);
    EXPECT_EQ (take->peak (1, silentFrom, secondNoteOn), 0.0f);

    // The bubbles sit at random places in the field.
    juce::AudioBuffer<float> difference (1, take->audio.getNumSamples());
    difference.copyFrom (0, 0, take->audio, 0, 0, take->audio.getNumSamples());
    difference.addFrom (0, 0, take->audio, 1, 0, take->audio.getNumSamples(), -1.0f);
    EXPECT_GT (difference.getMagnitude (0, 0, difference.getNumSamples()), 0.1f * take->peak (0, 0.0, 10.0));
}

TEST_P (InArdour, VolumeLaneChangesTheExportedLevelWhereItSteps)
{
    const auto take = readExport (session().exported, "take");
    ASSERT_TRUE (take.has_value()) << session().exported.describe();

    // The lane goes from 1 to 0 at 6.5 s while the second note is held: sounding up to the step, then
    // silent but for the output stage's DC blocker running down within a block or two.
    const auto before = take->peak (0, volumeStep - 0.3, volumeStep),
               after = take->peak (0, volumeStep + 0.05, 10.0);
    EXPECT_GT (take->peak (0, secondNoteOn, secondNoteOn + 0.5), quiet) << "the second note sounds";
    EXPECT_GT (before, quiet);
    EXPECT_LT (after, 1.0e-3f * before) << "before " << before << ", after " << after;
}

TEST_P (InArdour, ValuesSetInArdourSurviveSaveAndReopen)
{
    const auto& s = session();
    ASSERT_TRUE (s.reopen.finished) << s.reopen.describe();

    const auto expected = builtValues();

    expectValues (savedPluginState (s.sessionFolder, s.sessionFolder.getFileName()), expected,
                  "the saved session");
    expectValues (savedPluginState (s.sessionFolder, "reopened"), expected, "the plug-in after reopening");

    if (format() == "VST3")
        expectValues (ardourVst3Values (s.reopen, "reopened"), expected, "Ardour's values after reopening");
}

TEST_P (InArdour, SixteenInstancesExportTogether)
{
    const auto step = ardour().run (oneStep ("sixteen-instances.lua", format(), 300));
    ASSERT_TRUE (step.finished) << step.describe();

    const auto take = readExport (step, "sixteen");
    ASSERT_TRUE (take.has_value());
    const auto span = take->soundingSpan (quiet);
    ASSERT_TRUE (span.has_value());
    EXPECT_LT (span->first, noteOn + 0.5);
    EXPECT_GT (span->second, 8.5);
    EXPECT_LT (take->peak (0, 0.0, 10.0), 16.0f);

    const auto seconds = step.find ("export")[0][2].getDoubleValue();
    std::cout << "[ardour] " << format() << ": sixteen instances, 10 s exported in " << seconds << " s ("
              << 10.0 / seconds << " times real time)" << std::endl;
}

INSTANTIATE_TEST_SUITE_P (Formats, InArdour, ::testing::Values ("VST3", "LV2"),
                          [] (const auto& testInfo) { return std::string (testInfo.param); });
} // namespace

// Not part of the suite: how often Ardour 7.3 crashes in these sessions with Blorbs and with its own
// synth in Blorbs' place, and where. BLORBS_ARDOUR_STUDY_RUNS sessions of each kind (default 20),
// with each of BLORBS_ARDOUR_STUDY_FORMATS (default "VST3 LV2 ACE"):
//     blorbs-ardour-tests --gtest_also_run_disabled_tests --gtest_filter='*CrashStudy*'
TEST (ArdourCrashStudy, DISABLED_CrashStudy)
{
    if (! ArdourSession::isAvailable())
        GTEST_SKIP() << "no Ardour is installed";

    const auto runs = juce::jmax (
        1, juce::SystemStats::getEnvironmentVariable ("BLORBS_ARDOUR_STUDY_RUNS", "20").getIntValue());

    const auto formats = juce::StringArray::fromTokens (
        juce::SystemStats::getEnvironmentVariable ("BLORBS_ARDOUR_STUDY_FORMATS", "VST3 LV2 ACE"), false);

    struct Tally
    {
        int runs = 0, crashes = 0, ours = 0, unfinished = 0;
        std::map<juce::String, int> sites;

        void add (const ArdourStepResult& result)
        {
            ++runs;

            if (! result.crashed())
            {
                if (! result.finished)
                {
                    ++unfinished;
                    std::cout << "[study] stopped: " << result.describe() << "\n";
                }

                return;
            }

            ++crashes;
            ours += result.crashedInOurCode ? 1 : 0;

            // Where it crashed: the signal and the first frames, without addresses.
            juce::StringArray lines, site;
            lines.addLines (result.backtrace);

            for (int line = 1; line < juce::jmin (10, lines.size()); ++line)
                site.add (lines[line]
                              .fromFirstOccurrenceOf (" in ", false, false)
                              .upToFirstOccurrenceOf (" (", false, false));

            sites[lines[0] + (result.finished ? " (after the step's end)" : "") + "\n    "
                  + site.joinIntoString (" < ")]++;
        }

        void print (const juce::String& what) const
        {
            std::cout << "[study] " << what << ": " << crashes << " of " << runs << " crashed (" << ours
                      << " with a frame of Blorbs), " << unfinished << " stopped otherwise\n";

            for (const auto& [site, count] : sites)
                std::cout << "[study]   " << count << "x " << site << "\n";
        }
    };

    for (const auto& format : formats)
    {
        Tally build, exported, sixteen;

        for (int i = 0; i < runs; ++i)
        {
            auto step = oneStep ("build-session.lua", format, 120);

            if (format != "ACE")
                step.environment.set ("BLORBS_SET", setInstruction (format));

            const auto built = ardour().run (step, 1);
            build.add (built);

            if (built.finished)
            {
                step.script = "export-session.lua";
                step.workFolder = step.workFolder.getSiblingFile ("export-session");
                step.makesSession = false;
                exported.add (ardour().run (step, 1));
            }

            sixteen.add (ardour().run (oneStep ("sixteen-instances.lua", format, 120), 1));
        }

        build.print ("build-session.lua with " + format);
        exported.print ("export-session.lua with " + format);
        sixteen.print ("sixteen-instances.lua with " + format);
    }
}
