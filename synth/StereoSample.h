#pragma once

// A left and a right value for one sample.
struct StereoSample
{
    float left = 0.0f;
    float right = 0.0f;
};
