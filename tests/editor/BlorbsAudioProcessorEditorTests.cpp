#include "editor/BlorbsAudioProcessorEditor.h"
#include "editor/PointerEvents.h"
#include "parameters/FactoryPreset.h"
#include "parameters/ParameterTable.h"
#include "parameters/ValueText.h"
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

// Bounds in the panel's own 550 x 420 coordinates, at every scale. A vertical slider is as wide as
// its 48 px value box, its track at the centre a 30 px slider at 18 + 51 i would have.
const ControlRow controlTable[] = {
    { "radius", { 9, 40, 48, 120 } },          { "radiusBW", { 60, 40, 48, 120 } },
    { "depth", { 111, 40, 48, 120 } },         { "depthBW", { 162, 40, 48, 120 } },
    { "pitchRise", { 213, 40, 48, 120 } },     { "rate", { 264, 40, 48, 120 } },
    { "rateBW", { 315, 40, 48, 120 } },        { "brightness", { 366, 40, 48, 120 } },
    { "width", { 417, 40, 48, 120 } },         { "field", { 468, 40, 48, 120 } },
    { "modAmount", { 26, 190, 50, 50 } },      { "modAttack", { 90, 190, 50, 50 } },
    { "modDecay", { 154, 190, 50, 50 } },      { "modSustain", { 218, 190, 50, 50 } },
    { "modRelease", { 281, 190, 50, 50 } },    { "maxBlorbs", { 409, 190, 50, 50 } },
    { "masterVol", { 473, 190, 50, 50 } },     { "secondaryEvent", { 360, 205, 20, 20 } },
    { "volAttack", { 26, 300, 50, 50 } },      { "volDecay", { 90, 300, 50, 50 } },
    { "volSustain", { 154, 300, 50, 50 } },    { "volRelease", { 218, 300, 50, 50 } },
    { "secondaryProb", { 281, 300, 50, 50 } }, { "secondaryDelay", { 345, 300, 50, 50 } },
    { "ampScale", { 473, 300, 50, 50 } },      { "phaseOffset", { 409, 300, 50, 50 } },
};

// The captions the panel prints, in the table's order.
const char* const printedCaptions[] = { "SIZE",   "BW",   "DEPTH", "BW",   "PITCH", "RATE", "BW",
                                        "BRIGHT", "WIDE", "FIELD", "MOD",  "A",     "D",    "S",
                                        "R",      "CPU",  "AMP",   "SYNC", "A",     "D",    "S",
                                        "R",      "PROB", "DELAY", "GAIN", "PHASE" };

constexpr float scales[] = { 1.0f, 1.5f, 2.0f };

// The width of a line of text as the framework lays it out in this font.
float textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

// Where centred text of this width sits in its box, flush right for the toggle's caption.
juce::Rectangle<float> textExtent (const juce::Font& font, const juce::String& text, juce::Rectangle<int> box,
                                   bool flushRight = false)
{
    const auto width = textWidth (font, text);
    const auto x = flushRight ? (float) box.getRight() - width : (float) box.getCentreX() - width * 0.5f;
    return { x, (float) box.getY(), width, (float) box.getHeight() };
}

juce::Label* valueBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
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

// At 100 %, 150 % and 200 % the panel is the same layout through one scale: the controls keep their
// bounds in its own coordinates, and the window and each control on it are that much larger.
TEST_F (EditorFixture, TheControlTableAtEveryScale)
{
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 550, 420));
    EXPECT_TRUE (editor->isResizable());
    EXPECT_EQ (editor->getNumChildComponents(), 28) << "26 controls, the value bubble and the corner";
    EXPECT_EQ (editor->getChildComponent (25), editor->getControlFor ("secondaryEvent"))
        << "toggle over the sliders";
    EXPECT_EQ (editor->getChildComponent (26), &editor->getValueBubble()) << "the bubble over every control";

    for (const auto scale : scales)
    {
        editor->setPanelScale (scale);
        EXPECT_EQ (editor->getPanelScale(), scale);
        EXPECT_EQ (editor->getBounds(),
                   juce::Rectangle<int> (0, 0, (int) (550 * scale), (int) (420 * scale)));

        for (const auto& row : controlTable)
        {
            auto* control = editor->getControlFor (row.id);
            ASSERT_NE (control, nullptr) << row.id;
            EXPECT_EQ (control->getBounds(), row.bounds) << row.id;
            EXPECT_EQ (control->getBoundsInParent(),
                       (row.bounds.toFloat() * scale).getSmallestIntegerContainer())
                << row.id << " at " << scale;
        }
    }

    // Beyond the range, the nearest end of it; the corner's limits keep the aspect.
    editor->setPanelScale (3.0f);
    EXPECT_EQ (editor->getPanelScale(), 2.0f);
    editor->setPanelScale (0.5f);
    EXPECT_EQ (editor->getPanelScale(), 1.0f);
    ASSERT_NE (editor->getConstrainer(), nullptr);
    EXPECT_DOUBLE_EQ (editor->getConstrainer()->getFixedAspectRatio(), 550.0 / 420.0);
    EXPECT_EQ (editor->getConstrainer()->getMaximumWidth(), 1100);
    EXPECT_EQ (editor->getConstrainer()->getMinimumHeight(), 420);
}

