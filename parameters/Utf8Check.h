#pragma once

#include <cstddef>

// Strict UTF-8 for bytes from outside, checked by our own code before any other reader sees them.
namespace Utf8Check
{
// True when the bytes are well-formed UTF-8: every continuation byte in place, no overlong form, no
// surrogate, nothing above U+10FFFF. A zero byte is a character like any other.
bool isValid (const void* data, size_t numBytes) noexcept;
} // namespace Utf8Check
