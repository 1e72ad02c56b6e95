// The panel on a display: what the screen shows after each kind of change is what the panel paints
// afresh, and the value bubble stays on the screen where the panel runs off it, at every scale.
#include "OnScreen.h"
#include "editor/BlorbsAudioProcessorEditor.h"
#include "editor/PointerEvents.h"
#include "parameters/FactoryPreset.h"
#include "processor/BlorbsAudioProcessor.h"

#include <gtest/gtest.h>

using namespace OnScreen;

namespace
{
// A window of a host's own holding the panel, following its size as a plug-in's host window does.
struct HostWindow : juce::Component, private juce::ComponentListener
{
    // Takes its first size from the panel here, because the listener hears of later changes only.
    explicit HostWindow (juce::Component& panel)
        : held (panel)
    {
        addAndMakeVisible (held);
        held.addComponentListener (this);
        setSize (held.getWidth(), held.getHeight());
    }

    // The panel must still exist at this point, so the window has to be destroyed before it.
    ~HostWindow() override { held.removeComponentListener (this); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        // A move of the panel inside the window changes nothing here; a new size, as after a
        // change of scale, is passed on to the window.
        if (wasResized)
            setSize (held.getWidth(), held.getHeight());
    }

    // Held by reference and not owned: the fixture's editor pointer keeps the panel alive.
    juce::Component& held;
};

// Opens a real processor, editor and window for each test and closes them again. Components belong
// to JUCE's message thread, so work on them is handed over through onMessageThread.
struct PanelOnScreen : ::testing::Test
{
    void SetUp() override
    {
        onMessageThread (
            [this]
            {
                processor = std::make_unique<BlorbsAudioProcessor>();
                // createEditor hands back a raw pointer that the caller owns, so it goes straight
                // into the unique_ptr.
                editor.reset (dynamic_cast<BlorbsAudioProcessorEditor*> (processor->createEditor()));
                window = std::make_unique<HostWindow> (*editor);
                window->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
                // Placed before it is made visible, so the window first shows at its final
                // position.
                window->setTopLeftPosition (40, 40);
                window->setVisible (true);
            });
        settle();
    }

    void TearDown() override
    {
        onMessageThread (
            [this]
            {
                // Reverse order of creation: the window's destructor still calls the panel, and
                // the editor was made by the processor.
                window = nullptr;
                editor = nullptr;
                processor = nullptr;
            });
    }

    // Calls the bubble's mouse handlers directly with a made-up event, so the real pointer stays
    // where it is. Leaving is reported at (-5, -5), just outside the control's own bounds.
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
        // Callers give the value in the parameter's own units, while setValueNotifyingHost expects
        // a proportion from 0 to 1.
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
    }

    std::unique_ptr<BlorbsAudioProcessor> processor;
    std::unique_ptr<BlorbsAudioProcessorEditor> editor;
    std::unique_ptr<HostWindow> window;
};
} // namespace

// Each kind of change reaches the screen: the picture there is the one a fresh paint draws, and
// differs from the picture before the change.
TEST_F (PanelOnScreen, TheScreenShowsEveryChange)
{
    ASSERT_EQ (unpaintedPixels (*window), 0) << "as it opens";

    // The rows build on one another and their order matters: a control moves under a still pointer
    // because an earlier row put it there, and the last rows run at the scale set before them. A
    // new row must also alter the picture, or its first check fails.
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
        // Taken afresh in each round, so a change is compared with what the previous row left on
        // the screen.
        const auto before = painted (*window);
        onMessageThread (c.make);
        settle();
        const auto after = painted (*window);
        EXPECT_GT (differingPixels (before, after), 0) << c.change << ": the change shows";
        // Catches what the comparison above cannot: a change that repaints just part of its area
        // alters the picture but leaves stale pixels behind.
        EXPECT_EQ (unpaintedPixels (*window), 0) << c.change;
    }
}

// Where the panel runs off the screen (past each edge, at 100, 150 and 200 %), the bubble of every
// control that is on screen lies whole on the screen and on the panel.
TEST_F (PanelOnScreen, TheBubbleStaysOnTheScreenWhereThePanelRunsOffIt)
{
    juce::Rectangle<int> screen;
    onMessageThread ([&]
                     { screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea; });
    // The places below rely on this size: at 200 % the panel is 1100 by 840, and from 300 it still
    // ends at 1400 across or 1140 down, so it crosses one edge at a time.
    ASSERT_EQ (screen, juce::Rectangle<int> (0, 0, 1600, 1200)) << "the display the test command makes";

    for (const auto scale : { 1.0f, 1.5f, 2.0f })
    {
        const auto width = juce::roundToInt (550 * scale), height = juce::roundToInt (420 * scale);
        // Past the right, left, top and bottom edge in turn. At 150 % the panel is 825 by 630, so
        // the corners are (1325, 300), (-550, 300), (300, -315) and (300, 990), leaving a third of
        // it in view, or half at the top.
        const juce::Point<int> places[] = { { screen.getRight() - width / 3, 300 },
                                            { -width * 2 / 3, 300 },
                                            { 300, -height / 2 },
                                            { 300, screen.getBottom() - height / 3 } };

        for (const auto place : places)
        {
            onMessageThread (
                [&]
                {
                    editor->setPanelScale (scale);
                    window->setTopLeftPosition (place);
                });
            settle (150);

            onMessageThread (
                [&]
                {
                    const auto panel = editor->getScreenBounds();
                    auto& bubble = editor->getValueBubble();

                    for (auto* child : editor->getChildren())
                    {
                        // The bubble is itself a child of the editor and must not be hovered.
                        // Other children count as on screen by their centre, the point where the
                        // pointer is put.
                        if (child == &bubble || ! screen.contains (child->getScreenBounds().getCentre()))
                            continue;

                        bubble.mouseEnter (pointerOn (*child, child->getLocalBounds().getCentre().toFloat()));
                        // Read in the same call as the enter event, so the bubble has to be in
                        // place by the time mouseEnter returns.
                        const auto shownAt = bubble.getScreenBounds();
                        // Both must hold, which confines the bubble to the overlap: past the right
                        // edge at 150 % that is a strip 275 pixels wide, from 1325 to 1600.
                        EXPECT_TRUE (screen.contains (shownAt) && panel.contains (shownAt))
                            << child->getTitle() << " at " << scale << " with the panel at "
                            << place.toString() << ": " << shownAt.toString();
                        bubble.mouseExit (pointerOn (*child, { -5.0f, -5.0f }));
                    }
                });
        }
    }
}
