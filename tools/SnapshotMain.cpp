// blorbs-snapshot: draws the editor of a fresh processor into a PNG, at a scale, no display needed.
#include "editor/BlorbsAudioProcessorEditor.h"
#include "parameters/Utf8Text.h"
#include "processor/BlorbsAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

int main (int argc, char* argv[])
{
    const auto arguments = Utf8Text::arguments (argc, argv);
    const auto usage = []
    {
        std::cerr << "usage: blorbs-snapshot OUTPUT.png [--scale S] (a UTF-8 path; S from 1 to 2, default 1)"
                  << std::endl;
        return 2;
    };

    if (! arguments || (arguments->size() != 1 && arguments->size() != 3) || (*arguments)[0].startsWith ("-"))
        return usage();

    // The panel's own scale, as its corner sets it.
    auto scale = 1.0f;

    if (arguments->size() == 3)
    {
        const auto& value = (*arguments)[2];

        if ((*arguments)[1] != "--scale" || value.isEmpty() || ! value.containsOnly ("0123456789."))
            return usage();

        if (value.indexOfChar ('.') != value.lastIndexOfChar ('.'))
        {
            std::cerr << "blorbs-snapshot: --scale: " << value << " is not a number" << std::endl;
            return 2;
        }

        scale = value.getFloatValue();

        if (! (scale >= 1.0f && scale <= 2.0f))
        {
            std::cerr << "blorbs-snapshot: --scale: " << value << " is not from 1 to 2" << std::endl;
            return 2;
        }
    }

    juce::ScopedJuceInitialiser_GUI juce;

    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile ((*arguments)[0]);
    BlorbsAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

    if (auto* panel = dynamic_cast<BlorbsAudioProcessorEditor*> (editor.get()))
        panel->setPanelScale (scale);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

    juce::TemporaryFile temp (target);
    {
        juce::FileOutputStream out (temp.getFile());
        juce::PNGImageFormat png;

        if (! out.openedOk() || ! png.writeImageToStream (image, out))
        {
            std::cerr << "blorbs-snapshot: cannot write " << target.getFullPathName() << std::endl;
            return 1;
        }
    }

    if (! temp.overwriteTargetFileWithTemporary())
    {
        std::cerr << "blorbs-snapshot: cannot write " << target.getFullPathName() << std::endl;
        return 1;
    }

    editor.reset();
    return 0;
}
