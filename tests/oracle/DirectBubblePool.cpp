#include "DirectBubblePool.h"

#include <algorithm>

StereoSample DirectBubblePool::renderSample (float sr, double maxAge) noexcept
{
    StereoSample sum;
    ++samplesRendered;

    for (auto& slot : slots)
    {
        if (! slot.active)
            continue;

        const auto out = DirectBubbleRender::renderSample (slot, sr, maxAge);
        sum.left = sum.left + out.left;
        sum.right = sum.right + out.right;
    }

    return sum;
}

int DirectBubblePool::countActive() const noexcept
{
    return (int) std::count_if (slots.begin(), slots.end(), [] (const auto& slot) { return slot.active; });
}

bool DirectBubblePool::anyActive() const noexcept
{
    return std::any_of (slots.begin(), slots.end(), [] (const auto& slot) { return slot.active; });
}

void DirectBubblePool::clear() noexcept
{
    for (auto& slot : slots)
        slot.active = false;
}
