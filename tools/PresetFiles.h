#pragma once

#include "parameters/FactoryPreset.h"

// The files that carry a factory preset to each kind of host: a state block (the stand-alone's
// "Load a saved state...", blorbs-render --state), an LV2 preset (pset:Preset with the plug-in's
// own state string) and a VST3 preset (.vstpreset with the component state).
namespace PresetFiles
{
// The state block of a fresh processor with the preset applied.
juce::MemoryBlock stateBlock (const FactoryPreset& preset);

// The component state as JUCE's VST3 wrapper writes it: the state block, then its private data.
juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& stateBlock);

// A whole .vstpreset file: header, the component's class ID, the "Comp" chunk and the chunk list.
juce::MemoryBlock vstPreset (const juce::MemoryBlock& componentState);

// The 32 hex digits of the VST3 component's class ID, as a .vstpreset names it.
juce::String vst3ComponentClassId();

juce::String lv2PresetUri (const FactoryPreset& preset);
juce::String lv2PresetTurtle (const FactoryPreset& preset, const juce::MemoryBlock& stateBlock);
juce::String lv2ManifestTurtle (const std::vector<FactoryPreset>& presets);
} // namespace PresetFiles
