#pragma once

// One bubble of a voice's pool: a decaying, gliding, panned sine.
struct BubbleSlot
{
    float amplitude = 0.0f;     // current peak level, multiplied by decay after every sample
    float decay = 0.0f;         // per-sample amplitude factor
    float phase = 0.0f;         // radians, kept below two pi
    float frequencyStep = 0.0f; // Hz added every sample, only while positive
    float frequency = 0.0f;     // Hz
    float pan = 0.5f;           // 0 full left, 1 full right
    bool active = false;
    int age = 0; // samples rendered since the bubble started
};
