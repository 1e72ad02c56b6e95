#include "HeldRestartHandler.h"

using namespace Steinberg;

HeldRestartHandler::HeldRestartHandler (Vst::IComponentHandler& hostHandler)
    : host (&hostHandler)
{
    hostHandler.addRef();
}

HeldRestartHandler::~HeldRestartHandler() { detach(); }

void HeldRestartHandler::detach() noexcept
{
    if (auto* h = host.exchange (nullptr))
        h->release();
}

void HeldRestartHandler::deliverHeldRestart() noexcept
{
    if (heldRestart.load (std::memory_order_relaxed) == 0)
        return;

    if (const auto flags = heldRestart.exchange (0); flags != 0)
        if (auto* h = host.load())
            h->restartComponent (flags);
}

tresult PLUGIN_API HeldRestartHandler::queryInterface (const TUID queried, void** object)
{
    if (FUnknownPrivate::iidEqual (queried, FUnknown::iid)
        || FUnknownPrivate::iidEqual (queried, Vst::IComponentHandler::iid))
    {
        addRef();
        *object = static_cast<Vst::IComponentHandler*> (this);
        return kResultOk;
    }

    // The host's further interfaces (IComponentHandler2's dirty flag, ...) are the host's own calls.
    if (auto* h = host.load())
        return h->queryInterface (queried, object);

    *object = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API HeldRestartHandler::addRef() { return ++references; }

uint32 PLUGIN_API HeldRestartHandler::release()
{
    const auto left = --references;

    if (left == 0)
        delete this;

    return left;
}

tresult PLUGIN_API HeldRestartHandler::beginEdit (Vst::ParamID id)
{
    auto* h = host.load();
    return h != nullptr ? h->beginEdit (id) : kResultFalse;
}

tresult PLUGIN_API HeldRestartHandler::performEdit (Vst::ParamID id, Vst::ParamValue valueNormalized)
{
    auto* h = host.load();
    return h != nullptr ? h->performEdit (id, valueNormalized) : kResultFalse;
}

tresult PLUGIN_API HeldRestartHandler::endEdit (Vst::ParamID id)
{
    auto* h = host.load();
    return h != nullptr ? h->endEdit (id) : kResultFalse;
}

tresult PLUGIN_API HeldRestartHandler::restartComponent (int32 flags)
{
    auto* h = host.load();

    if (h == nullptr)
        return kResultFalse;

    if ((flags & heldFlag) == 0)
        return h->restartComponent (flags);

    heldRestart.fetch_or (flags);
    return kResultOk;
}
