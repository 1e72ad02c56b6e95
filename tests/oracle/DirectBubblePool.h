#pragma once

#include "DirectBubbleRender.h"
#include "synth/BubbleInitialiser.h"
#include "synth/SpawnObserver.h"

#include <array>

// The straightforward bubble pool: an array of slots, scanned in full and sounded one sample at a time.
class DirectBubblePool
{
public:
    static constexpr int size = 128;

    // Starts a bubble unless the pool already sounds `cap` bubbles or is full; a dropped event draws nothing.
    template <typename UniformSource>
    void spawn (const BubbleSettings& settings, int cap, float sr, UniformSource& draws) noexcept
    {
        auto count = 0;
        BubbleSlot* firstFree = nullptr;

        for (auto& slot : slots)
        {
            if (slot.active)
                ++count;
            else if (firstFree == nullptr)
                firstFree = &slot;
        }

        if (count >= cap || firstFree == nullptr)
            return;

        BubbleInitialiser::initialise (*firstFree, settings, sr, draws);

        if (observer.callback != nullptr)
            observer.callback (observer.context, (int) (firstFree - slots.data()), samplesRendered,
                               *firstFree);
    }

    // Sums every active bubble into left and right for one sample, in slot order.
    StereoSample renderSample (float sr, double maxAge) noexcept;

    void setSpawnObserver (SpawnObserver newObserver) noexcept { observer = newObserver; }

    int countActive() const noexcept;
    bool anyActive() const noexcept;
    void clear() noexcept;

    const BubbleSlot& operator[] (int index) const noexcept { return slots[(size_t) index]; }
    BubbleSlot& operator[] (int index) noexcept { return slots[(size_t) index]; }

private:
    std::array<BubbleSlot, size> slots {};
    SpawnObserver observer;
    long long samplesRendered = 0;
};
