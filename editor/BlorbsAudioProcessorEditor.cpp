/*
 * Builds, lays out and paints the plug-in's panel from one table, sliderControls, whose rows tie a
 * slider to its attachment, parameter, style, place and caption. The constructor walks the table
 * to style and attach the sliders, resized places them, and getCaptionBox and paint put the
 * captions around the bounds resized has set. Layout and painting work in unscaled panel units:
 * resized derives one scale from the window's size, hands it to the child components as a
 * transform and keeps it in the processor's state tree, where the next editor's constructor finds
 * it.
 */
#include "BlorbsAudioProcessorEditor.h"

#include "Palette.h"

#include "parameters/ParameterIDs.h"
#include "parameters/ParameterTable.h"
#include "parameters/ValueText.h"
#include "processor/BlorbsAudioProcessor.h"

namespace
{
// Sizes are in panel units, before scaling. A knob's caption takes its width from knobSize too.
constexpr int knobSize = 50;
constexpr int verticalWidth = 48; // the value box's own width, the track at the slider's centre
constexpr int toggleSize = 20;

// One line of text in its box, cut with an ellipsis when it is too wide.
void drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box,
                  juce::Justification justification)
{
#if JUCE_MAJOR_VERSION >= 8
    // JUCE 8 shapes text unhinted and a little wider than JUCE 7 did, which cut "BRIGHT" in its 30 px:
    // its glyphs may narrow by up to a tenth before an ellipsis.
    juce::GlyphArrangement glyphs;
    // One line, drawn in the context's current font and colour, so callers set both first. At a
    // least width of 0.9, text of up to about 33 units is squeezed into a 30-unit box and longer
    // text gets the ellipsis.
    glyphs.addFittedText (g.getCurrentFont(), text, box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                          justification, 1, 0.9f);
    glyphs.draw (g);
#else
    g.drawText (text, box, justification, true);
#endif
}

// The legacy-metrics constructor keeps the captions' look; JUCE 8 deprecates it.
juce::Font arial (float height, int styleFlags)
{
    // The warnings are silenced around this one return, so other uses of deprecated calls are
    // still reported.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    JUCE_BEGIN_IGNORE_WARNINGS_MSVC (4996)
    return juce::Font ("Arial", height, styleFlags);
    JUCE_END_IGNORE_WARNINGS_MSVC
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

// A square of side size with its top left corner at x, y. The circle paint fills is 0.8 of that
// side across and sits in the square's lower left: a size of 200 at 0, 0 gives a circle 160 across
// whose box starts at 0, 40.
struct Bubble
{
    float x, y, size;
};

// Decoration only: nine bubbles at fixed places, drawn in this order.
constexpr Bubble bubbles[] = { { 450.0f, 80.0f, 60.0f },  { 520.0f, 140.0f, 45.0f },
                               { 480.0f, 200.0f, 50.0f }, { 180.0f, 200.0f, 150.0f },
                               { 80.0f, 170.0f, 200.0f }, { 0.0f, 0.0f, 200.0f },
                               { 270.0f, -50.0f, 70.0f }, { 320.0f, 150.0f, 110.0f },
                               { 320.0f, 250.0f, 270.0f } };

// Every caption, heading and the bottom line: legible at 100 %, and in its box at every scale.
constexpr float captionHeight = 11.0f;

const juce::String captionLineText =
    "Blorbs Stochastic Water Bubble Sound Generator by kelvane (built with JUCE by vivozuzarodo)";
} // namespace

using Editor = BlorbsAudioProcessorEditor;

// The state tree's key for the panel's scale. The property is absent at 100 %, so a missing value
// reads as 1.
const juce::Identifier Editor::scaleProperty { "editorScale" };

