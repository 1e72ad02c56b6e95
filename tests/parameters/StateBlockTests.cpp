/*
 * Covers the plug-in's saved state in both directions: what getStateInformation writes, and what
 * setStateInformation accepts, refuses or clamps. A block is four magic bytes, a little-endian
 * text length, the XML and one closing zero byte. saveState yields blocks from a live processor,
 * blockFromXml puts hand-written XML into the same framing, and the tests alter copies of either
 * before loading them. Rejection is judged by saving before and after the load and comparing the
 * two blocks.
 */
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock saveState (BlorbsAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// xmlText must be well-formed, as the parsed pointer is dereferenced right after the jassert.
// copyXmlToBinary adds magic, length and closing zero, so a test can vary the XML while the
// framing stays correct.
juce::MemoryBlock blockFromXml (const juce::String& xmlText)
{
    const auto xml = juce::parseXML (xmlText);
    jassert (xml != nullptr);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

// Values are in real units and in getParameters order, so the vectors of two processors compare
// entry by entry. Each parameter has to be a RangedAudioParameter, since the cast result is used
// directly.
std::vector<float> allValues (const BlorbsAudioProcessor& p)
{
    std::vector<float> values;

    for (auto* param : p.getParameters())
        values.push_back (
            dynamic_cast<juce::RangedAudioParameter*> (param)->convertFrom0to1 (param->getValue()));

    return values;
}

// Reads little-endian whatever the machine's own order. The caller makes sure that offset + 4 lies
// within the block.
juce::uint32 readUint32 (const juce::MemoryBlock& block, int offset)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + offset);
}
} // namespace

TEST (State, BlockLayout)
{
    BlorbsAudioProcessor p;
    const auto block = saveState (p);
    const auto* bytes = static_cast<const char*> (block.getData());
    const auto size = (int) block.getSize();

    // Ends the test on a short block, because the lines below index up to size - 1 and subtract 9:
    // eight header bytes plus the closing zero. A block of 100 bytes would hold 91 bytes of text.
    ASSERT_GT (size, 9);
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    EXPECT_EQ (readUint32 (block, 4), (juce::uint32) (size - 9));
    EXPECT_EQ (bytes[size - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 (bytes + 8), (size_t) (size - 9));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters>"));
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 26);
    EXPECT_EQ (xml->getNumAttributes(), 0);

    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_TRUE (child->hasAttribute ("id"));
        EXPECT_TRUE (child->hasAttribute ("value"));
    }

    EXPECT_EQ (xml->getChildByAttribute ("id", "maxBlorbs")->getDoubleAttribute ("value"), 32.0);
    EXPECT_EQ (xml->getChildByAttribute ("id", "secondaryEvent")->getDoubleAttribute ("value"), 1.0);
}

TEST (State, RoundTripAndRepeatability)
{
    ProcessorHarness h;
    h.set ("radius", 0.012f);
    h.set ("maxBlorbs", 100.0f);
    h.set ("secondaryEvent", 0.0f);
    h.set ("volRelease", 7.5f);

    const auto saved = saveState (h.processor);
    EXPECT_EQ (saved, saveState (h.processor)) << "unchanged state saves identically";
    const auto expected = allValues (h.processor);

    // Disturbs the values after saving, so a setStateInformation that did nothing could not pass.
    for (const auto& entry : { "radius", "maxBlorbs", "secondaryEvent", "volRelease", "ampScale", "rate" })
        h.set (entry, 1.0f);

    h.processor.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (allValues (h.processor), expected);

    // This processor has seen none of the h.set calls, so it matches only if the block carries the
    // changes.
    BlorbsAudioProcessor fresh;
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (allValues (fresh), expected);
}

TEST (State, RejectedBlocksChangeNothing)
{
    BlorbsAudioProcessor source;
    // setValueNotifyingHost takes a normalised value from 0 to 1, unlike h.set, which is given
    // real units.
    source.parameters.getParameter ("rate")->setValueNotifyingHost (0.9f);
    const auto valid = saveState (source);

    // Copies the valid block and replaces only its length field, bytes 4 to 7. A length of -5 is
    // stored as the unsigned 4294967291.
    const auto withLength = [&valid] (juce::int32 n)
    {
        auto b = valid;
        const auto le = juce::ByteOrder::swapIfBigEndian ((juce::uint32) n);
        std::memcpy (static_cast<char*> (b.getData()) + 4, &le, 4);
        return b;
    };

    auto wrongMagic = valid;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    juce::MemoryBlock notXml;
    {
        // The framing is written by hand, because blockFromXml can only wrap text that parses.
        // writeInt is little-endian, so 0x21324356 becomes the bytes 56 43 32 21, the VC2! magic,
        // and 12 is the exact text length; that leaves the text itself as the only reason to
        // refuse.
        juce::MemoryOutputStream out (notXml, false);
        out.writeInt (0x21324356);
        out.writeInt (12);
        out.write ("no xml here.", 12);
        out.writeByte (0);
    }

    // A valid block whose last attribute runs into bytes that are no UTF-8 (the parser used to read
    // past the buffer on these).
    auto invalidUtf8 = blockFromXml ("<Parameters><PARAM id=\"rate\" value=\"0.5\"/></Parameters>");
    std::memset (static_cast<char*> (invalidUtf8.getData()) + 30, 0xff, 8);

    const struct
    {
        const char* what;
        juce::MemoryBlock block;
    } cases[] = {
        { "empty", {} },
        { "eight bytes", juce::MemoryBlock (valid.getData(), 8) },
        { "wrong magic", wrongMagic },
        { "zero length", withLength (0) },
        { "negative length", withLength (-5) },
        { "text that is not XML", notXml },
        { "another plug-in's root", blockFromXml ("<Other><PARAM id=\"rate\" value=\"0.5\"/></Other>") },
        { "text that is not UTF-8", invalidUtf8 },
    };

    for (const auto& c : cases)
    {
        // A new processor per case keeps one case from affecting the next. Comparing whole saved
        // blocks, not just the radius, also catches a block that was applied in part.
        BlorbsAudioProcessor p;
        p.parameters.getParameter ("radius")->setValueNotifyingHost (0.25f);
        const auto before = saveState (p);

        p.setStateInformation (c.block.getData(), (int) c.block.getSize());
        EXPECT_EQ (saveState (p), before) << c.what;
    }
}

