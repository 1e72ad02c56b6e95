#pragma once

#include "ValueBubble.h"

#include <juce_audio_processors/juce_audio_processors.h>

class BlorbsAudioProcessor;

// The plug-in's fixed 550 x 420 panel: 25 sliders and one toggle over a painted water scene.
class BlorbsAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit BlorbsAudioProcessorEditor (BlorbsAudioProcessor& processor);
    ~BlorbsAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The control attached to a parameter, or nullptr; for tests and tools.
    juce::Component* getControlFor (const juce::String& parameterID);

    // The value of the control under the pointer or in the hand.
    ValueBubble& getValueBubble() noexcept { return valueBubble; }

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    enum class Kind
    {
        vertical,
        knob
    };

    enum class Row
    {
        top,
        mod,
        vol
    };

    struct SliderControl
    {
        juce::Slider BlorbsAudioProcessorEditor::*slider;
        std::unique_ptr<SliderAttachment> BlorbsAudioProcessorEditor::*attachment;
        const char* parameterID;
        Kind kind;
        Row row;
        int column;
        const char* caption;
        bool smallCaption;
    };

    static const std::array<SliderControl, 25> sliderControls;

    BlorbsAudioProcessor& blorbsProcessor;

    juce::Slider radiusSlider, radiusBWSlider, depthSlider, depthBWSlider, pitchRiseSlider, rateSlider,
        rateBWSlider, brightnessSlider, widthSlider, fieldSlider, modAmountSlider, modAttackSlider,
        modDecaySlider, modSustainSlider, modReleaseSlider, maxBlorbsSlider, masterVolSlider;
    juce::ToggleButton secondaryEventButton;
    juce::Slider volAttackSlider, volDecaySlider, volSustainSlider, volReleaseSlider, secondaryProbSlider,
        secondaryDelaySlider, ampScaleSlider, phaseOffsetSlider;

    // Not a child of the panel: it floats above it on the desktop. Before the attachments, after the
    // controls: it stops listening to them before they go.
    ValueBubble valueBubble;

    // Declared after the controls, so they are destroyed before any control.
    std::unique_ptr<SliderAttachment> radiusAttachment, radiusBWAttachment, depthAttachment,
        depthBWAttachment, pitchRiseAttachment, rateAttachment, rateBWAttachment, brightnessAttachment,
        widthAttachment, fieldAttachment, modAmountAttachment, modAttackAttachment, modDecayAttachment,
        modSustainAttachment, modReleaseAttachment, maxBlorbsAttachment, masterVolAttachment;
    std::unique_ptr<ButtonAttachment> secondaryEventAttachment;
    std::unique_ptr<SliderAttachment> volAttackAttachment, volDecayAttachment, volSustainAttachment,
        volReleaseAttachment, secondaryProbAttachment, secondaryDelayAttachment, ampScaleAttachment,
        phaseOffsetAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlorbsAudioProcessorEditor)
};
