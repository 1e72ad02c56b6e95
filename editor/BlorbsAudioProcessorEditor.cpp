#include "BlorbsAudioProcessorEditor.h"

#include "Palette.h"

#include "parameters/ParameterIDs.h"
#include "processor/BlorbsAudioProcessor.h"

namespace
{
constexpr int editorWidth = 550;
constexpr int editorHeight = 420;
constexpr int knobSize = 50;
constexpr int toggleSize = 20;

// One line of text in its box, cut with an ellipsis when it is too wide.
void drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box,
                  juce::Justification justification)
{
#if JUCE_MAJOR_VERSION >= 8
    // JUCE 8 shapes text unhinted and a little wider than JUCE 7 did, which cut "BRIGHT" in its 30 px:
    // its glyphs may narrow by up to a tenth before an ellipsis.
    juce::GlyphArrangement glyphs;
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
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    JUCE_BEGIN_IGNORE_WARNINGS_MSVC (4996)
    return juce::Font ("Arial", height, styleFlags);
    JUCE_END_IGNORE_WARNINGS_MSVC
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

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

const juce::String captionLineText =
    "Blorbs Stochastic Water Bubble Sound Generator by kelvane (built with JUCE by vivozuzarodo)";
} // namespace

using Editor = BlorbsAudioProcessorEditor;

// Member order; the toggle sits between masterVol and volAttack, in column 5 of the mod row.
const std::array<Editor::SliderControl, 25> Editor::sliderControls { {
    { &Editor::radiusSlider, &Editor::radiusAttachment, ParameterIDs::radius, Kind::vertical, Row::top, 0,
      "SIZE", false },
    { &Editor::radiusBWSlider, &Editor::radiusBWAttachment, ParameterIDs::radiusBW, Kind::vertical, Row::top,
      1, "BW", false },
    { &Editor::depthSlider, &Editor::depthAttachment, ParameterIDs::depth, Kind::vertical, Row::top, 2,
      "DEPTH", false },
    { &Editor::depthBWSlider, &Editor::depthBWAttachment, ParameterIDs::depthBW, Kind::vertical, Row::top, 3,
      "BW", false },
    { &Editor::pitchRiseSlider, &Editor::pitchRiseAttachment, ParameterIDs::pitchRise, Kind::vertical,
      Row::top, 4, "PITCH", false },
    { &Editor::rateSlider, &Editor::rateAttachment, ParameterIDs::rate, Kind::vertical, Row::top, 5, "RATE",
      false },
    { &Editor::rateBWSlider, &Editor::rateBWAttachment, ParameterIDs::rateBW, Kind::vertical, Row::top, 6,
      "BW", false },
    { &Editor::brightnessSlider, &Editor::brightnessAttachment, ParameterIDs::brightness, Kind::vertical,
      Row::top, 7, "BRIGHT", false },
    { &Editor::widthSlider, &Editor::widthAttachment, ParameterIDs::width, Kind::vertical, Row::top, 8,
      "WIDE", false },
    { &Editor::fieldSlider, &Editor::fieldAttachment, ParameterIDs::field, Kind::vertical, Row::top, 9,
      "FIELD", false },
    { &Editor::modAmountSlider, &Editor::modAmountAttachment, ParameterIDs::modAmount, Kind::knob, Row::mod,
      0, "MOD", false },
    { &Editor::modAttackSlider, &Editor::modAttackAttachment, ParameterIDs::modAttack, Kind::knob, Row::mod,
      1, "A", false },
    { &Editor::modDecaySlider, &Editor::modDecayAttachment, ParameterIDs::modDecay, Kind::knob, Row::mod, 2,
      "D", false },
    { &Editor::modSustainSlider, &Editor::modSustainAttachment, ParameterIDs::modSustain, Kind::knob,
      Row::mod, 3, "S", false },
    { &Editor::modReleaseSlider, &Editor::modReleaseAttachment, ParameterIDs::modRelease, Kind::knob,
      Row::mod, 4, "R", false },
    { &Editor::maxBlorbsSlider, &Editor::maxBlorbsAttachment, ParameterIDs::maxBlorbs, Kind::knob, Row::mod,
      6, "CPU", false },
    { &Editor::masterVolSlider, &Editor::masterVolAttachment, ParameterIDs::masterVol, Kind::knob, Row::mod,
      7, "AMP", false },
    { &Editor::volAttackSlider, &Editor::volAttackAttachment, ParameterIDs::volAttack, Kind::knob, Row::vol,
      0, "A", false },
    { &Editor::volDecaySlider, &Editor::volDecayAttachment, ParameterIDs::volDecay, Kind::knob, Row::vol, 1,
      "D", false },
    { &Editor::volSustainSlider, &Editor::volSustainAttachment, ParameterIDs::volSustain, Kind::knob,
      Row::vol, 2, "S", false },
    { &Editor::volReleaseSlider, &Editor::volReleaseAttachment, ParameterIDs::volRelease, Kind::knob,
      Row::vol, 3, "R", false },
    { &Editor::secondaryProbSlider, &Editor::secondaryProbAttachment, ParameterIDs::secondaryProb, Kind::knob,
      Row::vol, 4, "PROB", true },
    { &Editor::secondaryDelaySlider, &Editor::secondaryDelayAttachment, ParameterIDs::secondaryDelay,
      Kind::knob, Row::vol, 5, "DELAY", true },
    { &Editor::ampScaleSlider, &Editor::ampScaleAttachment, ParameterIDs::ampScale, Kind::knob, Row::vol, 7,
      "GAIN", true },
    { &Editor::phaseOffsetSlider, &Editor::phaseOffsetAttachment, ParameterIDs::phaseOffset, Kind::knob,
      Row::vol, 6, "PHASE", true },
} };