// Member order; the toggle sits between masterVol and volAttack, in column 5 of the mod row.
const std::array<Editor::SliderControl, 25> Editor::sliderControls { {
    { &Editor::radiusSlider, &Editor::radiusAttachment, ParameterIDs::radius, Kind::vertical, Row::top, 0,
      "SIZE" },
    { &Editor::radiusBWSlider, &Editor::radiusBWAttachment, ParameterIDs::radiusBW, Kind::vertical, Row::top,
      1, "BW" },
    { &Editor::depthSlider, &Editor::depthAttachment, ParameterIDs::depth, Kind::vertical, Row::top, 2,
      "DEPTH" },
    { &Editor::depthBWSlider, &Editor::depthBWAttachment, ParameterIDs::depthBW, Kind::vertical, Row::top, 3,
      "BW" },
    { &Editor::pitchRiseSlider, &Editor::pitchRiseAttachment, ParameterIDs::pitchRise, Kind::vertical,
      Row::top, 4, "PITCH" },
    { &Editor::rateSlider, &Editor::rateAttachment, ParameterIDs::rate, Kind::vertical, Row::top, 5, "RATE" },
    { &Editor::rateBWSlider, &Editor::rateBWAttachment, ParameterIDs::rateBW, Kind::vertical, Row::top, 6,
      "BW" },
    { &Editor::brightnessSlider, &Editor::brightnessAttachment, ParameterIDs::brightness, Kind::vertical,
      Row::top, 7, "BRIGHT" },
    { &Editor::widthSlider, &Editor::widthAttachment, ParameterIDs::width, Kind::vertical, Row::top, 8,
      "WIDE" },
    { &Editor::fieldSlider, &Editor::fieldAttachment, ParameterIDs::field, Kind::vertical, Row::top, 9,
      "FIELD" },
    { &Editor::modAmountSlider, &Editor::modAmountAttachment, ParameterIDs::modAmount, Kind::knob, Row::mod,
      0, "MOD" },
    { &Editor::modAttackSlider, &Editor::modAttackAttachment, ParameterIDs::modAttack, Kind::knob, Row::mod,
      1, "A" },
    { &Editor::modDecaySlider, &Editor::modDecayAttachment, ParameterIDs::modDecay, Kind::knob, Row::mod, 2,
      "D" },
    { &Editor::modSustainSlider, &Editor::modSustainAttachment, ParameterIDs::modSustain, Kind::knob,
      Row::mod, 3, "S" },
    { &Editor::modReleaseSlider, &Editor::modReleaseAttachment, ParameterIDs::modRelease, Kind::knob,
      Row::mod, 4, "R" },
    { &Editor::maxBlorbsSlider, &Editor::maxBlorbsAttachment, ParameterIDs::maxBlorbs, Kind::knob, Row::mod,
      6, "CPU" },
    { &Editor::masterVolSlider, &Editor::masterVolAttachment, ParameterIDs::masterVol, Kind::knob, Row::mod,
      7, "AMP" },
    { &Editor::volAttackSlider, &Editor::volAttackAttachment, ParameterIDs::volAttack, Kind::knob, Row::vol,
      0, "A" },
    { &Editor::volDecaySlider, &Editor::volDecayAttachment, ParameterIDs::volDecay, Kind::knob, Row::vol, 1,
      "D" },
    { &Editor::volSustainSlider, &Editor::volSustainAttachment, ParameterIDs::volSustain, Kind::knob,
      Row::vol, 2, "S" },
    { &Editor::volReleaseSlider, &Editor::volReleaseAttachment, ParameterIDs::volRelease, Kind::knob,
      Row::vol, 3, "R" },
    { &Editor::secondaryProbSlider, &Editor::secondaryProbAttachment, ParameterIDs::secondaryProb, Kind::knob,
      Row::vol, 4, "PROB" },
    { &Editor::secondaryDelaySlider, &Editor::secondaryDelayAttachment, ParameterIDs::secondaryDelay,
      Kind::knob, Row::vol, 5, "DELAY" },
    { &Editor::ampScaleSlider, &Editor::ampScaleAttachment, ParameterIDs::ampScale, Kind::knob, Row::vol, 7,
      "GAIN" },
    { &Editor::phaseOffsetSlider, &Editor::phaseOffsetAttachment, ParameterIDs::phaseOffset, Kind::knob,
      Row::vol, 6, "PHASE" },
} };

