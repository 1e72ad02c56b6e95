#include "BlorbsAudioProcessorEditor.h"

#include "processor/BlorbsAudioProcessor.h"

BlorbsAudioProcessorEditor::BlorbsAudioProcessorEditor (BlorbsAudioProcessor& p)
    : AudioProcessorEditor (p)
    , blorbsProcessor (p)
{
    setSize (550, 420);
}

BlorbsAudioProcessorEditor::~BlorbsAudioProcessorEditor() = default;

void BlorbsAudioProcessorEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff2a4858)); }

void BlorbsAudioProcessorEditor::resized() {}
