// The parameters held without the framework, against the plug-in's own parameter tree: the same
// values to the bit after defaults, edits, automation, presets and restored states, hostile ones too.
#include "parameters/FactoryPreset.h"
#include "parameters/ParameterRange.h"
#include "parameters/ParameterValues.h"
#include "parameters/PresetBank.h"
#include "parameters/StateBlock.h"
#include "processor/BlorbsAudioProcessor.h"
#include "tests/HostileStates.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
uint32_t bitsOf (float f)
{
    uint32_t bits;
    std::memcpy (&bits, &f, sizeof (bits));
    return bits;
}

juce::RangedAudioParameter& parameterOf (BlorbsAudioProcessor& p, size_t index)
{
    return *p.parameters.getParameter (parameterTable[index].id);
}

// Every parameter's value as the voices read it and its position as the host sees it, both faces alike.
void expectSame (BlorbsAudioProcessor& p, const ParameterValues& plain, const std::string& what)
{
    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        const auto voices = p.parameters.getRawParameterValue (parameterTable[i].id)->load();
        ASSERT_EQ (bitsOf (plain.valueOf (i)), bitsOf (voices))
            << what << ": " << parameterTable[i].id << " " << plain.valueOf (i) << " against " << voices;
        ASSERT_EQ (bitsOf (plain.position (i)), bitsOf (parameterOf (p, i).getValue()))
            << what << ": the position of " << parameterTable[i].id;
    }
}

// Values spread over a parameter's range and past its ends, its edges and the steps around them.
std::vector<float> valuesAcross (const ParameterEntry& e, int count)
{
    std::vector<float> values { e.minimum,
                                e.maximum,
                                e.defaultValue,
                                std::nextafter (e.minimum, e.maximum),
                                std::nextafter (e.maximum, e.minimum),
                                e.minimum - 1.0f,
                                e.maximum * 2.0f };

    for (int k = 0; k <= count; ++k)
        values.push_back (e.minimum + (e.maximum - e.minimum) * ((float) k / (float) count));

    // Typed decimals of up to four digits, where a skewed range's round trip is least forgiving.
    for (int k = 0; k <= count; ++k)
        values.push_back (
            (float) (std::round ((e.minimum + (e.maximum - e.minimum) * (double) k / count) * 1e4) / 1e4));

    return values;
}
} // namespace

TEST (ParameterValues, DefaultsEditsAndAutomationHoldTheFrameworksValues)
{
    BlorbsAudioProcessor p;
    ParameterValues plain;
    expectSame (p, plain, "defaults");

    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        const auto& e = parameterTable[i];

        for (const auto value : valuesAcross (e, 3000))
        {
            auto& parameter = parameterOf (p, i);
            parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
            plain.set (i, value);
            ASSERT_EQ (bitsOf (plain.valueOf (i)), bitsOf (p.parameters.getRawParameterValue (e.id)->load()))
                << e.id << " set to " << value;
            ASSERT_EQ (bitsOf (plain.position (i)), bitsOf (parameter.getValue()))
                << e.id << " set to " << value;
        }

        for (int k = -2; k <= 1002; ++k)
        {
            const auto position = (float) k / 1000.0f;
            parameterOf (p, i).setValueNotifyingHost (position);
            plain.setPosition (i, position);
            ASSERT_EQ (bitsOf (plain.valueOf (i)), bitsOf (p.parameters.getRawParameterValue (e.id)->load()))
                << e.id << " at position " << position;
        }
    }

    expectSame (p, plain, "after every edit");
}

