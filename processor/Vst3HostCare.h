#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// What the VST3 build adds to the processor for hosts that need care from the plug-in itself; the
// processor only passes the wrapper's calls on. The other formats have none (factory stays null).
class Vst3HostCare
{
public:
    virtual ~Vst3HostCare() = default;

    // The wrapper's calls as it connects its edit controller: message thread.
    virtual void hostApplicationIs (Steinberg::FUnknown* hostApplication) = 0;
    virtual void componentHandlerIs (Steinberg::FUnknown* componentHandler) = 0;
    virtual void listenerAdded (juce::AudioProcessorListener* listener) = 0;

    // At the start of every block, on the audio thread: never blocks, never allocates.
    virtual void audioBlockStarts() noexcept = 0;

    // Set by the VST3 build's own code when the plug-in's module loads.
    using Factory = std::unique_ptr<Vst3HostCare> (*)();
    static Factory factory;
};
