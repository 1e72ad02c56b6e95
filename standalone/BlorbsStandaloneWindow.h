#pragma once

#include "PlayingStrip.h"

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#include <juce_audio_utils/juce_audio_utils.h>

// The stand-alone application's one window: the framework's plug-in holder (devices, settings
// file, state files) with its Options menu, the plug-in's panel and, below it, the playing strip.
class BlorbsStandaloneWindow : public juce::DocumentWindow
{
public:
    BlorbsStandaloneWindow (const juce::String& title, juce::PropertySet* settings);
    ~BlorbsStandaloneWindow() override;

    void closeButtonPressed() override;
    void resized() override;
    void focusGained (FocusChangeType) override;

    // Deletes and re-creates the plug-in, so every parameter returns to its default.
    void resetToDefaultState();

    juce::StandalonePluginHolder& getPluginHolder() noexcept { return *pluginHolder; }

private:
    class Content;

    void showOptionsMenu();
    void showPresetsMenu();
    void updateContent();
    juce::Rectangle<int> initialBounds() const;

    juce::TextButton optionsButton { "Options" }, presetsButton { "Presets" };
    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlorbsStandaloneWindow)
};
