#pragma once

#include "ValueBoxLookAndFeel.h"
#include "ValueBubble.h"

#include <juce_audio_processors/juce_audio_processors.h>

class BlorbsAudioProcessor;

// The plug-in's 550 x 420 panel: 25 sliders and one toggle over a painted water scene. It scales as
// a whole from 100 % to 200 % (the corner drags it, its aspect kept): the layout stays in its own
// 550 x 420 coordinates and every control and everything painted is drawn through the one scale.
// The scale travels with the plug-in's state, as a property of the parameter tree's root that older
// readers keep and ignore; a state without it opens at 100 %. A host's own scale factor (VST3's
// content scale, LV2's ui:scaleFactor) comes on top, through the framework.
class BlorbsAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int panelWidth = 550, panelHeight = 420;
    static constexpr float smallestScale = 1.0f, largestScale = 2.0f;
    static const juce::Identifier scaleProperty;

    explicit BlorbsAudioProcessorEditor (BlorbsAudioProcessor& processor);
    ~BlorbsAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The panel's scale: 1 is 550 x 420.
    float getPanelScale() const noexcept { return scale; }
    void setPanelScale (float newScale);

    // Where paint puts a control's caption, the group headings and the bottom line, in the panel's
    // own coordinates, and the fonts it uses; for tests and tools.
    juce::Rectangle<int> getCaptionBox (const juce::String& parameterID);
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> getHeadingBoxes() const;
    juce::Rectangle<int> getCaptionLineBox() const;
    static juce::Font getCaptionFont (bool heading);
    static const juce::String& getCaptionLineText();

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
    };

    static const std::array<SliderControl, 25> sliderControls;

    // The panel's own size, whatever the scale.
    juce::Rectangle<int> panelBounds() const noexcept;

    BlorbsAudioProcessor& blorbsProcessor;
    float scale = 1.0f;

    // Before the controls that use it, so it outlives them.
    ValueBoxLookAndFeel valueBoxLook;

    juce::Slider radiusSlider, radiusBWSlider, depthSlider, depthBWSlider, pitchRiseSlider, rateSlider,
        rateBWSlider, brightnessSlider, widthSlider, fieldSlider, modAmountSlider, modAttackSlider,
        modDecaySlider, modSustainSlider, modReleaseSlider, maxBlorbsSlider, masterVolSlider;
    juce::ToggleButton secondaryEventButton;
    juce::Slider volAttackSlider, volDecaySlider, volSustainSlider, volReleaseSlider, secondaryProbSlider,
        secondaryDelaySlider, ampScaleSlider, phaseOffsetSlider;

    // The topmost of the panel's children, over the controls. Before the attachments, after the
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
