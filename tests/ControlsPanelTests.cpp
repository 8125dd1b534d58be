// The controls panel under the user's hand: the dials report only what the mouse on them does,
// with their value texts, while automation of a dial the mouse is not on stays silent.
#include "EditorTestSupport.h"
#include "EngineTestSupport.h"

using namespace TestSupport;
using Access = EditorTestAccess;

namespace
{
// The exact help line expected after the depth dial's value text.
const juce::String kDepthHelp = "How far the volume drops on each duck. 100% ducks to silence.";

// An editor in a window of its own, with a mouse to drive it.
struct PanelOnDesktop : EditorFixture
{
    // Created in SetUp over the opened editor and reset before the editor closes, so it never
    // drives a destroyed window.
    std::unique_ptr<DesktopMouse> mouse;

    void SetUp() override
    {
        // The desktop mouse needs a display, so without one the fixture fails here with a hint.
        ASSERT_TRUE (DesktopMouse::displayAvailable()) << "needs an X display (scripts/test.sh starts Xvfb)";
        mouse = std::make_unique<DesktopMouse> (openEditor());
    }

    void TearDown() override
    {
        // The mouse is dropped before closeEditor tears the window down.
        mouse.reset();
        closeEditor();
    }

    BrevinAudioProcessorEditor& editor() { return *openedEditor; }
};
} // namespace

TEST_F (EditorFixture, PanelLayoutAt240x380)
{
    auto& editor = openEditor();
    auto& panel = Access::panel (editor);
    // Every expected rectangle below holds for this panel size only.
    panel.setSize (240, 380);

    const std::pair<juce::Component*, juce::Rectangle<int>> expected[] = {
        { &Access::duckButton (editor), { 14, 14, 70, 24 } },
        { &Access::rateBox (editor), { 146, 14, 80, 24 } },
        { &Access::rateLabel (editor), { 96, 14, 44, 24 } },
        { &Access::depthDial (editor), { 28, 70, 78, 78 } },
        { &Access::attackDial (editor), { 134, 70, 78, 78 } },
        { &Access::releaseDial (editor), { 28, 200, 78, 78 } },
        { &Access::shapeDial (editor), { 134, 200, 78, 78 } },
        { &Access::themeButton (editor), { 156, 342, 70, 24 } },
        { &Access::manualButton (editor), { 14, 342, 134, 24 } },
    };
    for (const auto& [component, bounds] : expected)
        EXPECT_EQ (component->getBounds(), bounds) << component->getName();

    // The dial names sit under their dials, as wide as the column.
    juce::StringArray labels;
    // Collects every label except the rate label as "text x y w h" in child order, so the joined
    // string checks both layout and order.
    for (auto* child : panel.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label != &Access::rateLabel (editor))
            labels.add (label->getText() + " " + label->getBounds().toString());
    EXPECT_EQ (labels.joinIntoString (", "),
               "Depth 14 150 106 18, Attack 120 150 106 18, Release 14 280 106 18, Shape 120 280 106 18");
    // The gap from the rate label's right edge to the box: 146 − (96 + 44) = 6 pixels.
    EXPECT_EQ (Access::rateBox (editor).getX() - Access::rateLabel (editor).getRight(), 6);
}

TEST_F (EditorFixture, PanelPaintsTheRoundedPanelInTheActivePalette)
{
    auto& editor = openEditor();
    auto& panel = Access::panel (editor);
    for (const auto* palette : { &Theme::kDark, &Theme::kLight })
    {
        // 1 selects the dark palette and 0 the light one, matching each palette's isDark.
        editor.setTheme (palette->isDark ? 1 : 0);
        const auto image = render (panel);
        // The centre must be the panel colour exactly, while the edge pixels go through near to
        // allow for an antialiased outline.
        EXPECT_EQ (image.getPixelAt (120, 180), palette->panel);
        EXPECT_TRUE (near (image.getPixelAt (0, 190), palette->panelOutline));
        EXPECT_TRUE (near (image.getPixelAt (239, 190), palette->panelOutline));
    }
}

