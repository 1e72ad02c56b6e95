#pragma once

#include "parameters/ParameterTable.h"

// What a bubble is initialised from.
struct BubbleSettings
{
    float radius = parameterDefault (ParameterIDs::radius);
    float radiusBW = parameterDefault (ParameterIDs::radiusBW);
    float depth = parameterDefault (ParameterIDs::depth);
    float depthBW = parameterDefault (ParameterIDs::depthBW);
    float pitchRise = parameterDefault (ParameterIDs::pitchRise);
    float brightness = parameterDefault (ParameterIDs::brightness);
    float width = parameterDefault (ParameterIDs::width);
    float field = parameterDefault (ParameterIDs::field);
    float ampScale = parameterDefault (ParameterIDs::ampScale);
    float phaseOffset = parameterDefault (ParameterIDs::phaseOffset);
};

// What decides when bubbles start.
struct SchedulerSettings
{
    float rate = parameterDefault (ParameterIDs::rate);
    float rateBW = parameterDefault (ParameterIDs::rateBW);
    float modAmount = parameterDefault (ParameterIDs::modAmount);
    int maxBlorbs = (int) parameterDefault (ParameterIDs::maxBlorbs);
    bool secondaryEvent = parameterDefault (ParameterIDs::secondaryEvent) >= 0.5f;
    float secondaryProb = parameterDefault (ParameterIDs::secondaryProb);
    float secondaryDelay = parameterDefault (ParameterIDs::secondaryDelay);
};

// The settings a voice reads once per render call; the defaults are the parameter table's.
struct VoiceSnapshot
{
    BubbleSettings bubble;
    SchedulerSettings scheduler;
    float masterVol = parameterDefault (ParameterIDs::masterVol);
};
