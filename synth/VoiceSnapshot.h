#pragma once

// What a bubble is initialised from.
struct BubbleSettings
{
    float radius = 0.005f;
    float radiusBW = 0.3f;
    float depth = 0.5f;
    float depthBW = 0.2f;
    float pitchRise = 0.5f;
    float brightness = 0.5f;
    float width = 0.5f;
    float field = 0.5f;
    float ampScale = 200.0f;
    float phaseOffset = 1.0f;
};

// What decides when bubbles start.
struct SchedulerSettings
{
    float rate = 0.1f;
    float rateBW = 0.3f;
    float modAmount = 0.0f;
    int maxBlorbs = 32;
    bool secondaryEvent = true;
    float secondaryProb = 0.3f;
    float secondaryDelay = 0.08f;
};

// The settings a voice reads once per render call; the defaults are the instrument's defaults.
struct VoiceSnapshot
{
    BubbleSettings bubble;
    SchedulerSettings scheduler;
    float masterVol = 0.5f;
};
