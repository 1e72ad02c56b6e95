#include "BlorbsStandaloneWindow.h"

#include "editor/Palette.h"
#include "parameters/FactoryPreset.h"
#include "processor/BlorbsAudioProcessor.h"

namespace
{
enum MenuItem
{
    audioSettings = 1,
    saveState,
    loadState,
    resetState
};

constexpr int unsetPosition = -100;
} // namespace

// The plug-in's own editor at its own size, with the playing strip under it at the panel's scale: the
// window follows the panel's corner.
class BlorbsStandaloneWindow::Content : public juce::Component, private juce::ComponentListener
{
public:
    explicit Content (juce::StandalonePluginHolder& holder)
        : processor (*holder.processor)
        , editor (processor.createEditorIfNeeded())
        , strip (processor,
                 [&holder] (const juce::MidiMessage& message)
                 {
                     // The same road as a MIDI device's input: the player's message collector.
                     auto stamped = message;
                     stamped.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
                     holder.player.getMidiMessageCollector().addMessageToQueue (stamped);
                 })
    {
        addAndMakeVisible (*editor);
        addAndMakeVisible (strip);
        editor->addComponentListener (this);
        fitToEditor();
    }

    ~Content() override
    {
        editor->removeComponentListener (this);
        processor.editorBeingDeleted (editor.get());
        editor = nullptr;
    }

    void resized() override
    {
        editor->setTopLeftPosition (0, 0);
        const auto scale = stripScale();
        strip.setTransform (juce::AffineTransform::scale (scale));
        strip.setBounds (0, juce::roundToInt ((float) editor->getBottom() / scale), PlayingStrip::width,
                         PlayingStrip::height);
    }

    juce::AudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    PlayingStrip strip;

private:
    float stripScale() const { return (float) editor->getWidth() / (float) PlayingStrip::width; }

    void fitToEditor()
    {
        setSize (editor->getWidth(),
                 editor->getHeight() + juce::roundToInt ((float) PlayingStrip::height * stripScale()));
        resized();
    }

    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (wasResized)
            fitToEditor();
    }
};

BlorbsStandaloneWindow::BlorbsStandaloneWindow (const juce::String& title, juce::PropertySet* settings)
    : juce::DocumentWindow (title, Palette::frame,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
{
    setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton,
                                false);
    juce::Component::addAndMakeVisible (optionsButton);
    optionsButton.setTriggeredOnMouseDown (true);
    optionsButton.onClick = [this] { showOptionsMenu(); };
    juce::Component::addAndMakeVisible (presetsButton);
    presetsButton.setTriggeredOnMouseDown (true);
    presetsButton.onClick = [this] { showPresetsMenu(); };

    pluginHolder = std::make_unique<juce::StandalonePluginHolder> (
        settings, false, juce::String(), nullptr, juce::Array<juce::StandalonePluginHolder::PluginInOuts>(),
        false);
    updateContent();
    setResizable (false, false);
    setBoundsConstrained (initialBounds());
}

BlorbsStandaloneWindow::~BlorbsStandaloneWindow()
{
    if (auto* props = pluginHolder->settings.get())
    {
        props->setValue ("windowX", getX());
        props->setValue ("windowY", getY());
    }

    pluginHolder->stopPlaying();
    clearContentComponent();
    pluginHolder = nullptr;
}

void BlorbsStandaloneWindow::focusGained (FocusChangeType)
{
    // The window takes focus itself when it is activated, and again when a click lands on
    // something that does not want it; the computer keys belong to the on-screen keyboard.
    if (auto* content = dynamic_cast<Content*> (getContentComponent()))
        content->strip.keyboard.grabKeyboardFocus();
}

juce::Rectangle<int> BlorbsStandaloneWindow::initialBounds() const
{
    const auto width = getWidth(), height = getHeight();
    const auto& displays = juce::Desktop::getInstance().getDisplays();

    if (auto* props = pluginHolder->settings.get())
    {
        const auto x = props->getIntValue ("windowX", unsetPosition);
        const auto y = props->getIntValue ("windowY", unsetPosition);

        if (x != unsetPosition && y != unsetPosition)
        {
            if (const auto* display = displays.getDisplayForRect ({ x, y, width, height }))
            {
                const auto limits = display->userArea;
                return {
                    juce::jlimit (limits.getX(), juce::jmax (limits.getX(), limits.getRight() - width), x),
                    juce::jlimit (limits.getY(), juce::jmax (limits.getY(), limits.getBottom() - height), y),
                    width, height
                };
            }
        }
    }

    if (const auto* primary = displays.getPrimaryDisplay())
        return juce::Rectangle<int> (width, height).withCentre (primary->userArea.getCentre());

    return { width, height };
}

void BlorbsStandaloneWindow::closeButtonPressed()
{
    pluginHolder->savePluginState();
    juce::JUCEApplicationBase::quit();
}

void BlorbsStandaloneWindow::resized()
{
    juce::DocumentWindow::resized();
    optionsButton.setBounds (8, 6, 60, getTitleBarHeight() - 8);
    presetsButton.setBounds (optionsButton.getRight() + 6, 6, 60, getTitleBarHeight() - 8);

    // Painted whole again once the window system has the new size, title bar and strip too: JUCE 8's
    // X11 window, grown while the machine is busy, can clip the repaint of a resize to its old size.
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<juce::Component> (this)]
        {
            if (safe != nullptr)
                safe->repaint();
        });
}

void BlorbsStandaloneWindow::resetToDefaultState()
{
    pluginHolder->stopPlaying();
    clearContentComponent();
    pluginHolder->deletePlugin();

    if (auto* props = pluginHolder->settings.get())
        props->removeValue ("filterState");

    pluginHolder->createPlugin();
    updateContent();
    pluginHolder->startPlaying();
}

void BlorbsStandaloneWindow::updateContent() { setContentOwned (new Content (*pluginHolder), true); }

void BlorbsStandaloneWindow::showOptionsMenu()
{
    juce::PopupMenu menu;
    menu.addItem (audioSettings, TRANS ("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addItem (saveState, TRANS ("Save current state..."));
    menu.addItem (loadState, TRANS ("Load a saved state..."));
    menu.addSeparator();
    menu.addItem (resetState, TRANS ("Reset to default state"));

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (optionsButton),
                        [safeThis = juce::Component::SafePointer<BlorbsStandaloneWindow> (this)] (int result)
                        {
                            if (safeThis == nullptr)
                                return;

                            switch (result)
                            {
                                case audioSettings:
                                    safeThis->pluginHolder->showAudioSettingsDialog();
                                    break;
                                case saveState:
                                    safeThis->pluginHolder->askUserToSaveState();
                                    break;
                                case loadState:
                                    safeThis->pluginHolder->askUserToLoadState();
                                    break;
                                case resetState:
                                    safeThis->resetToDefaultState();
                                    break;
                                default:
                                    break;
                            }
                        });
}

void BlorbsStandaloneWindow::showPresetsMenu()
{
    juce::PopupMenu menu;
    const auto& bank = FactoryBank::presets();

    for (size_t i = 0; i < bank.size(); ++i)
        menu.addItem (juce::PopupMenu::Item (bank[i].name).setID ((int) i + 1));

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (presetsButton),
                        [safeThis = juce::Component::SafePointer<BlorbsStandaloneWindow> (this)] (int result)
                        {
                            if (safeThis == nullptr || result <= 0)
                                return;

                            if (auto* processor = dynamic_cast<BlorbsAudioProcessor*> (
                                    safeThis->pluginHolder->processor.get()))
                                FactoryBank::presets()[(size_t) result - 1].applyTo (processor->parameters);
                        });
}
