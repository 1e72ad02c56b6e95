// The component handler the VST3 puts in front of Ardour's, driven by a host handler that records
// what reaches it.
#include "processor/HeldRestartHandler.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace Steinberg;

struct RecordingHost final : public Vst::IComponentHandler
{
    tresult PLUGIN_API queryInterface (const TUID queried, void** object) override
    {
        asked.push_back (FUID::fromTUID (queried));
        *object = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return (uint32) ++references; }
    uint32 PLUGIN_API release() override { return (uint32) --references; }

    tresult PLUGIN_API beginEdit (Vst::ParamID id) override { return record ("begin", (int) id); }
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue) override
    {
        return record ("perform", (int) id);
    }
    tresult PLUGIN_API endEdit (Vst::ParamID id) override { return record ("end", (int) id); }
    tresult PLUGIN_API restartComponent (int32 flags) override { return record ("restart", (int) flags); }

    tresult record (const char* call, int value)
    {
        calls.push_back (std::string (call) + " " + std::to_string (value));
        return kResultOk;
    }

    std::vector<std::string> calls;
    std::vector<FUID> asked;
    int references = 1;
};
} // namespace

TEST (HeldRestartHandler, EditsPassAndAValuesRestartWaitsForTheNextBlock)
{
    RecordingHost host;
    auto* held = new HeldRestartHandler (host);
    EXPECT_EQ (host.references, 2);

    held->beginEdit (3);
    held->performEdit (3, 0.5);
    held->endEdit (3);
    held->restartComponent (Vst::kLatencyChanged);
    EXPECT_EQ (host.calls, (std::vector<std::string> { "begin 3", "perform 3", "end 3",
                                                       "restart " + std::to_string (Vst::kLatencyChanged) }));

    // A state load asks twice before the next block: the host hears it once, with every flag asked for.
    host.calls.clear();
    EXPECT_EQ (held->restartComponent (Vst::kParamValuesChanged), kResultOk);
    EXPECT_EQ (held->restartComponent (Vst::kParamValuesChanged | Vst::kParamTitlesChanged), kResultOk);
    EXPECT_TRUE (host.calls.empty());

    held->deliverHeldRestart();
    held->deliverHeldRestart();
    EXPECT_EQ (host.calls,
               (std::vector<std::string> {
                   "restart " + std::to_string (Vst::kParamValuesChanged | Vst::kParamTitlesChanged) }));

    held->release();
    EXPECT_EQ (host.references, 1);
}

TEST (HeldRestartHandler, AnswersForItselfAndLeavesTheHostsOtherInterfacesToTheHost)
{
    RecordingHost host;
    auto* held = new HeldRestartHandler (host);
    void* object = nullptr;

    EXPECT_EQ (held->queryInterface (Vst::IComponentHandler::iid, &object), kResultOk);
    EXPECT_EQ (object, static_cast<Vst::IComponentHandler*> (held));
    held->release();
    EXPECT_TRUE (host.asked.empty());

    EXPECT_EQ (held->queryInterface (Vst::IComponentHandler2::iid, &object), kNoInterface);
    ASSERT_EQ (host.asked.size(), 1u);
    EXPECT_EQ (host.asked[0], FUID::fromTUID (Vst::IComponentHandler2::iid));

    // Once the processor has gone, nothing reaches the host, and the host's handler is let go.
    held->restartComponent (Vst::kParamValuesChanged);
    held->detach();
    EXPECT_EQ (host.references, 1);
    held->deliverHeldRestart();
    EXPECT_EQ (held->performEdit (1, 0.0), kResultFalse);
    EXPECT_TRUE (host.calls.empty());
    held->release();
}
