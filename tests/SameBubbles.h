#pragma once

#include "synth/BubblePool.h"

// Two pools sound alike from here on: the same slots active, at the same amplitudes and phases.
inline bool sameBubbles (const BubblePool& a, const BubblePool& b)
{
    for (int i = 0; i < BubblePool::size; ++i)
        if (a.slot (i).active != b.slot (i).active || a.slot (i).amplitude != b.slot (i).amplitude
            || a.slot (i).phase != b.slot (i).phase)
            return false;

    return true;
}
