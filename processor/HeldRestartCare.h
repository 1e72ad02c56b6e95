#pragma once

#include "HeldRestartHandler.h"

// The VST3 build's care for Ardour: once the wrapper's edit controller connects, it is given a
// HeldRestartHandler in front of Ardour's component handler, so a preset load returns. Other hosts
// keep the wrapper as it is.
class HeldRestartCare final : public Vst3HostCare
{
public:
    ~HeldRestartCare() override;

    void hostApplicationIs (Steinberg::FUnknown* hostApplication) override;
    void componentHandlerIs (Steinberg::FUnknown* componentHandler) override;
    void listenerAdded (juce::AudioProcessorListener* listener) override;
    void audioBlockStarts() noexcept override;

    // True for the hosts whose preset load the held restart is for.
    static bool needsHeldRestart (const juce::String& hostName);

private:
    juce::String hostName;
    Steinberg::Vst::IComponentHandler* hostHandler = nullptr; // the wrapper's, not counted here
    std::atomic<HeldRestartHandler*> held { nullptr };        // one reference of ours
};
