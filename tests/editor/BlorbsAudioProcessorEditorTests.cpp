#include "editor/BlorbsAudioProcessorEditor.h"
#include "processor/BlorbsAudioProcessor.h"
#include "standalone/ParameterReadout.h"

#include <gtest/gtest.h>

namespace
{
struct ControlRow
{
    const char* id;
    juce::Rectangle<int> bounds;
};

// Bounds at 550 x 420.
const ControlRow controlTable[] = {
    { "radius", { 18, 40, 30, 120 } },         { "radiusBW", { 69, 40, 30, 120 } },
    { "depth", { 120, 40, 30, 120 } },         { "depthBW", { 171, 40, 30, 120 } },
    { "pitchRise", { 222, 40, 30, 120 } },     { "rate", { 273, 40, 30, 120 } },
    { "rateBW", { 324, 40, 30, 120 } },        { "brightness", { 375, 40, 30, 120 } },
    { "width", { 426, 40, 30, 120 } },         { "field", { 477, 40, 30, 120 } },
    { "modAmount", { 26, 190, 50, 50 } },      { "modAttack", { 90, 190, 50, 50 } },
    { "modDecay", { 154, 190, 50, 50 } },      { "modSustain", { 218, 190, 50, 50 } },
    { "modRelease", { 281, 190, 50, 50 } },    { "maxBlorbs", { 409, 190, 50, 50 } },
    { "masterVol", { 473, 190, 50, 50 } },     { "secondaryEvent", { 360, 205, 20, 20 } },
    { "volAttack", { 26, 300, 50, 50 } },      { "volDecay", { 90, 300, 50, 50 } },
    { "volSustain", { 154, 300, 50, 50 } },    { "volRelease", { 218, 300, 50, 50 } },
    { "secondaryProb", { 281, 300, 50, 50 } }, { "secondaryDelay", { 345, 300, 50, 50 } },
    { "ampScale", { 473, 300, 50, 50 } },      { "phaseOffset", { 409, 300, 50, 50 } },
};

// A pointer event on a control, at a point of it, with or without the button down.
juce::MouseEvent pointerOn (juce::Component& control, juce::Point<float> at, bool buttonDown)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             at,
             buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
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

struct EditorFixture : ::testing::Test
{
    juce::Slider& slider (const char* id)
    {
        return *dynamic_cast<juce::Slider*> (editor->getControlFor (id));
    }

    BlorbsAudioProcessor processor;
    std::unique_ptr<BlorbsAudioProcessorEditor> editor { dynamic_cast<BlorbsAudioProcessorEditor*> (
        processor.createEditor()) };
};
} // namespace

TEST_F (EditorFixture, FixedSizeAndTheControlTable)
{
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 550, 420));
    EXPECT_FALSE (editor->isResizable());
    EXPECT_EQ (editor->getNumChildComponents(), 26);
    EXPECT_EQ (editor->getChildComponent (25), editor->getControlFor ("secondaryEvent")) << "toggle on top";

    for (const auto& row : controlTable)
    {
        auto* control = editor->getControlFor (row.id);
        ASSERT_NE (control, nullptr) << row.id;
        EXPECT_EQ (control->getBounds(), row.bounds) << row.id;
    }
}

TEST_F (EditorFixture, KnobsAndToggleFollowTheColumnsAtAnotherWidth)
{
    // At 700 px a column is 82.5 px wide; a knob sits at its centre minus 25, truncated.
    editor->setSize (700, 420);

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (editor->getControlFor (controlTable[i].id)->getX(), 18 + 51 * i);

    const ControlRow moved[] = {
        { "modAmount", { 36, 190, 50, 50 } },       { "modRelease", { 366, 190, 50, 50 } },
        { "maxBlorbs", { 531, 190, 50, 50 } },      { "masterVol", { 613, 190, 50, 50 } },
        { "secondaryEvent", { 463, 205, 20, 20 } }, { "volAttack", { 36, 300, 50, 50 } },
        { "phaseOffset", { 531, 300, 50, 50 } },    { "ampScale", { 613, 300, 50, 50 } },
    };

    for (const auto& row : moved)
        EXPECT_EQ (editor->getControlFor (row.id)->getBounds(), row.bounds) << row.id;
}

