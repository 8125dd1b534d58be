// The pieces the editor is made of, each drawn into an image on its own: the palettes, the help
// text and its embedded file, the message strip, the look-and-feel's widgets and the duck view.
#include "EditorTestSupport.h"
#include "EngineTestSupport.h"
#include "Fonts.h"

#include <BinaryData.h>

using namespace TestSupport;

namespace
{
// Fills of the duck view's plot: 380 x 380 gives a plot from 12 to 368 on both axes.
constexpr float kPlot = 12.0f;
// The duck view is sized 380 x 380 and the plot is inset 12 on every side, so it spans 380 - 2 *
// 12 = 356 pixels.
constexpr float kPlotSize = 356.0f;

// Maps a cycle phase in 0..1 to a pixel column. For example, phase 0.6 gives 12 + 0.6 * 356 =
// 225.6, which callers truncate to column 225.
float xOfPhase (float t)
{
    return kPlot + t * kPlotSize;
}
// The y axis is inverted: gain 1 sits on row 12 at the top and gain 0 on row 368 at the bottom.
// For example, gain 0.25 gives 12 + 0.75 * 356 = 279.
float yOfGain (float g)
{
    return kPlot + (1.0f - g) * kPlotSize;
}

// Mean row of the pixels in one column that are closer to `colour` than to `background`.
std::optional<float> lineRowInColumn (const juce::Image& image, int x, juce::Colour colour, juce::Colour background)
{
    // Sums the absolute red, green and blue differences and ignores alpha, so translucent
    // antialiased edges are judged only by their hue.
    const auto distance = [] (juce::Colour a, juce::Colour b) {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
               + std::abs (a.getBlue() - b.getBlue());
    };
    float sum = 0.0f;
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto pixel = image.getPixelAt (x, y);
        // The comparison is strict, so a pixel exactly between the two colours counts as
        // background and is left out of the mean.
        if (distance (pixel, colour) < distance (pixel, background))
        {
            sum += static_cast<float> (y);
            ++count;
        }
    }
    // Adding 0.5 turns the mean row index into the row's centre. For example, rows 100 and 101
    // give 100.5 + 0.5 = 101. A column with no matching pixel gives nullopt.
    return count > 0 ? std::optional<float> (sum / static_cast<float> (count) + 0.5f) : std::nullopt;
}

// Both the view and the plot constants assume the 380 x 380 size set in the constructor. The
// global active palette is set to dark here, because it is shared by every test in the process.
struct DuckViewFixture : ::testing::Test
{
    BrevinAudioProcessor processor;
    // The processor is declared above the view, so it is built before the view that holds it and
    // destroyed after it.
    DuckView view { processor };
    const Theme::Palette& palette = Theme::kDark;

    DuckViewFixture()
    {
        Theme::gActive = &palette;
        view.setSize (380, 380);
    }

    // Each call sets all four parameters, so a case never inherits a curve value from the previous
    // one.
    void setCurve (float depth, float attack, float release, float shape)
    {
        setParam (processor, "duckdepth", depth);
        setParam (processor, "duckattack", attack);
        setParam (processor, "duckrelease", release);
        setParam (processor, "duckshape", shape);
    }

    float curveYAt (const juce::Image& image, float phase)
    {
        // The curve is found as accent pixels against the panel fill, in the column given by
        // truncating xOfPhase.
        const auto row = lineRowInColumn (image, static_cast<int> (xOfPhase (phase)), palette.accent, palette.panel);
        // If no curve pixel is found, the -1 lies far outside rows 12..368, so the EXPECT_NEAR in
        // the caller fails instead of passing by accident.
        return row.value_or (-1.0f);
    }
};
} // namespace

//==============================================================================
TEST (ThemePalettes, TheDarkPaletteIsActiveBeforeAnyEditorExists)
{
    // This test reads the global without setting it, so it sees whatever earlier tests in the same
    // process left there. The fixtures below set kDark or kLight.
    EXPECT_EQ (Theme::gActive, &Theme::kDark);
}

