// blorbs-snapshot: draws the editor of a fresh processor into a PNG, no display needed.
#include "parameters/Utf8Text.h"
#include "processor/BlorbsAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

int main (int argc, char* argv[])
{
    const auto arguments = Utf8Text::arguments (argc, argv);

    if (! arguments || arguments->size() != 1 || (*arguments)[0].startsWith ("-"))
    {
        std::cerr << "usage: blorbs-snapshot OUTPUT.png (a UTF-8 path)" << std::endl;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;

    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile ((*arguments)[0]);
    BlorbsAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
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
