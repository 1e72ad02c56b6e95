#pragma once

#include "Vst3HostCare.h"
#include "synth/BlorbsSynthesiser.h"
#include "synth/BlorbsVoice.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in's root: a parameter tree and a synthesiser of eight bubble voices.
class BlorbsAudioProcessor : public juce::AudioProcessor, public juce::VST3ClientExtensions
{
public:
    static constexpr int numVoices = 8;

    BlorbsAudioProcessor();
    ~BlorbsAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The VST3 wrapper's calls as it connects, handed to the VST3 build's host care.
    void setIComponentHandler (Steinberg::FUnknown* componentHandler) override;
    void setIHostApplication (Steinberg::FUnknown* hostApplication) override;
    void addListener (juce::AudioProcessorListener* listener) override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Seeds voice i with seed + i, for reproducible renders; a plug-in instance never calls it.
    void setRandomSeed (juce::int64 seed);

    // Tells the observer of every bubble any voice starts (tools count and measure them).
    void setSpawnObserver (SpawnObserver observer);

    // Read-only access for tools and tests.
    const BlorbsVoice& getVoice (int index) const;

    juce::AudioProcessorValueTreeState parameters;

private:
    void reportParametersToLv2Host();

    BlorbsSynthesiser synth;
    std::unique_ptr<Vst3HostCare> vst3Care;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlorbsAudioProcessor)
};