// The loop runs light first and dark last, so the dark palette is left active when the test ends.
TEST (ThemePalettes, EveryPanelPaintsItsFillAndOutlineFromTheActivePalette)
{
    BrevinAudioProcessor processor;
    DuckView view (processor);
    MessageStrip strip;
    view.setSize (380, 380);
    strip.setSize (630, 36);

    for (const auto* palette : { &Theme::kLight, &Theme::kDark })
    {
        Theme::gActive = palette;
        // The casts give the initializer list a single element type, so the view and the strip go
        // through the same checks.
        for (juce::Component* panel : { static_cast<juce::Component*> (&view), static_cast<juce::Component*> (&strip) })
        {
            const auto image = render (*panel);
            const int midY = panel->getHeight() / 2;
            // Eight pixels in from the right edge at mid height lies clear of the outline and the
            // rounded corners. Exact equality there requires an opaque fill in the palette's own
            // colour.
            EXPECT_EQ (image.getPixelAt (panel->getWidth() - 8, midY), palette->panel);
            // Column 0 is where the outline stroke falls. It is compared with tolerance because
            // the stroke is antialiased.
            EXPECT_TRUE (near (image.getPixelAt (0, midY), palette->panelOutline));
            // The rounded corner leaves the very corner pixel mostly uncovered.
            EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 128);
        }
    }
}

//==============================================================================
TEST (HelpText, LooksUpEveryKeyOfTheEmbeddedFileExactly)
{
    // The expected strings repeat help.json word for word, so any edit to that file has to be
    // mirrored here.
    const std::pair<const char*, const char*> entries[] = {
        { "duckon", "Turns ducking on or off. Off leaves the audio untouched, handy for A/B." },
        { "duckrate", "How often the volume ducks, set as a note value. 1/4 is once per beat." },
        { "duckdepth", "How far the volume drops on each duck. 100% ducks to silence." },
        { "duckattack", "How fast the volume drops, as a share of one duck cycle." },
        { "duckrelease", "How long the volume takes to come back, as a share of one duck cycle." },
        { "duckshape", "Bend of the comeback. Negative snaps up late; positive recovers early." },
        { "action.theme", "Switch the theme between light and dark." },
        { "action.manual", "Opens the Brevin user manual in your browser." },
        // Misses: the file's own comment, other cases, an empty or unknown key.
        { "_comment", "" },
        { "DUCKON", "" },
        { "Action.theme", "" },
        { "", "" },
        { "duckon ", "" },
        { "action.nothing", "" },
    };
    for (const auto& [key, description] : entries)
        EXPECT_EQ (HelpText::lookup (key), juce::String (description)) << key;
}

TEST (HelpText, TheEmbeddedFileIsTheResourceByteForByte)
{
    int size = -1;
    const char* data = BinaryData::getNamedResource ("help_json", size);
    ASSERT_NE (data, nullptr);
    // 987 is the exact byte length of the resource, so any edit to help.json also changes this
    // number.
    EXPECT_EQ (size, 987);
    // Reading one byte past the end checks that the embedded data carries a trailing NUL, which
    // lets it be used as a C string.
    EXPECT_EQ (data[size], '\0');

    // BREVIN_SOURCE_DIR points the test at the checked-in file, so the embedded copy is compared
    // against the source rather than against itself.
    const auto source = juce::File (BREVIN_SOURCE_DIR).getChildFile ("resources/help.json");
    juce::MemoryBlock onDisk;
    ASSERT_TRUE (source.loadFileAsData (onDisk));
    EXPECT_EQ (juce::MemoryBlock (data, static_cast<size_t> (size)), onDisk);

    const auto parsed = juce::JSON::parse (juce::String::fromUTF8 (data, size));
    ASSERT_NE (parsed.getDynamicObject(), nullptr);
    juce::StringArray order;
    // JUCE's DynamicObject keeps its properties in insertion order, so this recovers the key order
    // of the file as written.
    for (const auto& property : parsed.getDynamicObject()->getProperties())
        order.add (property.name.toString());
    EXPECT_EQ (order.joinIntoString (","),
               "_comment,duckon,duckrate,duckdepth,duckattack,duckrelease,duckshape,action.theme,action.manual");
}

