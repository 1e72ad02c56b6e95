#pragma once

#include <juce_graphics/juce_graphics.h>

// The instrument's colours, shared by the plug-in's panel and the stand-alone window around it.
namespace Palette
{
inline const juce::Colour panel { 0xff2a4858 };
inline const juce::Colour frame { 0xff1a7080 };
inline const juce::Colour accent { 0xff60a5fa };
inline const juce::Colour bubble { 0x2660a5fa };
inline const juce::Colour caption { 0xffffffff };
inline const juce::Colour captionLine { 0xb3ffffff }; // white at 0.7: quieter than a caption, still legible
inline const juce::Colour track { 0xff1e77aa };
inline const juce::Colour textBoxBackground { 0xff1a3040 };
inline const juce::Colour textBoxOutline { 0x4c60a5fa };
} // namespace Palette