BlorbsAudioProcessorEditor::BlorbsAudioProcessorEditor (BlorbsAudioProcessor& p)
    : AudioProcessorEditor (p)
    , blorbsProcessor (p)
{
    // Read before anything sizes the panel: each size writes its scale back.
    const auto storedScale = (float) p.parameters.state.getProperty (scaleProperty, 1.0f);

    // The table is shared by all editors and holds pointers to members, so each row is resolved
    // against this editor to reach its own slider and attachment.
    for (const auto& control : sliderControls)
    {
        auto& slider = this->*control.slider;

        if (control.kind == Kind::vertical)
        {
            // The look is a member of this editor, and the destructor must take it off the sliders
            // again.
            slider.setLookAndFeel (&valueBoxLook);
            slider.setSliderStyle (juce::Slider::LinearVertical);
            // The box is as wide as verticalWidth, the width resized gives the whole slider; the
            // two must change together.
            slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 48, 16);
            slider.setColour (juce::Slider::trackColourId, Palette::track);
            slider.setColour (juce::Slider::thumbColourId, juce::Colours::white);
            slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
            slider.setColour (juce::Slider::textBoxBackgroundColourId, Palette::textBoxBackground);
            slider.setColour (juce::Slider::textBoxOutlineColourId, Palette::textBoxOutline);
        }
        else
        {
            slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            // A knob has no text box, so the vertical sliders alone offer a value to type over.
            slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            slider.setColour (juce::Slider::rotarySliderFillColourId, Palette::accent);
            slider.setColour (juce::Slider::thumbColourId, juce::Colours::white);
        }

        addAndMakeVisible (slider);
        // The attachment gives the slider its range and current value from the parameter, and
        // sends later moves back to it.
        this->*control.attachment =
            std::make_unique<SliderAttachment> (p.parameters, control.parameterID, slider);
        valueBubble.follow (slider, *p.parameters.getParameter (control.parameterID));

        // The box shows the value in its unit and reads one typed so; text it cannot read keeps the
        // value it had.
        const auto& entry = *findParameterEntry (control.parameterID);
        // Set after the attachment is made, because JUCE's slider attachment installs text
        // functions of its own, which would replace these. Both lambdas hold the entry by
        // reference, so it has to outlive the slider, and every parameter in the table needs an
        // entry to be found.
        slider.textFromValueFunction = [&entry] (double value)
        { return juce::String (ValueText::format (entry, (float) value)); };
        slider.valueFromTextFunction = [&entry, &slider] (const juce::String& typed)
        {
            const auto value = ValueText::parse (entry, typed.toStdString());
            return value ? (double) *value : slider.getValue();
        };
        // The box was already filled through the attachment's own text function; this writes it
        // again in the new format.
        slider.updateText();
    }

    // The toggle shows no text of its own: paint writes its caption, SYNC, to its left.
    secondaryEventButton.setButtonText ({});
    secondaryEventButton.setColour (juce::ToggleButton::tickColourId, Palette::accent);
    addAndMakeVisible (secondaryEventButton);
    secondaryEventAttachment =
        std::make_unique<ButtonAttachment> (p.parameters, ParameterIDs::secondaryEvent, secondaryEventButton);
    valueBubble.follow (secondaryEventButton, *p.parameters.getParameter (ParameterIDs::secondaryEvent));
    // Added last, so it lies in front of the controls, and added without being made visible.
    addChildComponent (valueBubble);

    // From here on the panel can be given a size, and a new size runs resized, which touches every
    // slider, the toggle and the bubble. They are therefore set up above.
    setResizable (true, true);
    setResizeLimits (panelWidth, panelHeight, juce::roundToInt (panelWidth * largestScale),
                     juce::roundToInt (panelHeight * largestScale));
    // Keeps a corner drag to the panel's shape, so that the width and height ratios compared in
    // resized agree.
    getConstrainer()->setFixedAspectRatio ((double) panelWidth / (double) panelHeight);

    // The stored number comes from saved state and may be anything. A NaN would pass through the
    // clamp in setPanelScale, since its comparisons are all false, and reach the rounding to
    // pixels; it opens at 100 % instead, as an infinity does.
    setPanelScale (std::isfinite (storedScale) ? storedScale : 1.0f);
}