TEST (HelpText, ResourceTableAnswersOnlyTheResourceName)
{
    EXPECT_EQ (BinaryData::namedResourceListSize, 1);
    EXPECT_STREQ (BinaryData::namedResourceList[0], "help_json");
    EXPECT_STREQ (BinaryData::originalFilenames[0], "help.json");

    // The original file name, the empty string and null must all miss. The size starts at -1 to
    // prove that each miss writes 0.
    for (const char* name : { "help.json", "", static_cast<const char*> (nullptr) })
    {
        int size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr) << (name != nullptr ? name : "null");
        EXPECT_EQ (size, 0);
    }
    // The reverse lookup accepts only the resource name, not the file name.
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("help_json"), "help.json");
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("help.json"), nullptr);
}

//==============================================================================
TEST (MessageStrip, LabelSitsInsideThePanelAndTakesTheColourItIsGiven)
{
    MessageStrip strip;
    strip.setSize (630, 36);
    // The strip's first child is expected to be its label. The test stops if it is anything else.
    auto* label = dynamic_cast<juce::Label*> (strip.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    // 630 - 2 * 12 = 606 and 36 - 2 * 5 = 26, so the label is inset 12 pixels horizontally and 5
    // vertically.
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (12, 5, 606, 26));
    bool labelTakesClicks = true, childrenTakeClicks = true;
    // The label does not take clicks, so they reach the strip beneath it.
    label->getInterceptsMouseClicks (labelTakesClicks, childrenTakeClicks);
    EXPECT_FALSE (labelTakesClicks);

    strip.setTextColour (juce::Colours::red);
    strip.setText ("MMMMMMMM");
    EXPECT_EQ (strip.getText(), "MMMMMMMM");
    // Wide M glyphs give well over 20 pixels within 10 of red, which shows the text is drawn in
    // the colour it was given.
    EXPECT_GT (countPixelsNear (render (strip), juce::Colours::red, 10), 20);

    // At zero size the label collapses, and painting into a 4 x 4 transparent image must leave its
    // centre untouched.
    strip.setSize (0, 0);
    EXPECT_TRUE (label->getBounds().isEmpty());
    juce::Image image (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (image);
    strip.paint (g);
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);
}

//==============================================================================
struct LookAndFeelFixture : ::testing::Test
{
    DuckLookAndFeel lookAndFeel;
    const Theme::Palette& palette = Theme::kLight;

    LookAndFeelFixture()
    {
        Theme::gActive = &palette;
        // Copies the palette's colours into the look-and-feel, which the button and combo box
        // tests then read back.
        Theme::applyTo (lookAndFeel, palette);
    }

    // Draws onto a fresh, fully transparent ARGB image, so any pixel left untouched keeps alpha 0.
    template <typename Draw>
    juce::Image draw (int width, int height, Draw&& paint)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        paint (g);
        return image;
    }
};

TEST_F (LookAndFeelFixture, EveryTextIsFifteenHighAndPlain)
{
    juce::Label label;
    // The label asks for 30-point bold, yet the look-and-feel must still answer 15 plain, so it
    // ignores the label's own font.
    label.setFont (Fonts::withStyle (30.0f, juce::Font::bold));
    juce::TextButton button;
    juce::ComboBox box;
    for (const auto& font : { lookAndFeel.getLabelFont (label), lookAndFeel.getTextButtonFont (button, 100),
                              lookAndFeel.getComboBoxFont (box), lookAndFeel.getPopupMenuFont() })
    {
        EXPECT_FLOAT_EQ (font.getHeight(), 15.0f);
        EXPECT_EQ (font.getStyleFlags(), juce::Font::plain);
    }
}

