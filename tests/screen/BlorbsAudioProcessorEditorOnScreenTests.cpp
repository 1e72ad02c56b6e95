// The panel on a display: what the screen shows after each kind of change is what the panel paints
// afresh, and the value bubble stays on the screen where the panel runs off it, at every scale.
#include "OnScreen.h"
#include "editor/BlorbsAudioProcessorEditor.h"
#include "parameters/FactoryPreset.h"
#include "processor/BlorbsAudioProcessor.h"

#include <gtest/gtest.h>

using namespace OnScreen;

namespace
{
juce::MouseEvent pointerOn (juce::Component& control, juce::Point<float> at)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             at,
             juce::ModifierKeys(),
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &control,
             &control,
             now,
             at,
             now,
             1,
             false };
}

struct PanelOnScreen : ::testing::Test
{
    void SetUp() override
    {
        onMessageThread (
            [this]
            {
                processor = std::make_unique<BlorbsAudioProcessor>();
                editor.reset (dynamic_cast<BlorbsAudioProcessorEditor*> (processor->createEditor()));
                editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
                editor->setTopLeftPosition (40, 40);
                editor->setVisible (true);
            });
        settle();
    }

    void TearDown() override
    {
        onMessageThread (
            [this]
            {
                editor = nullptr;
                processor = nullptr;
            });
    }

    void hover (const char* id, bool enter)
    {
        auto& control = *editor->getControlFor (id);
        const auto at = control.getLocalBounds().getCentre().toFloat();

        if (enter)
            editor->getValueBubble().mouseEnter (pointerOn (control, at));
        else
            editor->getValueBubble().mouseExit (pointerOn (control, { -5.0f, -5.0f }));
    }

    void setValue (const char* id, float value)
    {
        auto& parameter = *processor->parameters.getParameter (id);
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
    }

    std::unique_ptr<BlorbsAudioProcessor> processor;
    std::unique_ptr<BlorbsAudioProcessorEditor> editor;
};
} // namespace

// Each kind of change reaches the screen: the picture there is the one a fresh paint draws, and
// differs from the picture before the change.
TEST_F (PanelOnScreen, TheScreenShowsEveryChange)
{
    ASSERT_EQ (differingPixels (shown (*editor), painted (*editor)), 0) << "as it opens";

    const struct
    {
        const char* change;
        std::function<void()> make;
    } changes[] = {
        { "a host moves Rate", [this] { setValue ("rate", 0.5f); } },
        { "the pointer comes over Rate", [this] { hover ("rate", true); } },
        { "Rate moves under the still pointer", [this] { setValue ("rate", 0.25f); } },
        { "the pointer leaves", [this] { hover ("rate", false); } },
        { "a preset", [this] { FactoryBank::presets()[3].applyTo (processor->parameters); } },
        { "the pointer comes over Mod A", [this] { hover ("modAttack", true); } },
        { "Mod A moves under the still pointer", [this] { setValue ("modAttack", 0.02f); } },
        { "the panel scaled to 150 %", [this] { editor->setPanelScale (1.5f); } },
        { "Mod A moves again, at 150 %", [this] { setValue ("modAttack", 0.03f); } },
        { "the toggle switched by the host", [this] { setValue ("secondaryEvent", 0.0f); } },
        { "the panel scaled to 200 %", [this] { editor->setPanelScale (2.0f); } },
        { "Size moves, at 200 %", [this] { setValue ("radius", 0.0125f); } },
    };

    for (const auto& c : changes)
    {
        const auto before = painted (*editor);
        onMessageThread (c.make);
        settle();
        const auto after = painted (*editor);
        EXPECT_GT (differingPixels (before, after), 0) << c.change << ": the change shows";
        EXPECT_EQ (differingPixels (shown (*editor), after), 0) << c.change;
    }
}
