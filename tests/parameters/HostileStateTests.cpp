// State blocks from outside: hostile markup is turned away promptly, and every block the product
// (or a hand edit of one) ever wrote loads exactly as the framework's own parser loaded it.
#include "parameters/StateBlock.h"
#include "parameters/UntrustedXml.h"
#include "processor/BlorbsAudioProcessor.h"
#include "tests/HostileStates.h"

#include <gtest/gtest.h>

namespace
{
using namespace HostileStates;

juce::MemoryBlock saveState (BlorbsAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

std::vector<float> allValues (const BlorbsAudioProcessor& p)
{
    std::vector<float> values;

    for (auto* param : p.getParameters())
        values.push_back (
            p.parameters.getRawParameterValue (dynamic_cast<juce::RangedAudioParameter*> (param)->paramID)
                ->load());

    return values;
}

// A processor away from its defaults, so that both a value kept and a value replaced show.
std::unique_ptr<BlorbsAudioProcessor> movedProcessor()
{
    auto p = std::make_unique<BlorbsAudioProcessor>();

    for (auto* param : p->getParameters())
        param->setValueNotifyingHost (0.37f);

    return p;
}

std::string manyAttributes (int count)
{
    std::string text = "<Parameters><PARAM id=\"rate\" value=\"0.5\"";

    for (auto i = 2; i < count; ++i)
        text += " a" + std::to_string (i) + "=\"\"";

    return text + "/></Parameters>";
}

} // namespace

TEST (HostileState, TurnedAwayWithEveryParameterKept)
{
    const auto& rate = rateElement;
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        // Markup the framework's parser never gets out of.
        { "target-less processing instruction, then a quote", endlessMarkup() },
        { "processing instruction with no end", "<Parameters>" + rate + "<? \"x" },
        // Entities: a document type is never part of a state.
        { "self-referring entity", "<!DOCTYPE Parameters [<!ENTITY e \"&e;\">]><Parameters><PARAM "
                                   "id=\"rate\" value=\"&e;\"/></Parameters>" },
        { "billion laughs", billionLaughs() },
        { "harmless document type", "<!DOCTYPE Parameters><Parameters>" + rate + "</Parameters>" },
        { "external entity", "<!DOCTYPE Parameters [<!ENTITY x SYSTEM \"/etc/passwd\">]><Parameters><PARAM "
                             "id=\"rate\" value=\"&x;\"/></Parameters>" },
        { "undeclared entity", "<Parameters><PARAM id=\"rate\" value=\"&zero;\"/></Parameters>" },
        // Depth and size.
        { "nine levels deep", "<Parameters>" + rate + nested (7) + "</Parameters>" },
        { "200 000 levels deep", nested (200000) },
        { "16 MiB of nesting", deepNesting() },
        { "16 MiB of entity declarations", entityFlood() },
        { "16 MiB of unknown elements", unknownElements() },
        { "too many attributes on one element", manyAttributes (65) },
        // Not well-formed, or not a state.
        { "repeated attribute", "<Parameters><PARAM id=\"rate\" value=\"0.5\" value=\"0.6\"/></Parameters>" },
        { "binary value", "<Parameters><PARAM id=\"rate\" base64:value=\"2000000000.AAAA\"/></Parameters>" },
        { "binary value in first place",
          "<Parameters><PARAM base64:value=\"4.AAAAAA\" id=\"rate\"/></Parameters>" },
        { "mismatched closing tag", "<Parameters>" + rate + "</Other>" },
        { "unclosed root", "<Parameters>" + rate },
        { "invalid UTF-8", "<Parameters>" + rate + "<PARAM id=\"\xff\xfe\" value=\"1\"/></Parameters>" },
        { "overlong UTF-8", "<Parameters><PARAM id=\"rate\" value=\"0.5\xc0\xae\"/></Parameters>" },
        // A state is UTF-8 whatever its declaration says: Latin-1 bytes stay invalid UTF-8.
        { "Latin-1 declared, Latin-1 byte", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Parameters>"
                                                + rate + "<PARAM id=\"caf\xe9\" value=\"1\"/></Parameters>" },
        { "no markup", "\"\"\"''' ?>" },
    };

    for (const auto& c : cases)
    {
        auto p = movedProcessor();
        const auto before = saveState (*p);
        const auto block = blockFromText (c.text);

        p->setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (saveState (*p), before) << c.what;
    }
}