// Sets the window's size and leaves the scale member to resized, which works it out again from
// whole pixels, so it can differ slightly from the value asked for. If the size does not change,
// JUCE does not call resized.
void BlorbsAudioProcessorEditor::setPanelScale (float newScale)
{
    const auto s = juce::jlimit (smallestScale, largestScale, newScale);
    setSize (juce::roundToInt ((float) panelWidth * s), juce::roundToInt ((float) panelHeight * s));
}

// The window's area in panel units, with its origin at 0, 0. It depends on the scale resized has
// just set: a window twice panelWidth wide but of plain height has scale 1, so the panel is two
// panelWidths wide.
juce::Rectangle<int> BlorbsAudioProcessorEditor::panelBounds() const noexcept
{
    return { juce::roundToInt ((float) getWidth() / scale), juce::roundToInt ((float) getHeight() / scale) };
}

// Works from the control's present bounds, so its answer means something once resized has run. An
// ID with no control gives an empty rectangle.
juce::Rectangle<int> BlorbsAudioProcessorEditor::getCaptionBox (const juce::String& parameterID)
{
    if (parameterID == ParameterIDs::secondaryEvent)
    {
        // Flush right, 5 px left of the toggle, with room for the word at the caption's size.
        const auto t = secondaryEventButton.getBounds();
        return { t.getX() - 45, t.getY() + 2, 40, 12 };
    }

    for (const auto& control : sliderControls)
    {
        if (parameterID != control.parameterID)
            continue;

        // JUCE's getBounds leaves the component's transform out, so the box is in panel units at
        // any scale.
        const auto b = (this->*control.slider).getBounds();
        // A top-row caption is 12 high and ends 3 above its slider. A knob's starts 65 below the
        // knob's top, which is 15 below its lower edge.
        return control.row == Row::top ? juce::Rectangle<int> { b.getX(), b.getY() - 15, b.getWidth(), 12 }
                                       : juce::Rectangle<int> { b.getX(), b.getY() + 65, knobSize, 12 };
    }

    return {};
}

BlorbsAudioProcessorEditor::~BlorbsAudioProcessorEditor()
{
    // JUCE requires that no component still uses a look when that look is destroyed, and
    // valueBoxLook goes with this editor. For the knobs, which were given none, the call changes
    // nothing.
    for (const auto& control : sliderControls)
        (this->*control.slider).setLookAndFeel (nullptr);
}

// The control stays the editor's own; the result is null for an ID the panel has no control for.
juce::Component* BlorbsAudioProcessorEditor::getControlFor (const juce::String& parameterID)
{
    if (parameterID == ParameterIDs::secondaryEvent)
        return &secondaryEventButton;

    for (const auto& control : sliderControls)
        if (parameterID == control.parameterID)
            return &(this->*control.slider);

    return nullptr;
}