TEST_F (LookAndFeelFixture, ButtonFillLightensOrDarkensOnHoverAndPressAndHalvesWhenDisabled)
{
    juce::TextButton button;
    button.setLookAndFeel (&lookAndFeel);
    button.setSize (70, 24);
    // Passes the button's own colour, as JUCE does when it paints a button.
    const auto fill = button.findColour (juce::TextButton::buttonColourId);
    // Samples the centre pixel (35, 12) of the 70 x 24 button.
    const auto background = [&] (bool over, bool down) {
        return draw (70, 24,
                     [&] (juce::Graphics& g) { lookAndFeel.drawButtonBackground (g, button, fill, over, down); })
            .getPixelAt (35, 12);
    };

    EXPECT_EQ (background (false, false), palette.controlFill);
    // Hover contrasts the fill by 0.05 and press by 0.2. The cases below check that press wins
    // when both are set, and that hover and press look different.
    EXPECT_TRUE (near (background (true, false), palette.controlFill.contrasting (0.05f), 1));
    EXPECT_TRUE (near (background (false, true), palette.controlFill.contrasting (0.2f), 1));
    EXPECT_TRUE (near (background (true, true), palette.controlFill.contrasting (0.2f), 1));
    EXPECT_NE (background (true, false), background (false, true));

    // Column 0 at mid height is the outline, compared with a loose tolerance because of
    // antialiasing.
    const auto outline = draw (70, 24, [&] (juce::Graphics& g) {
                             lookAndFeel.drawButtonBackground (g, button, fill, false, false);
                         }).getPixelAt (0, 12);
    EXPECT_TRUE (near (outline, palette.controlOutline, 40)) << outline.toDisplayString (true);

    button.setEnabled (false);
    // Disabling roughly halves the fill's opacity, from 255 to about 128.
    EXPECT_NEAR (background (false, false).getAlpha(), 128, 1);
    button.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelFixture, ButtonTextKeepsItsColourOnHoverPressAndToggleAndHalvesWhenDisabled)
{
    juce::TextButton button ("Read the manual");
    button.setLookAndFeel (&lookAndFeel);
    button.setSize (134, 24);
    const auto text = [&] (bool over, bool down) {
        return draw (134, 24, [&] (juce::Graphics& g) { lookAndFeel.drawButtonText (g, button, over, down); });
    };
    // Scans every pixel for the strongest alpha, which is used to tell full-strength text from
    // faded text.
    const auto maxAlpha = [] (const juce::Image& image) {
        int alpha = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                alpha = std::max (alpha, static_cast<int> (image.getPixelAt (x, y).getAlpha()));
        return alpha;
    };

    const auto plain = text (false, false);
    EXPECT_GT (countPixelsNear (plain, palette.text, 10), 10);
    for (const auto& [over, down] : { std::pair { true, false }, { false, true }, { true, true } })
    {
        const auto other = text (over, down);
        // The exact-colour count must match too, so hover and press may not tint or brighten the
        // text.
        EXPECT_EQ (countPixelsNear (other, palette.text, 0), countPixelsNear (plain, palette.text, 0));
        EXPECT_EQ (maxAlpha (other), maxAlpha (plain));
    }

    // The whole on/off button looks the same in both toggle states.
    const auto off = render (button);
    button.setToggleState (true, juce::dontSendNotification);
    const auto on = render (button);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 134; ++x)
            ASSERT_EQ (on.getPixelAt (x, y), off.getPixelAt (x, y)) << x << ", " << y;

    // The plain image was drawn while the button was enabled. After disabling, a fresh draw must
    // peak at about half its opacity.
    button.setEnabled (false);
    EXPECT_GE (maxAlpha (plain), 250);
    EXPECT_LE (maxAlpha (text (false, false)), 130);
    button.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelFixture, ComboBoxIsAFlatBoxWithoutArrowAndItsListOpensAtTheBox)
{
    juce::ComboBox box;
    box.setLookAndFeel (&lookAndFeel);
    box.addItemList ({ "1/1", "1/2", "1/4", "1/8", "1/16" }, 1);
    box.setSize (80, 24);

    // Keeps the last Label child of the box. The test requires that one exists.
    juce::Label* label = nullptr;
    for (auto* child : box.getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child))
            label = l;
    ASSERT_NE (label, nullptr);
    // The text area is inset 1 pixel from each edge of the 80 x 24 box.
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (1, 1, 78, 22));

    // Where JUCE's own combo box draws its arrow there is only the fill.
    const auto image = render (box);
    // Every pixel in this block must be exactly the fill colour, so no arrow or shading is drawn
    // there.
    for (int y = 4; y < 20; ++y)
        for (int x = 55; x < 76; ++x)
            ASSERT_EQ (image.getPixelAt (x, y), palette.controlFill) << x << ", " << y;
    EXPECT_TRUE (near (image.getPixelAt (0, 12), palette.controlOutline, 40));

    box.setSelectedId (3, juce::dontSendNotification);
    // The popup is anchored to the box, starts on item 3, is at least as wide as the box and shows
    // one column of 22-pixel rows.
    const auto options = lookAndFeel.getOptionsForComboBoxPopupMenu (box, *label);
    EXPECT_EQ (options.getTargetComponent(), &box);
    EXPECT_EQ (options.getInitiallySelectedItemId(), 3);
    EXPECT_EQ (options.getMinimumWidth(), 80);
    EXPECT_EQ (options.getMaximumNumColumns(), 1);
    EXPECT_EQ (options.getStandardItemHeight(), 22);
    box.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelFixture, DialPointerDotSitsLowerLeftUpAndLowerRightAndIgnoresEnablement)
{
    juce::Slider dial (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    dial.setLookAndFeel (&lookAndFeel);
    dial.setRange (0.0, 1.0);
    dial.setSize (78, 78);

    // Knob radius 35 about (39, 39); the dot is 24.5 from the centre at 216, 0 and 144 degrees.
    const juce::Point<int> dots[] = { { 24, 58 }, { 39, 14 }, { 53, 58 } };
    // The expected dots put value 0 at 216 degrees, 1 at 144 degrees and 0.5 straight up.
    const double values[] = { 0.0, 0.5, 1.0 };
    for (int i = 0; i < 3; ++i)
    {
        dial.setValue (values[i], juce::dontSendNotification);
        const auto image = render (dial);
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ (image.getPixelAt (dots[j].x, dots[j].y) == palette.accent, i == j)
                << values[i] << " at dot " << j;
        // The knob's centre stays plain fill whatever the value.
        EXPECT_EQ (image.getPixelAt (39, 39), palette.controlFill);

        dial.setEnabled (false);
        const auto disabled = render (dial);
        dial.setEnabled (true);
        // The comparison samples every third pixel in each direction. A disabled dial must match
        // the enabled render at each sampled pixel.
        for (int y = 0; y < 78; y += 3)
            for (int x = 0; x < 78; x += 3)
                ASSERT_EQ (disabled.getPixelAt (x, y), image.getPixelAt (x, y));
    }
    dial.setLookAndFeel (nullptr);
}

//==============================================================================
TEST_F (DuckViewFixture, CurveFollowsDepthAttackReleaseAndShape)
{
    struct Case
    {
        float depth, attack, release, shape;
        float phase, gain;
    };
    // The expected gains treat attack and release as percentages of the cycle. With attack 20 and
    // release 40, the drop ends at phase 0.2 and a straight recovery reaches full gain at 0.6, so
    // phase 0.3 gives 0.25. With release 95, the release is cut to the 0.8 of the cycle left after
    // the attack, so phase 0.6 gives (0.6 - 0.2) / 0.8 = 0.5.
    const Case cases[] = {
        { 0.0f, 2.0f, 45.0f, -0.4f, 0.05f, 1.0f }, // no depth: along the top edge
        { 0.0f, 2.0f, 45.0f, -0.4f, 0.70f, 1.0f },
        { 1.0f, 20.0f, 40.0f, 0.0f, 0.10f, 0.5f },  // halfway down the attack
        { 1.0f, 20.0f, 40.0f, 0.0f, 0.30f, 0.25f }, // shape 0: a straight recovery
        { 1.0f, 20.0f, 40.0f, 0.0f, 0.40f, 0.5f },
        { 1.0f, 20.0f, 40.0f, 0.0f, 0.54f, 0.85f },
        { 1.0f, 20.0f, 40.0f, 0.0f, 0.80f, 1.0f },     // resting after the release
        { 1.0f, 20.0f, 40.0f, -1.0f, 0.40f, 0.0323f }, // a late snap back: 0.5^4.95
        { 1.0f, 20.0f, 40.0f, 1.0f, 0.40f, 0.8694f },  // an early recovery: 0.5^0.2
        { 0.5f, 20.0f, 40.0f, 0.0f, 0.10f, 0.75f },
        { 1.0f, 20.0f, 95.0f, 0.0f, 0.60f, 0.5f }, // release cut to 0.8 of the cycle
        { 1.0f, 20.0f, 95.0f, 0.0f, 0.90f, 0.875f },
    };
    for (const auto& c : cases)
    {
        setCurve (c.depth, c.attack, c.release, c.shape);
        const auto image = render (view);
        // Steep parts cover several rows per column, so the tolerance grows with the slope.
        EXPECT_NEAR (curveYAt (image, c.phase), yOfGain (c.gain), 2.5f)
            << "depth " << c.depth << " attack " << c.attack << " release " << c.release << " shape " << c.shape
            << " phase " << c.phase;
    }
}

TEST_F (DuckViewFixture, BarsShowTheOutputAndAboveItWhatDuckingTookAway)
{
    setCurve (0.0f, 2.0f, 45.0f, 0.0f);
    // The expectations fit a bar height equal to the square root of the peak. Output 0.0625 gives
    // 0.25 * 356 = 89 pixels, with a top near row 279. Input 0.25 gives 178 pixels, reaching near
    // row 190.
    processor.inputPeaks[10] = 0.25f;    // reaches half the plot
    processor.outputPeaks[10] = 0.0625f; // a quarter
    processor.inputPeaks[20] = 2.0f;     // clamped to full scale
    processor.outputPeaks[20] = 2.0f;
    processor.inputPeaks[30] = 0.001f; // silence: no bar at all
    processor.outputPeaks[30] = 0.001f;

    const auto image = render (view);
    const auto pass = palette.panel.overlaidWith (palette.meter.withAlpha (0.75f));
    const auto cut = palette.meter.darker (0.6f);
    // 96 bins span the plot, and 10.5 is the middle of bin 10: 12 + 10.5 * 356 / 96 = 50.9, which
    // truncates to column 50.
    const int bin10 = static_cast<int> (kPlot + 10.5f * kPlotSize / 96.0f);
    const int bin20 = static_cast<int> (kPlot + 20.5f * kPlotSize / 96.0f);
    const int bin30 = static_cast<int> (kPlot + 30.5f * kPlotSize / 96.0f);

    // Rows 330 and 282 lie inside the output bar. Rows 275 and 193 lie in the cut part above it.
    // Row 186 lies above the input's top.
    EXPECT_TRUE (near (image.getPixelAt (bin10, 330), pass));
    EXPECT_TRUE (near (image.getPixelAt (bin10, 282), pass));
    EXPECT_TRUE (near (image.getPixelAt (bin10, 275), cut));
    EXPECT_TRUE (near (image.getPixelAt (bin10, 193), cut));
    EXPECT_EQ (image.getPixelAt (bin10, 186), palette.panel);
    // A peak of 2 is clamped, so its bar reaches row 20 near the top of the plot.
    EXPECT_TRUE (near (image.getPixelAt (bin20, 20), pass));
    EXPECT_EQ (image.getPixelAt (bin30, 366), palette.panel);
    // Each bin is about 3.7 pixels wide, so 8 pixels over lands in bin 12, whose peaks this test
    // never sets.
    EXPECT_EQ (image.getPixelAt (bin10 + 8, 330), palette.panel); // bins without telemetry
}

TEST_F (DuckViewFixture, PlayheadAndGainDotOnlyWhilePlayingAndKeptInsideThePlot)
{
    setCurve (0.0f, 2.0f, 45.0f, 0.0f);
    processor.displayPhase = 0.6f;
    processor.displayGain = 0.25f;
    // Column 225, from the worked example at xOfPhase.
    const int x = static_cast<int> (xOfPhase (0.6f));
    const auto line = palette.panel.overlaidWith (palette.playhead.withAlpha (0.55f));

    auto image = render (view);
    // While not playing, neither the playhead line nor the gain dot is drawn.
    EXPECT_EQ (image.getPixelAt (x, 60), palette.panel);
    EXPECT_EQ (image.getPixelAt (x, static_cast<int> (yOfGain (0.25f))), palette.panel);

    processor.displayPlaying = true;
    image = render (view);
    EXPECT_TRUE (near (image.getPixelAt (x, 60), line));
    EXPECT_TRUE (near (image.getPixelAt (x, 300), line));
    // The dot sits at row 279 for gain 0.25. Six pixels to its right is bare panel, which bounds
    // the dot's size.
    EXPECT_EQ (image.getPixelAt (x, static_cast<int> (yOfGain (0.25f))), palette.playhead);
    EXPECT_EQ (image.getPixelAt (x + 6, static_cast<int> (yOfGain (0.25f))), palette.panel);

    // A phase beyond 1 and a negative gain must both be clamped, which pins the dot at (367, 367),
    // the last pixel inside the plot.
    processor.displayPhase = 1.7f;
    processor.displayGain = -0.5f;
    image = render (view);
    EXPECT_EQ (image.getPixelAt (367, 367), palette.playhead);
    EXPECT_TRUE (near (image.getPixelAt (367, 60), line, 40));
}

TEST_F (DuckViewFixture, WithTheEffectOffTheBarsShowNothingTakenAwayAndTheDotStaysOnTop)
{
    ScriptedPlayHead head;
    processor.setPlayHead (&head);
    processor.prepareToPlay (48000.0, 512);
    setParam (processor, "duckon", 0.0f);
    setCurve (0.8f, 2.0f, 45.0f, -0.4f);
    // Each block advances 512 / 48000 * 2 = 0.0213 beats at 120 BPM, so 60 blocks cover about 1.28
    // beats, more than one quarter-note cycle.
    for (int block = 0; block < 60; ++block) // more than one 1/4 cycle at 120 BPM
    {
        runBlock (processor, 512, 2, 0.5f);
        // The ppq is read through operator*, so the scripted play head must already carry a
        // position. The factor 2 beats per second is 120 BPM.
        head.ppq = *head.ppq + 512.0 / 48000.0 * 2.0;
    }
    // If the processor never reports playing, the checks below would be meaningless, so the test
    // stops here.
    ASSERT_TRUE (processor.displayPlaying.load());

    const auto image = render (view);
    // With the effect off, output equals input, so not a single pixel may take the cut colour.
    EXPECT_EQ (countPixelsNear (image, palette.meter.darker (0.6f), 1), 0);
    // More than 1000 pass-coloured pixels show that the bars are still drawn while the effect is
    // off.
    EXPECT_GT (countPixelsNear (image, palette.panel.overlaidWith (palette.meter.withAlpha (0.75f))), 1000);
    const int x = static_cast<int> (xOfPhase (processor.displayPhase.load()));
    // With no ducking the gain stays at 1, so the dot sits on the plot's top edge near row 13.
    EXPECT_TRUE (near (image.getPixelAt (x, 13), palette.playhead, 40))
        << image.getPixelAt (x, 13).toDisplayString (true);
}

// Clicks on the view must fall through to whatever lies beneath it, both for the view and for any
// of its children.
TEST_F (DuckViewFixture, TakesNoMouseInput)
{
    bool self = true, children = true;
    view.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}