TEST (State, AcceptedBlockVariants)
{
    // Loads a block into a processor whose rate and radius were set beforehand, so the result
    // shows which of them the block replaced. A negative size means the whole block; a smaller
    // size presents it cut short. The processor travels by pointer because an AudioProcessor
    // cannot be copied.
    const auto restore = [] (const juce::MemoryBlock& block, int size = -1)
    {
        auto p = std::make_unique<BlorbsAudioProcessor>();
        p->parameters.getParameter ("rate")->setValueNotifyingHost (0.9f);
        p->parameters.getParameter ("radius")->setValueNotifyingHost (0.1f);
        p->setStateInformation (block.getData(), size < 0 ? (int) block.getSize() : size);
        return p;
    };
    const auto value = [] (const BlorbsAudioProcessor& p, const char* id)
    { return p.parameters.getRawParameterValue (id)->load(); };

    const auto lowerCaseRoot = blockFromXml (R"(<parameters><PARAM id="radius" value="0.01"/></parameters>)");
    EXPECT_FLOAT_EQ (value (*restore (lowerCaseRoot), "radius"), 0.01f) << "root name compared ignoring case";

    const auto rateWithoutValue = blockFromXml (R"(<Parameters><PARAM id="rate"/></Parameters>)");
    EXPECT_FLOAT_EQ (value (*restore (rateWithoutValue), "rate"), 0.1f) << "a missing value is the default";

    const auto noRate = blockFromXml (R"(<Parameters><PARAM id="radius" value="0.01"/></Parameters>)");
    const auto kept = restore (noRate);
    // Sends the same normalised 0.9 through the same range, which gives the expected real value
    // without writing it into the test.
    BlorbsAudioProcessor reference;
    reference.parameters.getParameter ("rate")->setValueNotifyingHost (0.9f);
    EXPECT_FLOAT_EQ (value (*kept, "rate"), value (reference, "rate"))
        << "an unnamed parameter keeps its value";
    EXPECT_FLOAT_EQ (value (*kept, "radius"), 0.01f);

    // ...and the next saved block carries that value.
    juce::MemoryBlock resaved;
    kept->getStateInformation (resaved);
    const auto reloaded = restore (blockFromXml (R"(<Parameters/>)"));
    reloaded->setStateInformation (resaved.getData(), (int) resaved.getSize());
    EXPECT_FLOAT_EQ (value (*reloaded, "rate"), value (reference, "rate"));

    // A stored length beyond the bytes present: only what is there is parsed.
    auto longLength = blockFromXml (R"(<Parameters><PARAM id="radius" value="0.015"/></Parameters>)");
    const auto n = (juce::uint32) longLength.getSize() + 1000;
    std::memcpy (static_cast<char*> (longLength.getData()) + 4, &n, 4);
    EXPECT_FLOAT_EQ (value (*restore (longLength), "radius"), 0.015f);
    EXPECT_FLOAT_EQ (value (*restore (longLength, (int) longLength.getSize() - 1), "radius"), 0.015f)
        << "the closing zero byte is not needed";
}

// Each text goes to six parameters at once, but the closing loop checks all of the processor's
// parameters, including those the block does not name.
TEST (State, HostileValuesLeaveEveryParameterInRange)
{
    for (const auto* text :
         { "nan", "-nan", "NaN", "inf", "-inf", "1e39", "-1e39", "abc", "", "-5", "1e6", "0x10",
           "-1e3855555555555555", "1e99999999999", "1e-99999999999", " 5e+0000000000001x" })
    {
        juce::String xml ("<Parameters>");

        for (const auto* id : { "radius", "rate", "maxBlorbs", "secondaryEvent", "width", "volRelease" })
            xml << "<PARAM id=\"" << id << "\" value=\"" << text << "\"/>";

        xml << "</Parameters>";
        const auto block = blockFromXml (xml);

        BlorbsAudioProcessor p;
        p.setStateInformation (block.getData(), (int) block.getSize());

        // Exponents too long to parse safely still mean what they say: huge, or nearly zero.
        if (juce::String (text).startsWith ("1e999"))
        {
            // Clamped to the top of rate's range; the tiny exponent below ends at the bottom,
            // 0.002.
            EXPECT_EQ (p.parameters.getRawParameterValue ("rate")->load(), 2.0f);
        }

        if (juce::String (text).startsWith ("1e-999"))
        {
            EXPECT_EQ (p.parameters.getRawParameterValue ("rate")->load(), 0.002f);
        }

        for (auto* param : p.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
            const auto real = p.parameters.getRawParameterValue (ranged->paramID)->load();
            const auto& range = ranged->getNormalisableRange();
            EXPECT_TRUE (std::isfinite (real)) << text << " " << ranged->paramID;
            EXPECT_GE (real, range.start) << text << " " << ranged->paramID;
            EXPECT_LE (real, range.end) << text << " " << ranged->paramID;
            // The normalised value is what a host sees, so it is checked apart from the real one.
            EXPECT_TRUE (param->getValue() >= 0.0f && param->getValue() <= 1.0f)
                << text << " " << ranged->paramID;
        }
    }
}