TEST_F (EditorFixture, KnobsAndToggleFollowTheColumnsAtAnotherWidth)
{
    // At 700 px a column is 82.5 px wide; a knob sits at its centre minus 25, truncated.
    editor->setSize (700, 420);

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (editor->getControlFor (controlTable[i].id)->getX(), 9 + 51 * i);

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
    EXPECT_GT (brightest ({ 9, 25, 48, 12 }), 0.9f) << "white caption SIZE";
    EXPECT_GT (brightest ({ 315, 207, 40, 12 }), 0.9f) << "white SYNC";

    // The caption line is white at 0.7 over the panel: legible, and quieter than the captions.
    const auto line = brightest ({ 20, 400, 510, 12 });
    EXPECT_GT (line, 0.7f);
    EXPECT_LT (line, 0.9f);

    // At 200 % the same picture, twice the size: the corner, the frame, the panel, SIZE.
    editor->setPanelScale (2.0f);
    const auto large = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (large.getWidth(), 1100);
    EXPECT_EQ (large.getPixelAt (0, 839), juce::Colour (0xff2a4858));
    EXPECT_EQ (large.getPixelAt (8, 820), juce::Colour (0xff1a7080));
    EXPECT_EQ (large.getPixelAt (540, 280), juce::Colour (0xff2a4858));
    auto sizeCaption = 0.0f;

    for (int y = 50; y < 74; ++y)
        for (int x = 18; x < 114; ++x)
            sizeCaption = std::max (sizeCaption, large.getPixelAt (x, y).getBrightness());

    EXPECT_GT (sizeCaption, 0.95f) << "SIZE drawn at twice its size, sharp";
}

// Every caption, heading and the bottom line fits its box at its size (no ellipsis), and no text
// touches another or a control: the captions are clear of the vertical sliders and the toggle, and of
// the knobs' dials (the framework draws a knob 10 px inside its bounds). The layout is one picture
// scaled, so what holds at 100 % holds at every scale.
TEST_F (EditorFixture, CaptionsFitAndNothingOverlaps)
{
    const auto captionFont = BlorbsAudioProcessorEditor::getCaptionFont (false),
               headingFont = BlorbsAudioProcessorEditor::getCaptionFont (true);
    EXPECT_GE (captionFont.getHeight(), 11.0f) << "legible at 100 %";

    std::vector<std::pair<juce::String, juce::Rectangle<float>>> texts;

    for (size_t i = 0; i < std::size (controlTable); ++i)
    {
        const auto box = editor->getCaptionBox (controlTable[i].id);
        EXPECT_LE (textWidth (captionFont, printedCaptions[i]), (float) box.getWidth()) << printedCaptions[i];
        texts.emplace_back (printedCaptions[i], textExtent (captionFont, printedCaptions[i], box, i == 17));
    }

    for (const auto& [heading, box] : editor->getHeadingBoxes())
    {
        EXPECT_LE (textWidth (headingFont, heading), (float) box.getWidth()) << heading;
        texts.emplace_back (heading, textExtent (headingFont, heading, box));
    }

    const auto& line = BlorbsAudioProcessorEditor::getCaptionLineText();
    EXPECT_LE (textWidth (captionFont, line), (float) editor->getCaptionLineBox().getWidth())
        << "the bottom line";
    texts.emplace_back ("the bottom line", textExtent (captionFont, line, editor->getCaptionLineBox()));

    for (size_t a = 0; a < texts.size(); ++a)
    {
        for (size_t b = a + 1; b < texts.size(); ++b)
            EXPECT_FALSE (texts[a].second.intersects (texts[b].second))
                << texts[a].first << " and " << texts[b].first;

        for (const auto& row : controlTable)
        {
            const auto drawn = row.bounds.getWidth() == 50 ? row.bounds.reduced (10) : row.bounds;
            EXPECT_FALSE (texts[a].second.intersects (drawn.toFloat()))
                << texts[a].first << " over " << row.id;
        }
    }
}