TEST_F (EditorFixture, KindsValueBoxesAndColours)
{
    for (int i = 0; i < 26; ++i)
    {
        const auto* id = controlTable[i].id;

        if (i == 17)
        {
            auto* toggle = dynamic_cast<juce::ToggleButton*> (editor->getControlFor (id));
            ASSERT_NE (toggle, nullptr);
            EXPECT_EQ (toggle->getButtonText(), "");
            EXPECT_EQ (toggle->findColour (juce::ToggleButton::tickColourId), juce::Colour (0xff60a5fa));
            continue;
        }

        auto& s = slider (id);
        SCOPED_TRACE (id);

        if (i < 10)
        {
            EXPECT_EQ (s.getSliderStyle(), juce::Slider::LinearVertical);
            EXPECT_EQ (s.getTextBoxPosition(), juce::Slider::TextBoxBelow);
            EXPECT_TRUE (s.isTextBoxEditable());
            EXPECT_EQ (s.getTextBoxWidth(), 48);
            EXPECT_EQ (s.getTextBoxHeight(), 16);
            EXPECT_EQ (s.findColour (juce::Slider::trackColourId), juce::Colour (0xff1e77aa));
            EXPECT_EQ (s.findColour (juce::Slider::textBoxBackgroundColourId), juce::Colour (0xff1a3040));
            EXPECT_EQ (s.findColour (juce::Slider::textBoxOutlineColourId), juce::Colour (0x4c60a5fa));
            EXPECT_EQ (s.findColour (juce::Slider::textBoxTextColourId), juce::Colours::white);
        }
        else
        {
            EXPECT_EQ (s.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
            EXPECT_EQ (s.getTextBoxPosition(), juce::Slider::NoTextBox);
            EXPECT_EQ (s.findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xff60a5fa));
        }

        EXPECT_EQ (s.findColour (juce::Slider::thumbColourId), juce::Colours::white);
    }
}

TEST_F (EditorFixture, AttachmentsWorkBothWays)
{
    // Control to parameter.
    slider ("rate").setValue (0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("rate")->load(), 0.5f);

    auto& toggle = *dynamic_cast<juce::ToggleButton*> (editor->getControlFor ("secondaryEvent"));
    EXPECT_TRUE (toggle.getToggleState());
    toggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (processor.parameters.getRawParameterValue ("secondaryEvent")->load(), 0.0f);

    // Parameter to control, from the host or from a restored state (on this, the message thread,
    // attachments follow at once).
    auto* volume = processor.parameters.getParameter ("masterVol");
    volume->setValueNotifyingHost (0.25f);
    EXPECT_DOUBLE_EQ (slider ("masterVol").getValue(), 0.25);

    BlorbsAudioProcessor other;
    other.parameters.getParameter ("maxBlorbs")->setValueNotifyingHost (1.0f);
    other.parameters.getParameter ("secondaryEvent")->setValueNotifyingHost (1.0f);
    juce::MemoryBlock block;
    other.getStateInformation (block);
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_DOUBLE_EQ (slider ("maxBlorbs").getValue(), 128.0);
    EXPECT_TRUE (toggle.getToggleState());
}

TEST_F (EditorFixture, DestroyingTheEditorWhileParametersChangeIsSafe)
{
    std::atomic<bool> running { true };
    std::thread automation (
        [this, &running]
        {
            for (auto i = 0; running; ++i)
                for (auto* p : processor.getParameters())
                    p->setValueNotifyingHost ((float) (i % 100) / 100.0f);
        });

    // Each destruction races the automation thread's async updates to the attachments.
    for (int i = 0; i < 50; ++i)
        editor.reset (dynamic_cast<BlorbsAudioProcessorEditor*> (processor.createEditor()));

    editor.reset();
    running = false;
    automation.join();

    // What survives the race is a working instrument: a new editor shows the parameters as they are.
    editor.reset (dynamic_cast<BlorbsAudioProcessorEditor*> (processor.createEditor()));
    auto* volume = processor.parameters.getParameter ("masterVol");
    EXPECT_DOUBLE_EQ (slider ("masterVol").getValue(), volume->convertFrom0to1 (volume->getValue()));
    volume->setValueNotifyingHost (0.75f);
    EXPECT_DOUBLE_EQ (slider ("masterVol").getValue(), 0.75);
}

TEST_F (EditorFixture, PaintedPixels)
{
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    const auto at = [&image] (int x, int y) { return image.getPixelAt (x, y); };

    EXPECT_EQ (at (0, 419), juce::Colour (0xff2a4858)) << "background outside the rounded corner";
    EXPECT_EQ (at (4, 410), juce::Colour (0xff1a7080)) << "frame, where no bubble lies";
    EXPECT_EQ (at (270, 140), juce::Colour (0xff2a4858)) << "inner panel";

    // Bubble 6 over the panel at (12, 120): the translucent accent over the panel colour.
    const auto expected = juce::Colour (0xff2a4858).overlaidWith (juce::Colour (0x2660a5fa));
    const auto bubble = at (12, 120);
    EXPECT_NEAR (bubble.getRed(), expected.getRed(), 2);
    EXPECT_NEAR (bubble.getGreen(), expected.getGreen(), 2);
    EXPECT_NEAR (bubble.getBlue(), expected.getBlue(), 2);

    const auto brightest = [&image] (juce::Rectangle<int> box)
    {
        auto best = 0.0f;

        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                best = std::max (best, image.getPixelAt (x, y).getBrightness());

        return best;
    };

    // Opaque white text: its brightest pixel is close to white. JUCE 7 hints a 9 px font onto the pixel
    // grid (0.95 and above); JUCE 8 draws it unhinted, and its thin strokes reach about 0.92.
    EXPECT_GT (brightest ({ 18, 25, 30, 12 }), 0.9f) << "white caption SIZE";
    EXPECT_GT (brightest ({ 325, 207, 30, 12 }), 0.9f) << "white SYNC";

    // The caption line is white at 0.4 over the panel: never fully white.
    const auto line = brightest ({ 20, 400, 510, 12 });
    EXPECT_GT (line, 0.5f);
    EXPECT_LT (line, 0.85f);
}

