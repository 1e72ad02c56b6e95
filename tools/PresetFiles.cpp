#include "PresetFiles.h"

#include "processor/BlorbsAudioProcessor.h"

namespace
{
const juce::String pluginUri { BLORBS_LV2_URI };

juce::String turtleString (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

const char* const turtlePrefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                   "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                   "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                   "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n";

juce::String fourCharHex (int code)
{
    return juce::String::toHexString ((juce::uint32) code).paddedLeft ('0', 8);
}
} // namespace

namespace PresetFiles
{
juce::MemoryBlock stateBlock (const FactoryPreset& preset)
{
    BlorbsAudioProcessor processor;
    preset.applyTo (processor.parameters);
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& block)
{
    // What the wrapper appends for a plug-in without a bypass parameter of its own: a zero, the
    // private tree, its size and the marker that lets the wrapper find it again.
    juce::MemoryOutputStream extra;
    extra.writeInt64 (0);
    juce::ValueTree privateData ("JUCEPrivateData");
    privateData.setProperty ("Bypass", false, nullptr);
    privateData.writeToStream (extra);
    const auto privateSize = (juce::int64) (extra.getDataSize() - sizeof (juce::int64));
    extra.writeInt64 (privateSize);
    extra << "JUCEPrivateData";

    auto result = block;
    result.append (extra.getData(), extra.getDataSize());
    return result;
}

juce::String vst3ComponentClassId()
{
    // The wrapper's component class: 0xABCDEF01, 0x9182FAEB, manufacturer code, plug-in code.
    return (fourCharHex ((int) 0xABCDEF01) + fourCharHex ((int) 0x9182FAEB)
            + fourCharHex (JucePlugin_ManufacturerCode) + fourCharHex (JucePlugin_PluginCode))
        .toUpperCase();
}

juce::MemoryBlock vstPreset (const juce::MemoryBlock& componentState)
{
    constexpr juce::int64 headerSize = 4 + 4 + 32 + 8;
    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (1);
    out << vst3ComponentClassId();
    out.writeInt64 (headerSize + (juce::int64) componentState.getSize()); // where the chunk list starts
    out.write (componentState.getData(), componentState.getSize());
    out.write ("List", 4);
    out.writeInt (1);
    out.write ("Comp", 4);
    out.writeInt64 (headerSize);
    out.writeInt64 ((juce::int64) componentState.getSize());
    return out.getMemoryBlock();
}

juce::String lv2PresetUri (const FactoryPreset& preset) { return pluginUri + "/presets#" + preset.slug(); }

juce::String lv2PresetTurtle (const FactoryPreset& preset, const juce::MemoryBlock& block)
{
    // The JUCE LV2 wrapper keeps its state as one string property: the block in JUCE's base-64 form.
    return juce::String (turtlePrefixes) + "<" + lv2PresetUri (preset) + ">\n" + "\ta pset:Preset ;\n"
           + "\tlv2:appliesTo <" + pluginUri + "> ;\n" + "\trdfs:label " + turtleString (preset.name) + " ;\n"
           + "\trdfs:comment " + turtleString (preset.description) + " ;\n" + "\tstate:state [\n" + "\t\t<"
           + pluginUri + ":StateString> " + turtleString (block.toBase64Encoding()) + "\n" + "\t] .\n";
}

juce::String lv2ManifestTurtle (const std::vector<FactoryPreset>& presets)
{
    juce::String text (turtlePrefixes);

    for (const auto& preset : presets)
        text << "<" << lv2PresetUri (preset) << ">\n"
             << "\ta pset:Preset ;\n"
             << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
             << "\trdfs:seeAlso <" << preset.slug() << ".ttl> .\n\n";

    return text;
}
} // namespace PresetFiles