// The value boxes show the value in its unit, as ValueText writes it, and the text fits the box as
// the framework lays it out in the box's own font and margins, at every scale and across each range.
TEST_F (EditorFixture, ValueBoxesShowTheValueInItsUnitAndFit)
{
    for (const auto scale : scales)
    {
        editor->setPanelScale (scale);

        for (int i = 0; i < 10; ++i)
        {
            const auto* id = controlTable[i].id;
            const auto& entry = *findParameterEntry (id);
            auto& parameter = *processor.parameters.getParameter (id);
            auto* box = valueBoxOf (slider (id));
            ASSERT_NE (box, nullptr) << id;
            EXPECT_EQ (box->getWidth(), 48) << id;
            const auto room = (float) box->getBorderSize().subtractedFrom (box->getLocalBounds()).getWidth();

            for (const auto normalised : { 0.0f, 0.37f, 0.5f, 0.999f, 1.0f })
            {
                parameter.setValueNotifyingHost (normalised);
                const auto value = parameter.convertFrom0to1 (parameter.getValue());
                EXPECT_EQ (box->getText(), juce::String (ValueText::format (entry, value))) << id;
                EXPECT_LE (textWidth (box->getFont(), box->getText()), room) << id << ": " << box->getText();
                EXPECT_EQ (box->getMinimumHorizontalScale(), 1.0f) << "never squeezed";
            }
        }
    }

    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());

    EXPECT_EQ (valueBoxOf (slider ("radius"))->getText(), "5.0 mm");
    EXPECT_EQ (valueBoxOf (slider ("rate"))->getText(), "100 ms");
    EXPECT_EQ (valueBoxOf (slider ("radiusBW"))->getText(), "0.30");
}

// A value typed into a box in any of the forms users type is the parameter's, and shows as the box
// writes it; text it cannot read leaves the parameter as it was.
TEST_F (EditorFixture, TypedValuesRoundTripAndBadOnesChangeNothing)
{
    const struct
    {
        const char* id;
        const char* typed;
        float value;
    } typedValues[] = {
        { "radius", "5mm", 0.005f },     { "radius", "7.5 mm", 0.0075f }, { "radius", "0.012", 0.012f },
        { "radius", "0.002 m", 0.002f }, { "rate", "100 ms", 0.1f },      { "rate", "250ms", 0.25f },
        { "rate", "1.5", 1.5f },         { "rate", "0.75 s", 0.75f },     { "depth", "0.3", 0.3f },
        { "width", "1.25", 1.25f },      { "field", ".8", 0.8f },         { "radius", "50 mm", 0.02f },
    };

    for (const auto& t : typedValues)
    {
        auto& box = *valueBoxOf (slider (t.id));
        box.setText (t.typed, juce::sendNotificationSync);
        const auto& parameter = *processor.parameters.getParameter (t.id);
        EXPECT_NEAR (parameter.convertFrom0to1 (parameter.getValue()), t.value, 1.0e-6f) << t.typed;
        EXPECT_EQ (box.getText(), juce::String (ValueText::format (*findParameterEntry (t.id), t.value)))
            << t.typed;
    }

    for (const auto* bad : { "abc", "5 kg", "", "1.2.3", "mm", "5 m m", "0x10" })
    {
        auto& parameter = *processor.parameters.getParameter ("radius");
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (0.005f));
        auto& box = *valueBoxOf (slider ("radius"));
        box.setText (bad, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (parameter.convertFrom0to1 (parameter.getValue()), 0.005f) << "'" << bad << "'";
        EXPECT_EQ (box.getText(), "5.0 mm") << "'" << bad << "'";
    }
}

