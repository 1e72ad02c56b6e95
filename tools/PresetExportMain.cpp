// blorbs-presets: writes every form of the factory bank from its text files.
//   blorbs-presets OUTDIR PRESET.txt...
// OUTDIR/states/<slug>.state, OUTDIR/lv2/Blorbs-presets.lv2/, OUTDIR/vst3/<vendor>/Blorbs/<name>.vstpreset
#include "PresetFiles.h"
#include "parameters/Utf8Text.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
bool write (const juce::File& file, const void* data, size_t size)
{
    return file.getParentDirectory().createDirectory() && file.replaceWithData (data, size);
}

bool write (const juce::File& file, const juce::String& text)
{
    return write (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto checked = Utf8Text::arguments (argc, argv);

    if (! checked)
    {
        std::cerr << "blorbs-presets: an argument is not UTF-8 text" << std::endl;
        return 2;
    }

    const juce::ArgumentList args ("blorbs-presets", *checked);

    if (args.size() < 2)
    {
        std::cerr << "usage: blorbs-presets OUTDIR PRESET.txt..." << std::endl;
        return 2;
    }

    std::vector<FactoryPreset> presets;

    for (int i = 1; i < args.size(); ++i)
    {
        const auto file = args[i].resolveAsFile();
        juce::String error;
        juce::MemoryBlock bytes;
        const auto text = file.loadFileAsData (bytes) ? Utf8Text::toString (bytes.getData(), bytes.getSize())
                                                      : std::nullopt;

        if (! text)
        {
            std::cerr << "blorbs-presets: " << file.getFullPathName() << ": cannot read it as UTF-8 text"
                      << std::endl;
            return 2;
        }

        const auto preset = FactoryPreset::parse (*text, error);

        if (! preset)
        {
            std::cerr << "blorbs-presets: " << file.getFullPathName() << ": " << error << std::endl;
            return 2;
        }

        for (const auto& other : presets)
        {
            if (other.slug() == preset->slug())
            {
                std::cerr << "blorbs-presets: " << file.getFullPathName() << ": the name '" << preset->name
                          << "' is taken" << std::endl;
                return 2;
            }
        }

        presets.push_back (*preset);
    }

    // Everything goes into a fresh folder beside the target, which replaces it only when complete.
    const auto outDir = args[0].resolveAsFile();
    const auto temp = outDir.getSiblingFile (outDir.getFileName() + ".partial");
    temp.deleteRecursively();
    auto ok = true;

    for (const auto& preset : presets)
    {
        const auto block = PresetFiles::stateBlock (preset);
        const auto vstPreset = PresetFiles::vstPreset (PresetFiles::vst3ComponentState (block));

        ok = ok
             && write (temp.getChildFile ("states/" + preset.slug() + ".state"), block.getData(),
                       block.getSize())
             && write (temp.getChildFile ("lv2/Blorbs-presets.lv2/" + preset.slug() + ".ttl"),
                       PresetFiles::lv2PresetTurtle (preset, block))
             && write (temp.getChildFile ("vst3/" JucePlugin_Manufacturer "/" JucePlugin_Name "/"
                                          + preset.name + ".vstpreset"),
                       vstPreset.getData(), vstPreset.getSize());
    }

    ok = ok
         && write (temp.getChildFile ("lv2/Blorbs-presets.lv2/manifest.ttl"),
                   PresetFiles::lv2ManifestTurtle (presets));

    if (! ok || ! outDir.deleteRecursively() || ! temp.moveFileTo (outDir))
    {
        temp.deleteRecursively();
        std::cerr << "blorbs-presets: cannot write " << outDir.getFullPathName() << std::endl;
        return 1;
    }

    std::cout << "blorbs-presets: " << presets.size() << " presets in " << outDir.getFullPathName()
              << std::endl;
    return 0;
}
