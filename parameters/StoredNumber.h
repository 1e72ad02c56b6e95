#pragma once

#include <optional>
#include <string>
#include <string_view>

// A number as a saved state stores it, read as the framework reads a string's number: leading
// whitespace, a sign, "nan" and "inf", at most 18 significant digits, an exponent, then the nearest
// double; what does not start as a number is 0.
namespace StoredNumber
{
// The framework adds up exponent digits in an int, which overflows (undefined behaviour) on an exponent
// of ten digits or more. Beyond four significant digits every exponent means an infinite or a zero value
// anyway, so such an exponent is written as 999 before anything reads it.
std::string withBoundedExponent (const std::string& text);

// The text's number; the text has been through withBoundedExponent.
double read (const std::string& text) noexcept;

// A number as typed: the whole text a decimal ("0.0537", "-2", "5e-3"), read to the nearest double
// whatever the system's C library; nothing when anything else is in it (spaces, a "+", hex) or it
// lies past a double's range.
std::optional<double> typed (std::string_view text) noexcept;

// A double as the framework's state stores it ("0.300000011920929", "32.0", "1.0e-06"), whatever the
// process's locale: the plug-in's own saved text, which reads back as the same double.
std::string stored (double value);

// printf's form of one number ("%.*f" and a precision, say), with a point whatever the locale.
std::string printed (const char* format, int precision, double value);
} // namespace StoredNumber