void BlorbsAudioProcessorEditor::resized()
{
    // The scale the size gives, the aspect kept; a size of another aspect (set by code, not by the
    // corner) widens or heightens the panel at that scale.
    scale = juce::jlimit (
        smallestScale, largestScale,
        std::min ((float) getWidth() / (float) panelWidth, (float) getHeight() / (float) panelHeight));

    // Painted whole again once the window system has the new size: JUCE 8's X11 window, grown while
    // the machine is busy, can clip the repaint of a resize to its old size and leave the rest unpainted.
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<juce::Component> (this)]
        {
            // The call runs later from the message queue, when the editor may already be deleted;
            // the safe pointer is then null.
            if (safe != nullptr)
                safe->repaint();
        });

    // Within a thousandth of full size the property is removed, so a state at 100 % carries no
    // scale. Passing no undo manager keeps resizing out of the undo history.
    if (std::abs (scale - 1.0f) < 0.001f)
        blorbsProcessor.parameters.state.removeProperty (scaleProperty, nullptr);
    else
        blorbsProcessor.parameters.state.setProperty (scaleProperty, scale, nullptr);

    // In a panel tall enough for them, the rows start at y 40, 190 and 300: 20 of margin and 20 of
    // captions, then 155 less 5, then 100 and 10.
    auto area = panelBounds().reduced (20);
    area.removeFromTop (20); // the top-row captions
    const auto topRow = area.removeFromTop (155);
    // A negative amount moves the top edge back up, so the mod row starts 5 above the end of the
    // top row's strip, at 190 and not 195.
    area.removeFromTop (-5);
    const auto modRow = area.removeFromTop (100);
    area.removeFromTop (10);
    const auto volRowY = area.getY();

    // Eight equal columns over the inner width; the vertical sliders keep fixed x positions.
    const auto colW = ((float) panelBounds().getWidth() - 40.0f) * 0.125f;
    // Half a column, used to centre an item in its column. Were the panel 440 wide, a column would
    // be 55, the first centre 47.5, and a 50-unit knob there would start at 22 after the cast
    // drops the fraction.
    const auto half = colW * 0.5f;
    const auto columnX = [colW, half] (int column, int itemWidth)
    { return (int) ((((float) column * colW + 20.0f) + half) - (float) itemWidth * 0.5f); };

    // Bounds are set in panel units and the transform scales position and size together from the
    // panel's corner: at scale 1.5 a control at x 100 appears at 150.
    const auto transform = juce::AffineTransform::scale (scale);

    for (const auto& control : sliderControls)
    {
        auto& slider = this->*control.slider;
        slider.setTransform (transform);

        switch (control.row)
        {
            // Column 0 starts at x 9 (18 + 15 - 24) and column 9 at 468. Steps of 51 leave 3
            // between sliders 48 wide.
            case Row::top:
                // As wide as its value box, the track where a 30 px slider would have it.
                slider.setBounds (18 + 51 * control.column + 15 - verticalWidth / 2, topRow.getY(),
                                  verticalWidth, 120);
                break;
            case Row::mod:
                slider.setBounds (columnX (control.column, knobSize), modRow.getY(), knobSize, knobSize);
                break;
            case Row::vol:
                slider.setBounds (columnX (control.column, knobSize), volRowY, knobSize, knobSize);
                break;
        }
    }

    secondaryEventButton.setTransform (transform);
    // Column 5 of the mod row has no entry in the table and belongs to the toggle. The 15 centres
    // its 20 units on the height of the 50-unit knobs beside it.
    secondaryEventButton.setBounds (columnX (5, toggleSize), modRow.getY() + 15, toggleSize, toggleSize);

    // The bubble keeps clear of the control in the hand and of its caption.
    valueBubble.setTransform (transform);
    valueBubble.setPanelBounds (panelBounds());

    for (const auto& control : sliderControls)
    {
        auto& slider = this->*control.slider;
        // The union also takes in the gap between control and caption: a mod knob at y 190 with
        // its caption at 255 reserves 190 to 267.
        valueBubble.keepClearOf (slider, slider.getBounds().getUnion (getCaptionBox (control.parameterID)));
    }

    valueBubble.keepClearOf (secondaryEventButton, secondaryEventButton.getBounds().getUnion (
                                                       getCaptionBox (ParameterIDs::secondaryEvent)));
}