TEST (ParameterValues, TheFactoryBankIsTheFrameworksBankAndLoadsTheSameValues)
{
    ASSERT_EQ (PresetBank::presets().size(), FactoryBank::presets().size());

    BlorbsAudioProcessor p;
    ParameterValues plain;

    // Each preset over the one before, as a user goes through the bank, and each by its slug.
    for (size_t k = 0; k < FactoryBank::presets().size(); ++k)
    {
        const auto& theirs = FactoryBank::presets()[k];
        const auto& ours = PresetBank::presets()[k];
        EXPECT_EQ (ours.name, theirs.name.toStdString());
        EXPECT_EQ (ours.slug, theirs.slug().toStdString());
        ASSERT_EQ (ours.values.size(), theirs.values.size()) << ours.name;

        for (size_t v = 0; v < ours.values.size(); ++v)
        {
            EXPECT_STREQ (parameterTable[ours.values[v].first].id, theirs.values[v].first.toRawUTF8());
            EXPECT_EQ (bitsOf (ours.values[v].second), bitsOf (theirs.values[v].second));
        }

        EXPECT_EQ (PresetBank::find (theirs.slug().toUpperCase().toStdString()), &ours);
        EXPECT_EQ (PresetBank::find (theirs.name.toStdString()), &ours);

        theirs.applyTo (p.parameters);
        plain.applyPreset (ours.values);
        expectSame (p, plain, ours.name);
    }

    EXPECT_EQ (PresetBank::find ("no such preset"), nullptr);
    EXPECT_EQ (PresetBank::find (""), nullptr);
}

TEST (ParameterValues, RestoredStatesHoldTheFrameworksValuesOrAreRefusedByBoth)
{
    using namespace HostileStates;
    std::vector<std::string> texts;

    // Every form a stored number takes, for a skewed, a plain, a whole-number and a switch parameter.
    for (const auto* number :
         { "0.5", " 0.5", "\t\n0.004", "+0.5", "-1", "1e-3", "1E+2", "5e99999", "1e-99999999999", "nan",
           "-nan", "NaN", "inf", "-inf", "Infinity", "0x10", "abc", "", "1.2.3",
           "0.0000000000000000000001234", "123456789012345678901234", "0.12345678901234567890123", "5.", ".5",
           "-.5", "-0", "-0.0", "1e", "1e-", "2e+", "00012", "0.002", "1.999999999", "0.0108", "0.0537",
           "1.583", "64.5", "127.5", "0.49999997",
           "\xc2\xa0"
           "2",
           "\xe2\x80\x83"
           "0.3",
           // 17 significant digits round to a float midpoint, the 18th past it.
           "1.00000005960464489", "7abc", "3e4x", "1e0400", "1e-0400", "12e307", "1e308" })
    {
        std::string text = "<Parameters>";

        for (const auto* id : { "radius", "rate", "maxBlorbs", "secondaryEvent", "volRelease", "depth" })
            text += std::string ("<PARAM id=\"") + id + "\" value=\"" + number + "\"/>";

        texts.push_back (text + "</Parameters>");
    }

    // Structure: duplicates, any tag, missing values and ids, nesting, the root's name and attributes.
    for (const auto* text : {
             "<Parameters/>",
             "<parameters><PARAM id=\"radius\" value=\"0.01\"/></parameters>",
             "<PARAMETERS editorScale=\"2\"><PARAM id=\"rate\" value=\"0.3\"/></PARAMETERS>",
             "<Other><PARAM id=\"rate\" value=\"0.5\"/></Other>",
             "<Parameters><PARAM id=\"rate\" value=\"0.5\"/><PARAM id=\"rate\" value=\"0.7\"/></Parameters>",
             "<Parameters><PARAM id=\"rate\" value=\"0.5\"/><PARAM id=\"rate\"/></Parameters>",
             "<Parameters><Anything id=\"rate\" value=\"0.25\"/><x/><PARAM value=\"3\"/></Parameters>",
             "<Parameters><a><PARAM id=\"rate\" value=\"0.25\"/></a></Parameters>",
             "<Parameters><PARAM id=\"Rate\" value=\"0.25\"/><PARAM id=\"rate \" "
             "value=\"0.25\"/></Parameters>",
             "<Parameters><PARAM id=\"rate\" value=\"0.25\" base64:x=\"1.AA\"/></Parameters>",
             "<Parameters><PARAM value=\"0.9\" id=\"masterVol\"/><PARAM id=\"masterVol\" "
             "value=\"nan\"/></Parameters>",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<Parameters>\n  <PARAM id=\"width\" "
             "value=\"1.5\"/>"
             "text<!-- c --><![CDATA[x]]></Parameters> trailing",
         })
        texts.push_back (text);

    for (const auto& text : { billionLaughs(), nested (9), endlessMarkup(), std::string ("\xff\xfe"),
                              std::string ("<Parameters><PARAM id=\"caf\xe9\" value=\"1\"/></Parameters>") })
        texts.push_back (text);

    // A state the plug-in wrote itself, of a preset.
    {
        BlorbsAudioProcessor writer;
        FactoryBank::presets().back().applyTo (writer.parameters);
        juce::MemoryBlock block;
        writer.getStateInformation (block);
        texts.push_back (juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize())
                             ->toString()
                             .toStdString());
    }

    for (const auto& text : texts)
    {
        SCOPED_TRACE (text.substr (0, 200));

        // Away from the defaults, so a value kept and a value replaced both show.
        BlorbsAudioProcessor p;
        ParameterValues plain;

        for (size_t i = 0; i < parameterTable.size(); ++i)
        {
            parameterOf (p, i).setValueNotifyingHost (0.37f);
            plain.setPosition (i, 0.37f);
        }

        const auto block = blockFromText (text);
        const auto theirs = StateBlock::read (p.parameters, block.getData(), (int) block.getSize());
        const auto element = UntrustedXml::fromBinary (block.getData(), block.getSize());
        const auto ours = element && plain.applyState (*element);
        EXPECT_EQ (ours, theirs);
        expectSame (p, plain, "restored");
    }
}