TEST_F (PanelOnDesktop, ValueTextsOfADialUnderTheMouse)
{
    struct Case
    {
        juce::Slider& dial;
        const char* parameterId;
        float value;
        const char* line;
    };
    // The values probe rounding: depth 0.004 shows as 0%, attack keeps one decimal even for 2.0%,
    // and shape keeps two (-1.00).
    const Case cases[] = {
        { Access::depthDial (editor()), "duckdepth", 0.004f, "Depth: 0%" },
        { Access::depthDial (editor()), "duckdepth", 0.8f, "Depth: 80%" },
        { Access::attackDial (editor()), "duckattack", 2.5f, "Attack: 2.5%" },
        { Access::attackDial (editor()), "duckattack", 2.0f, "Attack: 2.0%" },
        { Access::releaseDial (editor()), "duckrelease", 40.0f, "Release: 40.0%" },
        { Access::shapeDial (editor()), "duckshape", 0.5f, "Shape: 0.50" },
        { Access::shapeDial (editor()), "duckshape", -1.0f, "Shape: -1.00" },
    };
    // Each value differs from the one before it: an unchanged value sends nothing.
    for (const auto& c : cases)
    {
        // The mouse rests on the dial before the parameter changes, since only automation of the
        // hovered dial is reported.
        mouse->moveToCentre (c.dial);
        setParam (processor, c.parameterId, c.value);
        // The text is "<value line> - <help>"; the next check compares the part after the first "
        // - " with HelpText::lookup.
        EXPECT_TRUE (stripText().startsWith (juce::String (c.line) + " - ")) << stripText();
        EXPECT_EQ (stripText().fromFirstOccurrenceOf (" - ", false, false), HelpText::lookup (c.parameterId));
    }
}

TEST_F (PanelOnDesktop, DialAutomationIsReportedOnlyWhileTheMouseRestsOnThatDial)
{
    auto& depth = Access::depthDial (editor());
    mouse->moveToCentre (Access::duckView (editor()));
    // With the mouse over the duck view, a depth change reports nothing.
    setParam (processor, "duckdepth", 0.5f);
    EXPECT_EQ (stripText(), "");

    mouse->moveToCentre (Access::attackDial (editor()));
    // Hovering a different dial does not report depth either.
    setParam (processor, "duckdepth", 0.6f);
    EXPECT_EQ (stripText(), "");

    mouse->moveToCentre (depth);
    setParam (processor, "duckdepth", 0.7f);
    EXPECT_EQ (stripText(), "Depth: 70% - " + kDepthHelp);
}

TEST_F (PanelOnDesktop, DraggingADialSetsTheParameterAndReportsIt)
{
    auto& depth = Access::depthDial (editor());
    setParam (processor, "duckdepth", 0.2f);
    mouse->moveToCentre (depth);
    mouse->press();
    // Drags 60 pixels up in ten 6-pixel steps from the centre; the upward drag lifts depth from
    // 0.2 past 0.3.
    for (int step = 1; step <= 10; ++step)
        mouse->moveTo (
            depth, depth.getLocalBounds().getCentre().toFloat().translated (0.0f, -6.0f * static_cast<float> (step)));
    mouse->release();

    const float value = rawParam (processor, "duckdepth");
    EXPECT_GT (value, 0.3f);
    // The report rounds to whole percent: 0.347 shows as "Depth: 35%".
    EXPECT_EQ (stripText(), "Depth: " + juce::String (juce::roundToInt (value * 100.0f)) + "% - " + kDepthHelp);
}

TEST_F (PanelOnDesktop, TheMouseWheelOverADialTurnsItAndReportsIt)
{
    auto& shape = Access::shapeDial (editor());
    mouse->moveToCentre (shape);
    const float before = rawParam (processor, "duckshape");
    // Half a wheel step; the test asks only that the value changes, not by how much.
    mouse->wheel (0.5f);

    EXPECT_NE (rawParam (processor, "duckshape"), before);
    EXPECT_TRUE (stripText().startsWith ("Shape: ")) << stripText();
    // The shape text shows the dial's own value with two decimals.
    EXPECT_EQ (stripText(), "Shape: " + juce::String (shape.getValue(), 2) + " - " + HelpText::lookup ("duckshape"));
}

TEST_F (PanelOnDesktop, ClickingOnOffSwitchesTheEffectAndReportsIt)
{
    auto& button = Access::duckButton (editor());
    // The first click switches the effect off, and the second switches it on again; the button
    // text follows the parameter.
    mouse->click (button);
    EXPECT_EQ (rawParam (processor, "duckon"), 0.0f);
    EXPECT_EQ (button.getButtonText(), "Off");
    EXPECT_EQ (stripText(), "Duck: Off - " + HelpText::lookup ("duckon"));

    mouse->click (button);
    EXPECT_EQ (rawParam (processor, "duckon"), 1.0f);
    EXPECT_EQ (stripText(), "Duck: On - " + HelpText::lookup ("duckon"));
}