// Every control's value can be read while it is hovered: the readout's text, with its unit.
TEST_F (EditorFixture, ValueBubbleNamesTheValueOfEveryControl)
{
    auto& bubble = editor->getValueBubble();
    EXPECT_FALSE (bubble.isShowing());

    for (const auto& row : controlTable)
    {
        auto& control = *editor->getControlFor (row.id);
        auto& parameter = *processor.parameters.getParameter (row.id);
        const auto centre = control.getLocalBounds().getCentre().toFloat();

        for (const auto normalised : { 0.0f, 0.37f, 1.0f })
        {
            parameter.setValueNotifyingHost (normalised);
            bubble.mouseEnter (pointerOn (control, centre, false));
            EXPECT_TRUE (bubble.isShowing()) << row.id;
            EXPECT_EQ (bubble.getText(), ParameterReadout::describe (parameter)) << row.id;
            bubble.mouseExit (pointerOn (control, { -5.0f, -5.0f }, false));
            EXPECT_FALSE (bubble.isShowing()) << row.id;
        }
    }

    // Names, units and decimals as the readout gives them, at the defaults.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());

    const std::pair<const char*, const char*> defaults[] = {
        { "rate", "Rate 0.100 s" },
        { "maxBlorbs", "CPU 32 bubbles" },
        { "radius", "Radius 0.0050 m" },
        { "secondaryEvent", "Secondary on" },
    };

    for (const auto& [id, text] : defaults)
    {
        auto& control = *editor->getControlFor (id);
        bubble.mouseEnter (pointerOn (control, control.getLocalBounds().getCentre().toFloat(), false));
        EXPECT_EQ (bubble.getText(), text);
    }
}

// A drag shows the value as it moves, keeps the bubble while the pointer leaves the control, and the
// bubble goes once the button comes up away from it.
TEST_F (EditorFixture, ValueBubbleFollowsADrag)
{
    auto& bubble = editor->getValueBubble();
    auto& control = slider ("rate");
    auto& parameter = *processor.parameters.getParameter ("rate");
    const auto inside = control.getLocalBounds().getCentre().toFloat(),
               outside = juce::Point<float> (-40.0f, 0.0f);

    bubble.mouseDown (pointerOn (control, inside, true));
    EXPECT_TRUE (bubble.isShowing());

    parameter.setValueNotifyingHost (parameter.convertTo0to1 (0.5f));
    bubble.mouseDrag (pointerOn (control, inside, true));
    EXPECT_EQ (bubble.getText(), "Rate 0.500 s");

    bubble.mouseExit (pointerOn (control, outside, true));
    EXPECT_TRUE (bubble.isShowing()) << "still dragging";
    bubble.mouseUp (pointerOn (control, outside, false));
    EXPECT_FALSE (bubble.isShowing());

    // Up over the control, the pointer still rests on it.
    bubble.mouseDown (pointerOn (control, inside, true));
    bubble.mouseUp (pointerOn (control, inside, false));
    EXPECT_TRUE (bubble.isShowing());
    bubble.mouseExit (pointerOn (control, outside, false));
    EXPECT_FALSE (bubble.isShowing());
}

// A value that changes while the bubble shows (automation, a preset) is followed, the hand still.
TEST_F (EditorFixture, ValueBubbleFollowsAValueChangedElsewhere)
{
    auto& bubble = editor->getValueBubble();
    auto& control = slider ("rate");
    auto& parameter = *processor.parameters.getParameter ("rate");
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (0.1f));
    bubble.mouseEnter (pointerOn (control, control.getLocalBounds().getCentre().toFloat(), false));
    ASSERT_EQ (bubble.getText(), "Rate 0.100 s");

    parameter.setValueNotifyingHost (parameter.convertTo0to1 (0.5f));

    // Its ticks, as the message loop would deliver them (none runs here).
    EXPECT_TRUE (bubble.isTimerRunning()) << "ticking while it shows";
    bubble.timerCallback();
    EXPECT_EQ (bubble.getText(), "Rate 0.500 s");

    bubble.mouseExit (pointerOn (control, { -5.0f, -5.0f }, false));
    EXPECT_FALSE (bubble.isTimerRunning()) << "no ticks once it has gone";
}
