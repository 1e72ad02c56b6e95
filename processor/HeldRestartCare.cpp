#include "HeldRestartCare.h"

using namespace Steinberg;

namespace
{
// The VST3 module, alone among the formats, gives the processor this care.
const bool registered = []
{
    Vst3HostCare::factory = [] { return std::unique_ptr<Vst3HostCare> (new HeldRestartCare()); };
    return true;
}();
} // namespace

HeldRestartCare::~HeldRestartCare()
{
    if (auto* h = held.exchange (nullptr))
    {
        h->detach();
        h->release();
    }
}

bool HeldRestartCare::needsHeldRestart (const juce::String& name) { return name.startsWith ("Ardour"); }

void HeldRestartCare::hostApplicationIs (FUnknown* hostApplication)
{
    FUnknownPtr<Vst::IHostApplication> application (hostApplication);
    Vst::String128 name {};

    if (application == nullptr || application->getName (name) != kResultOk)
        return;

    // Only compared with plain ASCII names: anything else, or a name without its end, stays apart.
    hostName.clear();

    for (size_t i = 0; i < std::size (name) && name[i] != 0; ++i)
        hostName += (juce::juce_wchar) (name[i] < 128 ? name[i] : '?');
}

void HeldRestartCare::componentHandlerIs (FUnknown* componentHandler)
{
    // The wrapper hands over the controller's handler each time it connects; once that is ours, it
    // is not wrapped again.
    FUnknownPtr<Vst::IComponentHandler> handler (componentHandler);

    if (handler != nullptr && handler.get() != static_cast<Vst::IComponentHandler*> (held.load()))
        hostHandler = handler.get();
}

void HeldRestartCare::listenerAdded (juce::AudioProcessorListener* listener)
{
    // The wrapper's edit controller listens to the processor; it is where the host's handler sits.
    auto* controller = dynamic_cast<Vst::IEditController*> (listener);

    if (controller == nullptr || hostHandler == nullptr || held.load() != nullptr
        || ! needsHeldRestart (hostName))
        return;

    auto* handler = new HeldRestartHandler (*hostHandler);

    if (controller->setComponentHandler (handler) != kResultOk)
    {
        handler->release();
        return;
    }

    held.store (handler);
}

void HeldRestartCare::audioBlockStarts() noexcept
{
    if (auto* h = held.load (std::memory_order_acquire))
        h->deliverHeldRestart();
}
