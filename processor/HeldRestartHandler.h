#pragma once

#include "Vst3HostCare.h"

#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <atomic>

// A component handler put in front of the host's: edits pass straight through, a restart that asks
// the host to re-read parameter values is held and delivered at the start of the next audio block.
// Ardour 7 holds its plug-in lock across a preset load and takes it again in restartComponent unless
// it is called on its process thread, and the framework's wrapper calls it from inside the load:
// delivered from the audio block instead, the restart takes no lock and the load returns.
class HeldRestartHandler final : public Steinberg::Vst::IComponentHandler
{
public:
    // Starts with one reference, the caller's; takes one on the host's handler.
    explicit HeldRestartHandler (Steinberg::Vst::IComponentHandler& hostHandler);

    // The restart held since the last block, if any, to the host: audio thread.
    void deliverHeldRestart() noexcept;

    // Lets go of the host's handler; later calls do nothing (the processor is going).
    void detach() noexcept;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id,
                                               Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;

    // A restart with this among its flags is held whole (a state load may add more to it).
    static constexpr Steinberg::int32 heldFlag = Steinberg::Vst::kParamValuesChanged;

private:
    ~HeldRestartHandler();

    std::atomic<Steinberg::Vst::IComponentHandler*> host;
    std::atomic<Steinberg::int32> heldRestart { 0 };
    std::atomic<Steinberg::uint32> references { 1 };
};
