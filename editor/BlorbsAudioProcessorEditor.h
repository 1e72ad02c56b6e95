#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class BlorbsAudioProcessor;

// The plug-in's fixed 550 x 420 panel.
class BlorbsAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit BlorbsAudioProcessorEditor (BlorbsAudioProcessor& processor);
    ~BlorbsAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    BlorbsAudioProcessor& blorbsProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlorbsAudioProcessorEditor)
};
