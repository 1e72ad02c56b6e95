#pragma once

#include "BubbleSlot.h"

// Told about every bubble a pool starts: which slot, after how many rendered samples, with what values.
// Empty by default; tests use it to compare event sequences.
struct SpawnObserver
{
    void (*callback) (void* context, int slot, long long sample, const BubbleSlot& bubble) = nullptr;
    void* context = nullptr;
};