TEST (HostileState, DepthAndSizeBoundsAreExact)
{
    const auto withDepth = [] (int levels) { return nested (levels - 1); };
    EXPECT_TRUE (UntrustedXml::parse (withDepth (8).data(), withDepth (8).size()).has_value());
    EXPECT_FALSE (UntrustedXml::parse (withDepth (9).data(), withDepth (9).size()).has_value());

    const UntrustedXml::Limits small { 8, 5, 2 };
    const std::string fiveNodes = "<r><a x=\"1\" y=\"2\"/><b/></r>";
    EXPECT_TRUE (UntrustedXml::parse (fiveNodes.data(), fiveNodes.size(), small).has_value());
    const std::string sixNodes = "<r><a x=\"1\" y=\"2\"/><b/><c/></r>";
    EXPECT_FALSE (UntrustedXml::parse (sixNodes.data(), sixNodes.size(), small).has_value());
    const std::string threeAttributes = "<r x=\"1\" y=\"2\" z=\"3\"/>";
    EXPECT_FALSE (UntrustedXml::parse (threeAttributes.data(), threeAttributes.size(), small).has_value());
}

TEST (HostileState, BuildsTheElementTheFrameworkBuilds)
{
    const std::string text = "  <?xml version=\"1.0\" encoding=\"ISO-8859-1\"?> <!-- c --><?pi x?>"
                             "<Root a=\"1 &amp; &lt;2&gt;\" b='&#x263A;'><One/>text<Two c=\"\"><Three/></Two>"
                             "<![CDATA[<no>]]><One d=\"4\"/></Root> trailing <junk";
    const auto element = UntrustedXml::parse (text.data(), text.size());
    ASSERT_TRUE (element.has_value());
    const auto ours = StateBlock::toXmlElement (*element);

    // The framework's parser with its text elements dropped, as a value tree drops them.
    auto theirs = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
    ASSERT_NE (theirs, nullptr);
    theirs->deleteAllTextElements();

    for (auto* child : theirs->getChildIterator())
        child->deleteAllTextElements();

    EXPECT_TRUE (ours->isEquivalentTo (theirs.get(), false));
    EXPECT_EQ (ours->toString(), theirs->toString());
    EXPECT_EQ (ours->getStringAttribute ("b"), juce::String (juce::CharPointer_UTF8 ("\xe2\x98\xba")));
}