TEST (ParameterValues, ASkewedRangesPowerIsTheCorrectlyRoundedOne)
{
    // Ours, not the C library's: p^(1 / skew) and p^skew rounded once from the exact value (long double
    // is near enough to tell, but for results a hair from a halfway point, which are skipped).
    const auto correctlyRounded = [] (long double exact, float& rounded)
    {
        rounded = (float) exact;
        const auto below = std::nextafter (rounded, 0.0f), above = std::nextafter (rounded, 2.0f);
        const auto nearest = std::min (std::abs (exact - ((long double) rounded + below) / 2),
                                       std::abs (exact - ((long double) rounded + above) / 2));
        return nearest > 1e-9L * ((long double) above - (long double) rounded);
    };
    auto compared = 0;

    for (const auto& e : parameterTable)
    {
        if (e.skew == 1.0f)
            continue;

        for (int k = 1; k < 20000; ++k)
        {
            const auto p = (float) k / 20000.0f;
            float skewed;

            if (correctlyRounded (std::exp (std::log ((long double) p) / (long double) e.skew), skewed))
            {
                ASSERT_EQ (bitsOf (ParameterRange::rangeFrom (e, p)),
                           bitsOf (e.minimum + (e.maximum - e.minimum) * skewed))
                    << e.id << " from position " << p;
                ++compared;
            }

            const auto v = e.minimum + (e.maximum - e.minimum) * p;
            const auto proportion = (v - e.minimum) / (e.maximum - e.minimum);
            float position;

            if (correctlyRounded (std::exp ((long double) e.skew * std::log ((long double) proportion)),
                                  position))
            {
                ASSERT_EQ (bitsOf (ParameterRange::rangeTo (e, v)), bitsOf (position)) << e.id << " at " << v;
                ++compared;
            }
        }
    }

    EXPECT_GT (compared, 300000);
}

// A slug keeps a name's letters and digits in lower case and makes each run of anything else one
// hyphen, as the plug-in's presets name their files; the plain bank and the framework's agree.
TEST (PresetBank, SlugsRunsOfOtherCharactersIntoOneHyphen)
{
    const std::pair<const char*, const char*> names[] = {
        { "Rain on a Pond", "rain-on-a-pond" },
        { "  Rain,  on -- a Pond! ", "rain-on-a-pond" },
        { "Mud Pool (2)", "mud-pool-2" },
        { "---", "" },
    };

    for (const auto& [name, slug] : names)
    {
        EXPECT_EQ (PresetBank::slugOf (name), slug) << name;
        FactoryPreset preset;
        preset.name = name;
        EXPECT_EQ (preset.slug().toStdString(), slug) << name;
    }
}
