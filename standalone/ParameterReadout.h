#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// One line naming the control last touched or changed, with its value and unit ("Rate 100 ms"):
// it follows the parameters themselves, so automation and state loads show too.
class ParameterReadout : public juce::Component,
                         private juce::AudioProcessorParameter::Listener,
                         private juce::Timer
{
public:
    explicit ParameterReadout (juce::AudioProcessor& processorToFollow);
    ~ParameterReadout() override;

    // "Size · Radius 5.0 mm", "CPU 32 bubbles", "Sync · Secondary on": the control's name on the
    // panel, the parameter's where it differs, and the value in the unit that reads best.
    static juce::String describe (const juce::RangedAudioParameter& parameter);

    // Shows the latest change now; a timer does this on the message thread 30 times a second.
    void refresh();
    const juce::String& getText() const noexcept { return text; }

    void paint (juce::Graphics& g) override;

private:
    // Either can come from the audio thread (automation): only an index crosses over.
    void parameterValueChanged (int parameterIndex, float) override { latest = parameterIndex; }
    void parameterGestureChanged (int parameterIndex, bool starting) override
    {
        if (starting)
            latest = parameterIndex;
    }
    void timerCallback() override { refresh(); }

    juce::AudioProcessor& processor;
    std::atomic<int> latest { -1 };
    int shown = -1;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterReadout)
};
