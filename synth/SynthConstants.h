#pragma once

// Float constants the bubble maths is written with; their exact values decide every bubble.
namespace SynthConstants
{
inline constexpr float twoPi = 6.2831855f;
inline constexpr float pi = 3.1415927f;
inline constexpr float halfPi = 1.5707964f;
inline constexpr float sqrtTwo = 1.4142135f;
} // namespace SynthConstants