TEST (HostileState, EveryBlockThatLoadedBeforeLoadsTheSame)
{
    const auto savedWith = [] (float normalised)
    {
        BlorbsAudioProcessor p;

        for (auto* param : p.getParameters())
            param->setValueNotifyingHost (normalised);

        return saveState (p);
    };
    const auto fresh = []
    {
        BlorbsAudioProcessor p;
        return saveState (p);
    };
    const auto beyondTheData = []
    {
        auto block = blockFromText (R"(<Parameters><PARAM id="radius" value="0.015"/></Parameters>)");
        const auto n = (juce::uint32) block.getSize() + 1000;
        std::memcpy (static_cast<char*> (block.getData()) + 4, &n, 4);
        return block;
    };
    const auto withoutZeroByte = [] (juce::MemoryBlock block)
    {
        block.setSize (block.getSize() - 1);
        return block;
    };
    const auto decl = std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> ");

    const struct
    {
        const char* what;
        juce::MemoryBlock block;
    } cases[] = {
        { "all defaults", fresh() },
        { "every parameter at its minimum", savedWith (0.0f) },
        { "every parameter at its maximum", savedWith (1.0f) },
        { "no closing zero byte", withoutZeroByte (savedWith (1.0f)) },
        { "numbers as the framework writes them",
          blockFromText (
              decl
              + R"(<Parameters><PARAM id="maxBlorbs" value="32.0"/><PARAM id="secondaryEvent" value="1.0"/>)"
                R"(<PARAM id="ampScale" value="100"/><PARAM id="rate" value="  2.5e-1 "/></Parameters>)") },
        { "lower-case root",
          blockFromText (R"(<parameters><PARAM id="radius" value="0.01"/></parameters>)") },
        { "missing value",
          blockFromText (R"(<Parameters><PARAM id="rate"/><PARAM id="width" value="1.2"/></Parameters>)") },
        { "missing element",
          blockFromText (R"(<Parameters><PARAM id="radius" value="0.01"/></Parameters>)") },
        { "empty root", blockFromText ("<Parameters/>") },
        { "length beyond the data", beyondTheData() },
        { "unknown IDs and elements",
          blockFromText (
              R"(<Parameters><PARAM id="nothing" value="3"/><Extra a="b"><PARAM id="rate" value="1"/></Extra>)"
              R"(<PARAM id="field" value="0.25" note="hand edit"/></Parameters>)") },
        { "whitespace, comments and text around the elements",
          blockFromText ("\n  " + decl
                         + "<!-- saved by hand -->\n<Parameters>\n  <PARAM id=\"depth\" value=\"0.9\"/>\n  "
                           "words\n</Parameters>\n<!-- after -->") },
        { "a parameter named twice",
          blockFromText (
              R"(<Parameters><PARAM id="rate" value="0.5"/><PARAM id="rate" value="0.7"/></Parameters>)") },
        { "fractional whole-number and switch values",
          blockFromText (
              R"(<Parameters><PARAM id="maxBlorbs" value="32.7"/><PARAM id="secondaryEvent" value="0.4"/></Parameters>)") },
        { "hostile numbers",
          blockFromText (
              R"(<Parameters><PARAM id="rate" value="nan"/><PARAM id="radius" value="1e99999999999"/>)"
              R"(<PARAM id="width" value="-inf"/><PARAM id="field" value="abc"/></Parameters>)") },
    };

    for (const auto& c : cases)
    {
        auto ours = movedProcessor();
        EXPECT_TRUE (StateBlock::read (ours->parameters, c.block.getData(), (int) c.block.getSize()))
            << c.what;

        // What the framework's parser made of the same trusted block, through the same restore.
        auto reference = movedProcessor();
        const auto xml = juce::AudioProcessor::getXmlFromBinary (c.block.getData(), (int) c.block.getSize());
        ASSERT_NE (xml, nullptr) << c.what;
        EXPECT_TRUE (StateBlock::apply (reference->parameters, *xml)) << c.what;

        EXPECT_EQ (allValues (*ours), allValues (*reference)) << c.what;
    }
}

TEST (HostileState, EdgeValuesThatTellBehavioursApart)
{
    const auto restored = [] (const std::string& elements, const char* id)
    {
        BlorbsAudioProcessor p;
        const auto block = blockFromText ("<Parameters>" + elements + "</Parameters>");
        p.setStateInformation (block.getData(), (int) block.getSize());
        return p.parameters.getRawParameterValue (id)->load();
    };
    const auto param = [] (const char* id, const std::string& value)
    { return std::string ("<PARAM id=\"") + id + "\" value=\"" + value + "\"/>"; };

    // The framework connects a parameter to each of its elements in turn: the last one counts.
    EXPECT_FLOAT_EQ (restored (param ("rate", "0.5") + param ("rate", "0.7"), "rate"), 0.7f);
    EXPECT_EQ (restored (param ("maxBlorbs", "32.7"), "maxBlorbs"), 33.0f) << "a whole number rounds";
    EXPECT_EQ (restored (param ("maxBlorbs", "32.4"), "maxBlorbs"), 32.0f);
    EXPECT_EQ (restored (param ("secondaryEvent", "0.6"), "secondaryEvent"), 1.0f)
        << "a switch is on above a half";
    EXPECT_EQ (restored (param ("secondaryEvent", "0.4"), "secondaryEvent"), 0.0f);

    // The exponent cut-off at its boundary: four significant exponent digits are read as they stand
    // (1 followed by a thousand zeros, times 10^-1001, is 0.1); five are bounded to 999 (huge).
    const auto thousandZeros = "1" + std::string (1000, '0');
    EXPECT_FLOAT_EQ (restored (param ("radiusBW", thousandZeros + "e-1001"), "radiusBW"), 0.1f);
    EXPECT_FLOAT_EQ (restored (param ("radiusBW", thousandZeros + "e-10001"), "radiusBW"), 1.0f);
    EXPECT_FLOAT_EQ (restored (param ("radiusBW", "1e-00000000000000000001"), "radiusBW"), 0.1f)
        << "leading zeros are not significant";
}