// Paints from back to front: background, frame, bubbles, then text. The scale added here applies
// to this drawing alone, as the child components carry their own transforms.
void BlorbsAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Everything below is in the panel's own coordinates, drawn through its scale.
    g.addTransform (juce::AffineTransform::scale (scale));
    const auto bounds = panelBounds();

    // The panel colour shows outside the frame's rounded corners and again inside it; filling the
    // inner rectangle, 8 smaller on each side, leaves the frame as a border 8 wide.
    g.fillAll (Palette::panel);
    g.setColour (Palette::frame);
    g.fillRoundedRectangle (bounds.toFloat(), 12.0f);
    g.setColour (Palette::panel);
    g.fillRoundedRectangle (bounds.reduced (8).toFloat(), 8.0f);

    for (const auto& b : bubbles)
    {
        juce::Path path;
        path.addEllipse (b.x, b.y + 0.2f * b.size, 0.8f * b.size, 0.8f * b.size);
        g.setColour (Palette::bubble);
        g.fillPath (path);
    }

    const auto captionFont = getCaptionFont (false);
    const auto headingFont = getCaptionFont (true);
    const auto& captionLineFont = captionFont;

    // Draws in whatever font and colour the context has at the time, so each group of text below
    // sets what it needs before calling it.
    const auto text = [&g] (const juce::String& s, juce::Rectangle<int> box, juce::Justification j)
    { drawCaption (g, s, box.toFloat(), j); };

    g.setColour (Palette::caption);
    g.setFont (captionFont);

    for (const auto& control : sliderControls)
    {
        text (control.caption, getCaptionBox (control.parameterID), juce::Justification::centred);

        // The toggle has no row in the table, so its caption is drawn by hand along with
        // masterVol's, set right to end next to the toggle.
        if (control.parameterID == ParameterIDs::masterVol)
            text ("SYNC", getCaptionBox (ParameterIDs::secondaryEvent), juce::Justification::right);
    }

    g.setFont (headingFont);

    // The headings change the font but keep the caption colour set above.
    for (const auto& [heading, box] : getHeadingBoxes())
        text (heading, box, juce::Justification::centred);

    g.setFont (captionLineFont);
    g.setColour (Palette::captionLine);
    text (captionLineText, getCaptionLineBox(), juce::Justification::centred);
}

juce::Font BlorbsAudioProcessorEditor::getCaptionFont (bool heading)
{
    return arial (captionHeight, heading ? juce::Font::bold : juce::Font::plain);
}

// The reference stays valid after the editor is gone, since the string belongs to the program and
// not to a member.
const juce::String& BlorbsAudioProcessorEditor::getCaptionLineText() { return captionLineText; }

// Starts 20 above the bottom edge and is 12 high, so it ends 8 above it, where the frame's border
// begins.
juce::Rectangle<int> BlorbsAudioProcessorEditor::getCaptionLineBox() const
{
    return { 20, panelBounds().getHeight() - 20, panelBounds().getWidth() - 40, 12 };
}

// Placed from the attack and release knobs' bounds, so it too needs resized to have run.
std::vector<std::pair<juce::String, juce::Rectangle<int>>> BlorbsAudioProcessorEditor::getHeadingBoxes() const
{
    const auto over = [] (juce::Rectangle<int> first, juce::Rectangle<int> last)
    {
        // Reaches 10 past the knobs on both sides: with the first at x 100 and the last ending at
        // 350, it starts at 90 and is 270 wide. For the mod row at y 190 it covers 170 to 182,
        // between the sliders' end at 160 and the knobs.
        return juce::Rectangle<int> { first.getX() - 10, first.getY() - 20,
                                      last.getRight() - first.getX() + 20, 12 };
    };
    return { { "MOD ADSR", over (modAttackSlider.getBounds(), modReleaseSlider.getBounds()) },
             { "VOL ADSR", over (volAttackSlider.getBounds(), volReleaseSlider.getBounds()) } };
}