BlorbsAudioProcessorEditor::BlorbsAudioProcessorEditor (BlorbsAudioProcessor& p)
    : AudioProcessorEditor (p)
    , blorbsProcessor (p)
{
    for (const auto& control : sliderControls)
    {
        auto& slider = this->*control.slider;

        if (control.kind == Kind::vertical)
        {
            slider.setSliderStyle (juce::Slider::LinearVertical);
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
            slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            slider.setColour (juce::Slider::rotarySliderFillColourId, Palette::accent);
            slider.setColour (juce::Slider::thumbColourId, juce::Colours::white);
        }

        addAndMakeVisible (slider);
        this->*control.attachment =
            std::make_unique<SliderAttachment> (p.parameters, control.parameterID, slider);
        valueBubble.follow (slider, *p.parameters.getParameter (control.parameterID));
    }

    secondaryEventButton.setButtonText ({});
    secondaryEventButton.setColour (juce::ToggleButton::tickColourId, Palette::accent);
    addAndMakeVisible (secondaryEventButton);
    secondaryEventAttachment =
        std::make_unique<ButtonAttachment> (p.parameters, ParameterIDs::secondaryEvent, secondaryEventButton);
    valueBubble.follow (secondaryEventButton, *p.parameters.getParameter (ParameterIDs::secondaryEvent));

    setSize (editorWidth, editorHeight);
}

BlorbsAudioProcessorEditor::~BlorbsAudioProcessorEditor() = default;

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
    auto area = getLocalBounds().reduced (20);
    area.removeFromTop (20); // the top-row captions
    const auto topRow = area.removeFromTop (155);
    area.removeFromTop (-5);
    const auto modRow = area.removeFromTop (100);
    area.removeFromTop (10);
    const auto volRowY = area.getY();

    // Eight equal columns over the inner width; the vertical sliders keep fixed x positions.
    const auto colW = ((float) getWidth() - 40.0f) * 0.125f;
    const auto half = colW * 0.5f;
    const auto columnX = [colW, half] (int column, int itemWidth)
    { return (int) ((((float) column * colW + 20.0f) + half) - (float) itemWidth * 0.5f); };

    for (const auto& control : sliderControls)
    {
        auto& slider = this->*control.slider;

        switch (control.row)
        {
            case Row::top:
                slider.setBounds (18 + 51 * control.column, topRow.getY(), 30, 120);
                break;
            case Row::mod:
                slider.setBounds (columnX (control.column, knobSize), modRow.getY(), knobSize, knobSize);
                break;
            case Row::vol:
                slider.setBounds (columnX (control.column, knobSize), volRowY, knobSize, knobSize);
                break;
        }
    }

    secondaryEventButton.setBounds (columnX (5, toggleSize), modRow.getY() + 15, toggleSize, toggleSize);
}

void BlorbsAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();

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

    const auto captionFont = arial (9.0f, juce::Font::plain);
    const auto smallCaptionFont = arial (8.0f, juce::Font::plain);
    const auto headingFont = arial (9.0f, juce::Font::bold);
    const auto captionLineFont = arial (10.0f, juce::Font::plain);

    const auto text = [&g] (const juce::String& s, juce::Rectangle<int> box, juce::Justification j)
    { drawCaption (g, s, box.toFloat(), j); };

    g.setColour (Palette::caption);

    for (const auto& control : sliderControls)
    {
        const auto& b = (this->*control.slider).getBounds();
        g.setFont (control.smallCaption ? smallCaptionFont : captionFont);

        if (control.row == Row::top)
            text (control.caption, { b.getX(), b.getY() - 15, b.getWidth(), 12 },
                  juce::Justification::centred);
        else
            text (control.caption, { b.getX(), b.getY() + 65, knobSize, 12 }, juce::Justification::centred);

        if (control.parameterID == ParameterIDs::masterVol)
        {
            const auto t = secondaryEventButton.getBounds();
            text ("SYNC", { t.getX() - 35, t.getY() + 2, 30, 12 }, juce::Justification::right);
        }
    }

    g.setFont (headingFont);
    const auto heading =
        [&text] (const juce::String& s, juce::Rectangle<int> first, juce::Rectangle<int> last)
    {
        text (s, { first.getX() - 10, first.getY() - 20, last.getRight() - first.getX() + 20, 12 },
              juce::Justification::centred);
    };
    heading ("MOD ADSR", modAttackSlider.getBounds(), modReleaseSlider.getBounds());
    heading ("VOL ADSR", volAttackSlider.getBounds(), volReleaseSlider.getBounds());

    g.setFont (captionLineFont);
    g.setColour (Palette::captionLine);
    text (captionLineText, { 20, getHeight() - 20, getWidth() - 40, 12 }, juce::Justification::centred);
}
