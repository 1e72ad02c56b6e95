#include "BlorbsAudioProcessor.h"

#include "editor/BlorbsAudioProcessorEditor.h"
#include "parameters/ParameterLayout.h"
#include "parameters/StateBlock.h"
#include "synth/BlorbsSound.h"

BlorbsAudioProcessor::BlorbsAudioProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, "Parameters", createParameterLayout())
{
    for (int i = 0; i < numVoices; ++i)
        synth.addVoice (new BlorbsVoice (parameters));

    synth.addSound (new BlorbsSound());

    if (wrapperType == wrapperType_VST3 && Vst3HostCare::factory != nullptr)
        vst3Care = Vst3HostCare::factory();
}

BlorbsAudioProcessor::~BlorbsAudioProcessor() = default;

Vst3HostCare::Factory Vst3HostCare::factory = nullptr;

void BlorbsAudioProcessor::setIComponentHandler (Steinberg::FUnknown* componentHandler)
{
    if (vst3Care != nullptr)
        vst3Care->componentHandlerIs (componentHandler);
}

void BlorbsAudioProcessor::setIHostApplication (Steinberg::FUnknown* hostApplication)
{
    if (vst3Care != nullptr)
        vst3Care->hostApplicationIs (hostApplication);
}

void BlorbsAudioProcessor::addListener (juce::AudioProcessorListener* listener)
{
    AudioProcessor::addListener (listener);

    if (vst3Care != nullptr)
        vst3Care->listenerAdded (listener);
}

juce::AudioProcessorValueTreeState::ParameterLayout BlorbsAudioProcessor::createParameterLayout()
{
    return createBlorbsParameterLayout();
}

const juce::String BlorbsAudioProcessor::getName() const { return "Blorbs"; }

void BlorbsAudioProcessor::prepareToPlay (double sampleRate, int)
{
    // The synthesiser cuts every note, without tail-off, only when the rate really changes.
    synth.setCurrentPlaybackSampleRate (sampleRate);
    reportParametersToLv2Host();
}

void BlorbsAudioProcessor::releaseResources() {}

void BlorbsAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;

    if (vst3Care != nullptr)
        vst3Care->audioBlockStarts();

    buffer.clear();
    synth.renderNextBlock (buffer, midiMessages, 0, buffer.getNumSamples());
}

double BlorbsAudioProcessor::getTailLengthSeconds() const { return 0.0; }

bool BlorbsAudioProcessor::acceptsMidi() const { return true; }

bool BlorbsAudioProcessor::producesMidi() const { return false; }

bool BlorbsAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* BlorbsAudioProcessor::createEditor()
{
    return new BlorbsAudioProcessorEditor (*this);
}

bool BlorbsAudioProcessor::hasEditor() const { return true; }

int BlorbsAudioProcessor::getNumPrograms() { return 1; }

int BlorbsAudioProcessor::getCurrentProgram() { return 0; }

void BlorbsAudioProcessor::setCurrentProgram (int) {}

const juce::String BlorbsAudioProcessor::getProgramName (int) { return {}; }

void BlorbsAudioProcessor::changeProgramName (int, const juce::String&) {}

void BlorbsAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    StateBlock::write (parameters, destData);
}

void BlorbsAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (StateBlock::read (parameters, data, sizeInBytes))
        reportParametersToLv2Host();
}

void BlorbsAudioProcessor::reportParametersToLv2Host()
{
    // JUCE's LV2 wrapper sends the host a value only when it changes and answers no request for one,
    // so a host would show zeros. Told every value once, it sends them all with the next block. Other
    // formats would take these calls for edits (a VST3 host for automation), so only the LV2 hears them.
    if (wrapperType != wrapperType_LV2)
        return;

    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

bool BlorbsAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

void BlorbsAudioProcessor::setRandomSeed (juce::int64 seed)
{
    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (auto* voice = dynamic_cast<BlorbsVoice*> (synth.getVoice (i)))
            voice->setRandomSeed (seed + i);
}

void BlorbsAudioProcessor::setSpawnObserver (SpawnObserver observer)
{
    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (auto* voice = dynamic_cast<BlorbsVoice*> (synth.getVoice (i)))
            voice->setSpawnObserver (observer);
}

const BlorbsVoice& BlorbsAudioProcessor::getVoice (int index) const
{
    return *dynamic_cast<BlorbsVoice*> (synth.getVoice (index));
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new BlorbsAudioProcessor(); }
