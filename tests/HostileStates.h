#pragma once

#include <juce_core/juce_core.h>

#include <string>

// Hostile state texts and blocks, shared by the state tests and the state-reading benchmark.
namespace HostileStates
{
inline juce::MemoryBlock blockFromText (const std::string& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return block;
}

// A root "Parameters" with `levels` elements nested inside it.
inline std::string nested (int levels)
{
    std::string text = "<Parameters>";

    for (auto i = 0; i < levels; ++i)
        text += "<a>";

    for (auto i = 0; i < levels; ++i)
        text += "</a>";

    return text + "</Parameters>";
}

// Ten levels of entities, each ten of the one before: a billion copies of "lol" if expanded.
inline std::string billionLaughs()
{
    std::string text = "<?xml version=\"1.0\"?><!DOCTYPE Parameters [<!ENTITY l0 \"lol\">";

    for (auto i = 1; i < 10; ++i)
    {
        text += "<!ENTITY l" + std::to_string (i) + " \"";

        for (auto j = 0; j < 10; ++j)
            text += "&l" + std::to_string (i - 1) + ";";

        text += "\">";
    }

    return text + "]><Parameters><PARAM id=\"rate\" value=\"&l9;\"/></Parameters>";
}

// head, then as many copies of unit as fit, then tail, in at most `size` bytes.
inline std::string paddedTo (std::string head, const std::string& unit, size_t size, const std::string& tail)
{
    const auto copies = (size - head.size() - tail.size()) / unit.size();
    head.reserve (size);

    for (size_t i = 0; i < copies; ++i)
        head += unit;

    return head + tail;
}

constexpr size_t sixteenMiB = 16u << 20;
const std::string rateElement = "<PARAM id=\"rate\" value=\"0.5\"/>";

inline std::string deepNesting() { return paddedTo ("<Parameters>", "<a>", sixteenMiB, "</Parameters>"); }

inline std::string entityFlood()
{
    return paddedTo (billionLaughs().substr (0, billionLaughs().find ("]>")), "<!ENTITY x \"y\">", sixteenMiB,
                     "]><Parameters/>");
}

inline std::string unknownElements()
{
    return paddedTo ("<Parameters>" + rateElement, "<PARAM id=\"x\"/>", sixteenMiB, "</Parameters>");
}

// The framework's parser never gets out of this.
inline std::string endlessMarkup() { return "<Parameters><?\"'?>\"" + rateElement; }
} // namespace HostileStates
