// The stand-alone's own window, built from the application's code: it opens on its saved state and
// place, lays the playing strip under the panel at the panel's scale, follows the panel's corner,
// shows every change on screen and keeps its place.
#include "OnScreen.h"
#include "editor/BlorbsAudioProcessorEditor.h"
#include "parameters/FactoryPreset.h"
#include "parameters/ParameterTable.h"
#include "parameters/ValueText.h"
#include "processor/BlorbsAudioProcessor.h"
#include "standalone/BlorbsStandaloneWindow.h"
#include "standalone/PlayingStrip.h"

#include <gtest/gtest.h>

using namespace OnScreen;

namespace
{
struct StandaloneWindow : ::testing::Test
{
    // Settings as the application left them: a state at this scale (a factory preset's values) and a
    // place for the window.
    void saveSettings (float scale, juce::Point<int> place)
    {
        onMessageThread (
            [&]
            {
                BlorbsAudioProcessor saved;
                FactoryBank::presets()[2].applyTo (saved.parameters);
                saved.parameters.state.setProperty (BlorbsAudioProcessorEditor::scaleProperty, scale,
                                                    nullptr);
                juce::MemoryBlock state;
                saved.getStateInformation (state);
                settings.setValue ("filterState", state.toBase64Encoding());
                settings.setValue ("windowX", place.x);
                settings.setValue ("windowY", place.y);
            });
    }

    void open()
    {
        onMessageThread (
            [this]
            {
                window = std::make_unique<BlorbsStandaloneWindow> ("Blorbs", &settings);
                window->setVisible (true);
            });
        settle();
    }

    void TearDown() override
    {
        onMessageThread ([this] { window = nullptr; });
    }

    juce::Component& content() { return *window->getContentComponent(); }

    BlorbsAudioProcessorEditor& editor()
    {
        for (auto* child : content().getChildren())
            if (auto* e = dynamic_cast<BlorbsAudioProcessorEditor*> (child))
                return *e;

        throw std::logic_error ("no panel in the window");
    }

    juce::Component& strip()
    {
        for (auto* child : content().getChildren())
            if (dynamic_cast<BlorbsAudioProcessorEditor*> (child) == nullptr)
                return *child;

        throw std::logic_error ("no strip in the window");
    }

    // The panel and the strip as they must lie at this scale: the strip the panel's width, under it.
    void expectLaidOutAt (float scale)
    {
        const auto width = juce::roundToInt (550 * scale), panelHeight = juce::roundToInt (420 * scale),
                   stripHeight = juce::roundToInt (118 * scale);
        EXPECT_EQ (editor().getBounds(), juce::Rectangle<int> (0, 0, width, panelHeight)) << scale;
        EXPECT_EQ (strip().getBoundsInParent(), juce::Rectangle<int> (0, panelHeight, width, stripHeight))
            << scale;
        EXPECT_EQ (content().getBounds().getWidth(), width) << scale;
        EXPECT_EQ (content().getHeight(), panelHeight + stripHeight) << scale;
        EXPECT_EQ (window->getWidth(), width + window->getBorderThickness().getLeftAndRight()) << scale;
    }

    juce::TemporaryFile file { ".settings" };
    juce::PropertiesFile settings { file.getFile(), juce::PropertiesFile::Options() };
    std::unique_ptr<BlorbsStandaloneWindow> window;
};
} // namespace

// Opened on settings from an earlier run, before anything is touched: the window whole on the
// screen however far off it its saved place lies, at the state's scale with the strip under the
// panel, every value box showing the state's value, and the screen showing what it paints.
TEST_F (StandaloneWindow, OpensOnItsStateAndPlace)
{
    const struct
    {
        float scale;
        juce::Point<int> place;
    } openings[] = { { 1.0f, { 100, 80 } }, { 1.5f, { 5000, -300 } }, { 2.0f, { -4000, 3000 } } };

    for (const auto& o : openings)
    {
        saveSettings (o.scale, o.place);
        open();

        onMessageThread (
            [&]
            {
                const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
                EXPECT_TRUE (screen.contains (window->getScreenBounds()))
                    << window->getScreenBounds().toString();

                if (o.place == juce::Point<int> (100, 80))
                    EXPECT_EQ (window->getPosition(), o.place);

                EXPECT_EQ (editor().getPanelScale(), o.scale);
                expectLaidOutAt (o.scale);
                auto& parameters =
                    dynamic_cast<BlorbsAudioProcessor&> (*window->getPluginHolder().processor).parameters;

                for (const auto& entry : parameterTable)
                {
                    auto* slider = dynamic_cast<juce::Slider*> (editor().getControlFor (entry.id));

                    if (slider == nullptr || slider->getTextBoxPosition() == juce::Slider::NoTextBox)
                        continue;

                    const auto value = parameters.getRawParameterValue (entry.id)->load();

                    for (auto* child : slider->getChildren())
                        if (auto* box = dynamic_cast<juce::Label*> (child))
                            EXPECT_EQ (box->getText(), juce::String (ValueText::format (entry, value)))
                                << entry.id;
                }
            });

        EXPECT_EQ (unpaintedPixels (*window), 0) << o.scale;
        onMessageThread ([this] { window = nullptr; });
    }
}

// The panel's corner dragged: the window follows with the strip under the panel at its new scale,
// the screen shows each change, and the window's place is kept for the next run.
TEST_F (StandaloneWindow, FollowsThePanelAndKeepsItsPlace)
{
    saveSettings (1.0f, { 60, 40 });
    open();

    const struct
    {
        const char* change;
        std::function<void()> make;
        float scale;
    } changes[] = {
        { "scaled to 200 %", [this] { editor().setPanelScale (2.0f); }, 2.0f },
        { "Hold on",
          [this] {
              dynamic_cast<PlayingStrip&> (strip()).holdButton.setToggleState (true,
                                                                               juce::sendNotificationSync);
          },
          2.0f },
        { "scaled to 150 %", [this] { editor().setPanelScale (1.5f); }, 1.5f },
        { "a host's value",
          [this] { window->getPluginHolder().processor->getParameters()[0]->setValueNotifyingHost (0.9f); },
          1.5f },
        { "moved", [this] { window->setTopLeftPosition (200, 120); }, 1.5f },
    };

    for (const auto& c : changes)
    {
        const auto before = painted (*window);
        onMessageThread (c.make);
        settle();
        onMessageThread ([&] { expectLaidOutAt (c.scale); });
        const auto after = painted (*window);

        if (juce::String (c.change) != "moved")
            EXPECT_GT (differingPixels (before, after), 0) << c.change << ": the change shows";

        EXPECT_EQ (unpaintedPixels (*window), 0) << c.change;
    }

    onMessageThread ([this] { window = nullptr; });
    EXPECT_EQ (settings.getIntValue ("windowX"), 200);
    EXPECT_EQ (settings.getIntValue ("windowY"), 120);
}

// Reset to the default state: every parameter at its default, the value boxes showing it, the panel
// at 100 % and the window fitted to it.
TEST_F (StandaloneWindow, ResetsToTheDefaultState)
{
    saveSettings (2.0f, { 0, 0 });
    open();
    onMessageThread ([this] { window->resetToDefaultState(); });
    settle();

    onMessageThread (
        [this]
        {
            expectLaidOutAt (1.0f);

            for (auto* parameter : window->getPluginHolder().processor->getParameters())
                EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameter->getName (40);

            EXPECT_FALSE (settings.containsKey ("filterState"));
        });
    EXPECT_EQ (unpaintedPixels (*window), 0);
}
