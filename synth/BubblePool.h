#pragma once

#include "BubbleInitialiser.h"
#include "BubbleRender.h"

#include <array>

// A voice's fixed pool of bubbles: spawned into the lowest free slot under a cap, sounded every sample.
class BubblePool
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
    }

    // Sums every active bubble into left and right for one sample, in slot order.
    StereoSample renderSample (float sr, double maxAge) noexcept;

    int countActive() const noexcept;
    bool anyActive() const noexcept;
    void clear() noexcept;

    const BubbleSlot& operator[] (int index) const noexcept { return slots[(size_t) index]; }
    BubbleSlot& operator[] (int index) noexcept { return slots[(size_t) index]; }

private:
    std::array<BubbleSlot, size> slots {};
};
