#include "BubblePool.h"

StereoSample BubblePool::renderSample (float sr, double maxAge) noexcept
{
    StereoSample sum;

    for (auto& slot : slots)
    {
        if (! slot.active)
            continue;

        const auto out = BubbleRender::renderSample (slot, sr, maxAge);
        sum.left = sum.left + out.left;
        sum.right = sum.right + out.right;
    }

    return sum;
}

int BubblePool::countActive() const noexcept
{
    return (int) std::count_if (slots.begin(), slots.end(), [] (const auto& slot) { return slot.active; });
}

bool BubblePool::anyActive() const noexcept
{
    return std::any_of (slots.begin(), slots.end(), [] (const auto& slot) { return slot.active; });
}

void BubblePool::clear() noexcept
{
    for (auto& slot : slots)
        slot.active = false;
}