// The scale comes back with the plug-in's state; a state without it (every state saved before) opens
// at 100 %, and one whose scale is not a number or out of range opens at the nearest it can.
TEST_F (EditorFixture, TheStateBringsTheScaleBack)
{
    editor->setPanelScale (1.5f);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    editor.reset();

    BlorbsAudioProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    std::unique_ptr<juce::AudioProcessorEditor> reopened (restored.createEditor());
    EXPECT_EQ (reopened->getBounds(), juce::Rectangle<int> (0, 0, 825, 630));
    reopened.reset();

    // Back to 100 %, the state is the one saved before scaling existed.
    BlorbsAudioProcessor fresh;
    juce::MemoryBlock before;
    fresh.getStateInformation (before);
    {
        std::unique_ptr<juce::AudioProcessorEditor> e (fresh.createEditor());
        dynamic_cast<BlorbsAudioProcessorEditor&> (*e).setPanelScale (2.0f);
        dynamic_cast<BlorbsAudioProcessorEditor&> (*e).setPanelScale (1.0f);
    }
    juce::MemoryBlock after;
    fresh.getStateInformation (after);
    EXPECT_EQ (before, after);

    for (const auto& [stored, width] : std::vector<std::pair<juce::String, int>> {
             { "", 550 }, { "nan", 550 }, { "1e9", 1100 }, { "0.2", 550 }, { "1.25", 688 } })
    {
        BlorbsAudioProcessor other;
        juce::String xml = "<Parameters";

        if (stored.isNotEmpty())
            xml << " editorScale=\"" << stored << "\"";

        xml << "><PARAM id=\"rate\" value=\"0.5\"/></Parameters>";
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), block);
        other.setStateInformation (block.getData(), (int) block.getSize());
        std::unique_ptr<juce::AudioProcessorEditor> e (other.createEditor());
        EXPECT_EQ (e->getWidth(), width) << "'" << stored << "'";
        EXPECT_FLOAT_EQ (other.parameters.getRawParameterValue ("rate")->load(), 0.5f);
    }
}

// The bubble, at every control and every scale, lies inside the panel and clear of the control in
// the hand and of its caption, the controls at the edges too.
TEST_F (EditorFixture, TheBubbleStaysInsideThePanelAndClearOfTheControl)
{
    auto& bubble = editor->getValueBubble();

    for (const auto scale : scales)
    {
        editor->setPanelScale (scale);

        for (const auto& row : controlTable)
        {
            auto& control = *editor->getControlFor (row.id);
            bubble.mouseEnter (pointerOn (control, control.getLocalBounds().getCentre().toFloat(), false));
            ASSERT_TRUE (bubble.isVisible()) << row.id;
            const auto b = bubble.getBounds();
            EXPECT_TRUE (juce::Rectangle<int> (0, 0, 550, 420).contains (b)) << row.id << " at " << scale;
            EXPECT_FALSE (b.intersects (row.bounds)) << row.id;
            EXPECT_FALSE (b.intersects (editor->getCaptionBox (row.id))) << row.id;
            EXPECT_GE ((float) b.getWidth(), textWidth (juce::Font (13.0f), bubble.getText())) << row.id;
            EXPECT_EQ (bubble.getBoundsInParent(), (b.toFloat() * scale).getSmallestIntegerContainer())
                << "drawn at the panel's scale";
            bubble.mouseExit (pointerOn (control, { -5.0f, -5.0f }, false));
            EXPECT_FALSE (bubble.isVisible()) << row.id;
        }
    }

    // Placed over what it keeps clear, pushed in from an edge, under it with no room above.
    const juce::Rectangle<int> panel (0, 0, 550, 420);
    EXPECT_EQ (ValueBubble::placeOver ({ 100, 100, 50, 50 }, 60, panel),
               juce::Rectangle<int> (95, 77, 60, 20));
    EXPECT_EQ (ValueBubble::placeOver ({ 0, 100, 20, 50 }, 60, panel), juce::Rectangle<int> (0, 77, 60, 20));
    EXPECT_EQ (ValueBubble::placeOver ({ 530, 100, 20, 50 }, 60, panel),
               juce::Rectangle<int> (490, 77, 60, 20));
    EXPECT_EQ (ValueBubble::placeOver ({ 100, 10, 50, 50 }, 60, panel),
               juce::Rectangle<int> (95, 63, 60, 20));
}

