#pragma once

#include <cstdint>
#include <cstring>

// Subnormal floats flushed in code, as a processor's flush-to-zero mode would: a caller that leaves
// the mode off (a host program, WebAssembly, which has none) gets the same samples as one that sets it.
namespace Subnormals
{
// A subnormal value becomes a zero of its sign, exactly what flush-to-zero makes of it. It works on
// the bits alone, so the mode cannot touch it, and the compiler can make vector code of a loop of it
// (a conditional multiplication it would keep as a branch).
inline float flush (float value) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    bits = (bits & 0x7f800000u) == 0 ? bits & 0x80000000u : bits;
    std::memcpy (&value, &bits, sizeof bits);
    return value;
}
} // namespace Subnormals