// The bubble and the readout name a control as the panel prints it, in words, and the host's
// parameter where its name differs; every panel name ends in the caption printed (after the group's
// heading for the envelopes' A, D, S, R).
TEST_F (EditorFixture, OneNamePerControlThePanels)
{
    for (size_t i = 0; i < std::size (controlTable); ++i)
    {
        const juce::String panelName (findParameterEntry (controlTable[i].id)->panelName);
        EXPECT_TRUE (panelName.toUpperCase().endsWith (printedCaptions[i])) << panelName;
        EXPECT_TRUE (panelName.length() <= 3 || panelName != panelName.toUpperCase())
            << "in words, not capitals (but for BW and CPU): " << panelName;
    }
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
        { "rate", "Rate 100 ms" },
        { "maxBlorbs", "CPU 32 bubbles" },
        { "radius", "Size \xc2\xb7 Radius 5.0 mm" },
        { "secondaryEvent", "Sync \xc2\xb7 Secondary on" },
        { "masterVol", "Amp \xc2\xb7 Volume 0.50" },
        { "ampScale", "Gain \xc2\xb7 Amp Scale 200.0" },
        { "modAttack", "Mod A \xc2\xb7 Mod Attack 10 ms" },
    };

    for (const auto& [id, text] : defaults)
    {
        auto& control = *editor->getControlFor (id);
        bubble.mouseEnter (pointerOn (control, control.getLocalBounds().getCentre().toFloat(), false));
        EXPECT_EQ (bubble.getText(), juce::String (juce::CharPointer_UTF8 (text)));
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
    EXPECT_EQ (bubble.getText(), "Rate 500 ms");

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
    ASSERT_EQ (bubble.getText(), "Rate 100 ms");

    parameter.setValueNotifyingHost (parameter.convertTo0to1 (0.5f));

    // Its ticks, as the message loop would deliver them (none runs here).
    EXPECT_TRUE (bubble.isTimerRunning()) << "ticking while it shows";
    bubble.timerCallback();
    EXPECT_EQ (bubble.getText(), "Rate 500 ms");

    bubble.mouseExit (pointerOn (control, { -5.0f, -5.0f }, false));
    EXPECT_FALSE (bubble.isTimerRunning()) << "no ticks once it has gone";
}

// Opened on a state, before anything is touched: the panel at the state's scale, each value box
// showing the state's value in its unit, every knob at it, and no bubble yet; at 100, 150 and 200 %,
// on the defaults and on each factory preset.
TEST (EditorOpening, EveryTextReadsTheStateBeforeAnythingIsTouched)
{
    for (const auto scale : scales)
    {
        for (int preset = -1; preset < (int) FactoryBank::presets().size(); ++preset)
        {
            BlorbsAudioProcessor processor;

            if (preset >= 0)
                FactoryBank::presets()[(size_t) preset].applyTo (processor.parameters);

            processor.parameters.state.setProperty (BlorbsAudioProcessorEditor::scaleProperty, scale,
                                                    nullptr);
            std::unique_ptr<BlorbsAudioProcessorEditor> editor (
                dynamic_cast<BlorbsAudioProcessorEditor*> (processor.createEditor()));
            SCOPED_TRACE (
                juce::String (preset >= 0 ? FactoryBank::presets()[(size_t) preset].name : "defaults")
                + " at " + juce::String (scale));
            EXPECT_EQ (editor->getPanelScale(), scale);
            EXPECT_EQ (editor->getWidth(), juce::roundToInt (550 * scale));
            EXPECT_FALSE (editor->getValueBubble().isVisible());
            EXPECT_TRUE (editor->getValueBubble().getText().isEmpty());

            for (const auto& row : controlTable)
            {
                const auto& entry = *findParameterEntry (row.id);
                const auto value = processor.parameters.getRawParameterValue (row.id)->load();

                if (auto* s = dynamic_cast<juce::Slider*> (editor->getControlFor (row.id)))
                {
                    EXPECT_FLOAT_EQ ((float) s->getValue(), value) << row.id;

                    if (auto* box = valueBoxOf (*s))
                        EXPECT_EQ (box->getText(), juce::String (ValueText::format (entry, value))) << row.id;
                }
                else
                {
                    EXPECT_EQ (dynamic_cast<juce::Button&> (*editor->getControlFor (row.id)).getToggleState(),
                               value > 0.5f);
                }
            }
        }
    }
}
