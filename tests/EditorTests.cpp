// The editor as the host opens it and a user drives it: layout of the scaled canvas, the feedback
// line and its countdown, controls following automation and state recall, the theme and its
// settings file, the manual button, and the rate list opening inside the window.
#include "EditorTestSupport.h"
#include "EngineTestSupport.h"
#include "Theme.h"

#include <gmock/gmock.h>

using namespace TestSupport;
using Access = EditorTestAccess;

namespace
{
// Help texts the strip appends after " - " when a message's key has help; the tests compare whole
// lines, so this wording must match the editor's exactly.
const juce::String kRateHelp = "How often the volume ducks, set as a note value. 1/4 is once per beat.";
const juce::String kDuckHelp = "Turns ducking on or off. Off leaves the audio untouched, handy for A/B.";
const juce::String kDepthHelp = "How far the volume drops on each duck. 100% ducks to silence.";
const juce::String kThemeHelp = "Switch the theme between light and dark.";
const juce::String kManualHelp = "Opens the Brevin user manual in your browser.";

// The canvas as it lands in the window: position and size in editor pixels.
juce::Rectangle<float> canvasInWindow (BrevinAudioProcessorEditor& editor)
{
    auto& content = Access::content (editor);
    // The transform carries both the scale and the centring offset, so the content's local bounds
    // alone would not show where the canvas is drawn.
    return content.getLocalBounds().toFloat().transformedBy (content.getTransform());
}
} // namespace

//==============================================================================
struct LayoutCase
{
    // Window size to set, the expected scale of the 662 x 458 canvas, and the expected left offset
    // in whole pixels.
    int width, height;
    float scale;
    int offset;
};

class EditorLayout : public EditorFixture, public ::testing::WithParamInterface<LayoutCase>
{
};

// The expected scale is the smaller of width / 662 and height / 458. The canvas is centred across
// with its offset truncated, and its top stays at 0, so spare height always lies below it.
TEST_P (EditorLayout, CanvasIsScaledToFitCentredAcrossAndTopAligned)
{
    const auto c = GetParam();
    auto& editor = openEditor();
    editor.setSize (c.width, c.height);

    const auto canvas = canvasInWindow (editor);
    EXPECT_NEAR (canvas.getX(), static_cast<float> (c.offset), 1e-3f);
    EXPECT_NEAR (canvas.getY(), 0.0f, 1e-3f);
    EXPECT_NEAR (canvas.getWidth(), 662.0f * c.scale, 1e-2f);
    EXPECT_NEAR (canvas.getHeight(), 458.0f * c.scale, 1e-2f);
}

// At 629 x 435, 629 / 662 is about 0.9502 and 435 / 458 about 0.9498, so the height decides. At 0
// x 0 the window counts as 1 x 1, and 1 / 662 is smaller than 1 / 458, so the width decides.
INSTANTIATE_TEST_SUITE_P (WindowSizes, EditorLayout,
                          ::testing::Values (LayoutCase { 629, 435, 435.0f / 458.0f,
                                                          0 }, // the opening size: the height decides
                                             LayoutCase { 1000, 458, 1.0f, 169 }, // natural size, centred across
                                             LayoutCase { 662, 600, 1.0f, 0 },    // spare height stays below
                                             LayoutCase { 700, 435, 435.0f / 458.0f, 35 }, // 35.5 truncated
                                             LayoutCase { 0, 0, 1.0f / 662.0f, 0 }));      // laid out as 1 x 1

// The limits keep the canvas's aspect ratio. The minimum is about three quarters of the canvas
// (662 x 0.75 = 496.5 gives 496, 458 x 0.75 = 343.5 gives 344) and the maximum is exactly double.
TEST_F (EditorFixture, OpensAt629x435WithAFixedAspectRatioAndTheChildrenOnTheCanvas)
{
    auto& editor = openEditor();
    EXPECT_EQ (editor.getWidth(), 629);
    EXPECT_EQ (editor.getHeight(), 435);
    EXPECT_TRUE (editor.isResizable());

    auto* limits = editor.getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_DOUBLE_EQ (limits->getFixedAspectRatio(), 662.0 / 458.0);
    EXPECT_EQ (limits->getMinimumWidth(), 496);
    EXPECT_EQ (limits->getMinimumHeight(), 344);
    EXPECT_EQ (limits->getMaximumWidth(), 1324);
    EXPECT_EQ (limits->getMaximumHeight(), 916);

    // Children keep canvas coordinates at any window size: a 16 px margin and a 10 px gap, so the
    // panel starts at 16 + 380 + 10 = 406, the strip is 662 - 2 x 16 = 630 wide, and it ends at
    // 442, leaving 16 below.
    EXPECT_EQ (Access::duckView (editor).getBounds(), juce::Rectangle<int> (16, 16, 380, 380));
    EXPECT_EQ (Access::panel (editor).getBounds(), juce::Rectangle<int> (406, 16, 240, 380));
    EXPECT_EQ (Access::strip (editor).getBounds(), juce::Rectangle<int> (16, 406, 630, 36));
}

TEST_F (EditorFixture, BackgroundShowsAroundTheCanvasAndPanelsOnIt)
{
    auto& editor = openEditor();
    const auto& dark = Theme::kDark;

    editor.setSize (1000, 458);
    auto image = render (editor);
    // At 1000 x 458 the canvas starts at x = 169, so x = 80 lies in the side band, and the duck
    // view spans x 185 to 565.
    EXPECT_EQ (image.getPixelAt (80, 200), dark.background);         // left of the centred canvas
    EXPECT_EQ (image.getPixelAt (169 + 100, 300), dark.panel);       // inside the duck view, below the curve
    EXPECT_EQ (image.getPixelAt (169 + 16, 300), dark.panelOutline); // its left outline

    editor.setSize (662, 600);
    image = render (editor);
    // At 662 x 600 the scale is 1 and the canvas ends at y = 458; the strip spans y 406 to 442, so
    // y = 430 is inside it.
    EXPECT_EQ (image.getPixelAt (300, 530), dark.background); // the band below the canvas
    EXPECT_EQ (image.getPixelAt (300, 430), dark.panel);      // the message strip
}

//==============================================================================
TEST_F (EditorFixture, NothingIsShownForTheCallbacksThatRunWhileTheEditorIsBuilt)
{
    // The attachments' first updates turn the on/off button on and select the rate, which runs
    // the callbacks that report to the editor.
    auto& editor = openEditor();
    // ticksLeft of 0 means no countdown was started, so the first updates neither post a line nor
    // start a clear timer.
    EXPECT_EQ (Access::duckButton (editor).getButtonText(), "On");
    EXPECT_EQ (Access::rateBox (editor).getText(), "1/4");
    EXPECT_EQ (stripText(), "");
    EXPECT_EQ (Access::ticksLeft (editor), 0);
}

TEST_F (EditorFixture, OpensShowingOffWhenTheEffectIsOff)
{
    // The parameter is set before the editor exists, so the attachment's first update shows Off,
    // and like every first update it posts no line.
    setParam (processor, "duckon", 0.0f);
    auto& editor = openEditor();
    EXPECT_EQ (Access::duckButton (editor).getButtonText(), "Off");
    EXPECT_EQ (stripText(), "");
}

TEST_F (EditorFixture, ChoosingARateShowsTheLineWithItsHelpThenClearsAfter60Ticks)
{
    auto& editor = openEditor();
    // Item ids sit one above the stored index, so id 4 stores 3 ("1/8"); the choice reaches the
    // parameter through a message, hence the pump.
    Access::rateBox (editor).setSelectedId (4);
    pumpMessages();

    EXPECT_EQ (rawParam (processor, "duckrate"), 3.0f);
    EXPECT_EQ (stripText(), "Rate: 1/8 - " + kRateHelp);

    // The countdown is 60 ticks, 2 s at the 30 ticks a second implied below: 59 ticks leave the
    // line, and the 60th clears it and leaves the counter at 0.
    Access::tick (editor, 59);
    EXPECT_EQ (stripText(), "Rate: 1/8 - " + kRateHelp);
    Access::tick (editor);
    EXPECT_EQ (stripText(), "");
    EXPECT_EQ (Access::ticksLeft (editor), 0);
}

TEST_F (EditorFixture, ASecondPostRestartsTheCountdown)
{
    auto& editor = openEditor();
    editor.showFeedback ("first", "");
    Access::tick (editor, 45); // 1.5 s
    // A new post resets the count to 60 rather than adding to the 15 left, so the line still shows
    // 104 ticks after the first post.
    editor.showFeedback ("second", "");

    Access::tick (editor, 59);
    EXPECT_EQ (stripText(), "second");
    Access::tick (editor);
    EXPECT_EQ (stripText(), "");
}

TEST_F (EditorFixture, HelpTextFollowsTheMessageOnlyWhenTheKeyHasOne)
{
    auto& editor = openEditor();
    // The key is looked up in the help table: a known key appends " - " and its help, while an
    // empty or unknown key leaves the message alone with no separator.
    editor.showFeedback ("Manual", "action.manual");
    EXPECT_EQ (stripText(), "Manual - " + kManualHelp);
    editor.showFeedback ("Manual", "");
    EXPECT_EQ (stripText(), "Manual");
    editor.showFeedback ("Manual", "action.nothing");
    EXPECT_EQ (stripText(), "Manual");
}

TEST_F (EditorFixture, HostAutomationOfRateAndOnOffIsReportedButADialStaysQuiet)
{
    auto& editor = openEditor();

    // A host-set rate moves the combo box and posts the same line a user choice would, with the
    // rate's help.
    setParam (processor, "duckrate", 3.0f);
    EXPECT_EQ (Access::rateBox (editor).getText(), "1/8");
    EXPECT_EQ (stripText(), "Rate: 1/8 - " + kRateHelp);

    setParam (processor, "duckon", 0.0f);
    EXPECT_EQ (Access::duckButton (editor).getButtonText(), "Off");
    EXPECT_EQ (stripText(), "Duck: Off - " + kDuckHelp);

    editor.showFeedback ("before", "");
    // A depth change moves the dial but posts nothing, so the earlier line stays.
    setParam (processor, "duckdepth", 0.3f);
    EXPECT_NEAR (Access::depthDial (editor).getValue(), 0.3, 1e-6);
    EXPECT_EQ (stripText(), "before");
}

TEST_F (EditorFixture, AStateRestoreMovesTheControlsWithoutALine)
{
    // The state comes from a second processor, so this processor sees a whole restore rather than
    // single parameter changes.
    BrevinAudioProcessor other;
    setParam (other, "duckrate", 4.0f);
    setParam (other, "duckon", 0.0f);
    setParam (other, "duckdepth", 0.25f);
    juce::MemoryBlock state;
    other.getStateInformation (state);

    auto& editor = openEditor();
    editor.showFeedback ("before", "");
    Access::tick (editor, 10);

    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    EXPECT_EQ (Access::rateBox (editor).getText(), "1/16");
    EXPECT_EQ (Access::duckButton (editor).getButtonText(), "Off");
    EXPECT_DOUBLE_EQ (Access::depthDial (editor).getValue(), 0.25);
    EXPECT_EQ (stripText(), "before");
    // The restore neither posts a line nor restarts the countdown: 60 - 10 = 50 ticks remain.
    EXPECT_EQ (Access::ticksLeft (editor), 50);
}

TEST_F (EditorFixture, ClosingWhileALineShowsIsClean)
{
    auto& editor = openEditor();
    editor.showFeedback ("Manual", "action.manual");
    // After the editor is destroyed, the host change must reach only the parameter.
    closeEditor();
    // The editor is gone; host changes reach no control and nothing else.
    setParam (processor, "duckrate", 1.0f);
    EXPECT_EQ (rawParam (processor, "duckrate"), 1.0f);
}

//==============================================================================
TEST_F (EditorFixture, ThemeButtonSwitchesLightDarkLightAndStoresEachChoice)
{
    auto& editor = openEditor();
    auto& button = Access::themeButton (editor);
    // The editor opens dark, and no settings file is written until a theme is chosen.
    EXPECT_EQ (Theme::gActive, &Theme::kDark);
    EXPECT_EQ (button.getButtonText(), "Dark");
    EXPECT_FALSE (configHome.settingsFile().exists());

    // Each click flips the theme and writes it at once: light is stored as 0, dark as 1.
    const struct
    {
        const char* name;
        const Theme::Palette* palette;
        int stored;
    } expected[] = { { "Light", &Theme::kLight, 0 }, { "Dark", &Theme::kDark, 1 }, { "Light", &Theme::kLight, 0 } };

    for (const auto& step : expected)
    {
        button.triggerClick();
        pumpMessages();
        EXPECT_EQ (button.getButtonText(), step.name);
        EXPECT_EQ (Theme::gActive, step.palette);
        EXPECT_EQ (stripText(), juce::String ("Theme: ") + step.name + " - " + kThemeHelp);
        // The line is written in the text colour of the theme just chosen.
        EXPECT_GT (countPixelsNear (render (Access::strip (editor)), step.palette->text, 0), 10);
        EXPECT_EQ (configHome.storedTheme(), step.stored);
        // A corner pixel of the repainted editor shows the new palette's background.
        EXPECT_EQ (render (editor).getPixelAt (2, 2), step.palette->background);
    }

    // JUCE's XML properties format, in the settings folder.
    const auto xml = juce::parseXML (configHome.settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
}

TEST_F (EditorFixture, TheStoredThemeOpensTheNextEditor)
{
    // setTheme (0) stores light. Resetting gActive to dark afterwards makes the second editor's
    // light come from the file, not from the global left over.
    openEditor().setTheme (0);
    closeEditor();
    Theme::gActive = &Theme::kDark;

    auto& second = openEditor();
    EXPECT_EQ (Theme::gActive, &Theme::kLight);
    EXPECT_EQ (Access::themeButton (second).getButtonText(), "Light");
    EXPECT_EQ (second.currentThemeIndex(), 0);
}

TEST_F (EditorFixture, SetThemeTakesAnyPositiveValueAsDark)
{
    auto& editor = openEditor();
    // A positive index stores dark (1); zero and negatives store light (0). The stored value, the
    // active palette and currentThemeIndex all follow.
    for (const auto& [index, stored] : { std::pair { 5, 1 }, { -1, 0 }, { 1, 1 }, { 0, 0 } })
    {
        editor.setTheme (index);
        EXPECT_EQ (configHome.storedTheme(), stored) << index;
        EXPECT_EQ (Theme::gActive, stored == 1 ? &Theme::kDark : &Theme::kLight) << index;
        EXPECT_EQ (editor.currentThemeIndex(), stored) << index;
    }
}

struct StoredFileCase
{
    // Case label used as the test name, the file text to write (nullptr writes no file), and
    // whether the editor should open dark.
    const char* description;
    const char* content;
    bool opensDark;

    friend std::ostream& operator<< (std::ostream& out, const StoredFileCase& c) { return out << c.description; }
};

class StoredSettings : public EditorFixture, public ::testing::WithParamInterface<StoredFileCase>
{
};

TEST_P (StoredSettings, OpenInTheThemeTheFileNames)
{
    const auto c = GetParam();
    if (c.content != nullptr)
        configHome.store (c.content);

    auto& editor = openEditor();
    EXPECT_EQ (Theme::gActive, c.opensDark ? &Theme::kDark : &Theme::kLight);
    EXPECT_EQ (Access::themeButton (editor).getButtonText(), c.opensDark ? "Dark" : "Light");

    // The next click goes to the other theme and writes it.
    Access::themeButton (editor).triggerClick();
    pumpMessages();
    // The click goes opposite to the theme the editor opened in, so a dark opening writes 0 and a
    // light one writes 1.
    EXPECT_EQ (configHome.storedTheme(), c.opensDark ? 0 : 1);
}

// A missing file, text that is not XML, or XML without the theme key all open dark; a theme value
// of 0 or 7 opens light.
INSTANTIATE_TEST_SUITE_P (
    Files, StoredSettings,
    ::testing::Values (
        StoredFileCase { "missing", nullptr, true },
        StoredFileCase { "light", R"(<PROPERTIES><VALUE name="theme" val="0"/></PROPERTIES>)", false },
        StoredFileCase { "dark", R"(<PROPERTIES><VALUE name="theme" val="1"/></PROPERTIES>)", true },
        StoredFileCase { "hand-edited", R"(<PROPERTIES><VALUE name="theme" val="7"/></PROPERTIES>)", false },
        StoredFileCase { "other key only", R"(<PROPERTIES><VALUE name="colour" val="0"/></PROPERTIES>)", true },
        StoredFileCase { "not xml", "theme=0", true }),
    [] (const auto& testInfo) {
        // Test names allow only letters, digits and underscores, so only lowercase letters are
        // kept: "hand-edited" becomes "handedited" and "other key only" becomes "otherkeyonly".
        return juce::String (testInfo.param.description).retainCharacters ("abcdefghijklmnopqrstuvwxyz").toStdString();
    });

#if JUCE_LINUX
TEST (EditorSettingsFolder, FallsBackToDotConfigUnderHomeWithoutAUsableXdgConfigHome)
{
    // Both an unset and a relative XDG_CONFIG_HOME must fall back to .config under HOME.
    for (const auto& xdg : { std::optional<juce::String>(), std::optional<juce::String> ("relative/dir") })
    {
        const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getNonexistentChildFile ("brevin-home", {}, false);
        ASSERT_TRUE (home.createDirectory());
        {
            ScopedEnv homeEnv ("HOME", home.getFullPathName());
            ScopedEnv xdgEnv ("XDG_CONFIG_HOME", xdg);
            BrevinAudioProcessor processor;
            BrevinAudioProcessorEditor editor (processor);
            editor.setTheme (0);
        }
        EXPECT_TRUE (home.getChildFile (".config/Marrowby Audio/Brevin.settings").existsAsFile());
        // Nothing may be written directly under HOME, only inside .config.
        EXPECT_FALSE (home.getChildFile ("Marrowby Audio").exists());
        home.deleteRecursively();
    }
}
#endif

TEST_F (EditorFixture, TwoEditorsShareThePaletteAndTheStoredTheme)
{
    auto& first = openEditor();
    BrevinAudioProcessor otherProcessor;
    // Both editors live in one process, so they share gActive and the settings file.
    BrevinAudioProcessorEditor second (otherProcessor);

    Access::themeButton (first).triggerClick();
    pumpMessages();
    EXPECT_EQ (Theme::gActive, &Theme::kLight);

    // The second editor's duck view paints in the shared palette at its next frame...
    EXPECT_EQ (render (Access::duckView (second)).getPixelAt (150, 300), Theme::kLight.panel);
    // ...while its button keeps the name it was given until it is used.
    EXPECT_EQ (Access::themeButton (second).getButtonText(), "Dark");
    // A line it posts now takes its colour from the shared palette, not from its own table.
    second.showFeedback ("MMMMMMMM", "");
    const auto strip = render (Access::strip (second));
    EXPECT_GT (countPixelsNear (strip, Theme::kLight.text, 0), 10);
    EXPECT_EQ (countPixelsNear (strip, Theme::kDark.text, 0), 0);

    // It reads the stored theme afresh, so its button toggles from what is showing: to dark.
    EXPECT_EQ (second.currentThemeIndex(), 0);
    Access::themeButton (second).triggerClick();
    pumpMessages();
    EXPECT_EQ (Access::themeButton (second).getButtonText(), "Dark");
    EXPECT_EQ (Theme::gActive, &Theme::kDark);
    EXPECT_EQ (configHome.storedTheme(), 1);
}

TEST_F (EditorFixture, LightDarkLightGivesTheFirstColoursBack)
{
    auto& editor = openEditor();
    auto& lookAndFeel = Access::lookAndFeel (editor);
    // The widget colours the theme sets and some that only the base scheme gives.
    const int ids[] = { juce::ResizableWindow::backgroundColourId,
                        juce::Label::textColourId,
                        juce::TextButton::buttonColourId,
                        juce::TextButton::buttonOnColourId,
                        juce::TextButton::textColourOffId,
                        juce::TextButton::textColourOnId,
                        juce::ComboBox::backgroundColourId,
                        juce::ComboBox::outlineColourId,
                        juce::ComboBox::textColourId,
                        juce::ComboBox::arrowColourId,
                        juce::PopupMenu::backgroundColourId,
                        juce::PopupMenu::textColourId,
                        juce::PopupMenu::highlightedBackgroundColourId,
                        juce::PopupMenu::highlightedTextColourId,
                        juce::Slider::thumbColourId,
                        juce::ScrollBar::thumbColourId,
                        juce::AlertWindow::backgroundColourId,
                        juce::TextEditor::backgroundColourId };
    // Takes the colours in the order of ids, as ARGB values, so two snapshots compare element by
    // element.
    const auto snapshot = [&] {
        std::vector<juce::uint32> colours;
        for (const int id : ids)
            colours.push_back (lookAndFeel.findColour (id).getARGB());
        return colours;
    };

    editor.setTheme (0);
    const auto light = snapshot();
    const auto lightPixels = render (editor);
    editor.setTheme (1);
    const auto dark = snapshot();
    editor.setTheme (0);

    // The theme changes some of these colours, and light after dark returns every one, including
    // those only the base scheme sets.
    EXPECT_NE (light, dark);
    EXPECT_EQ (snapshot(), light);
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::highlightedTextColourId), juce::Colours::white);
    // Index 13 is PopupMenu::highlightedTextColourId: opaque black under dark, white under light.
    EXPECT_EQ (dark[13], 0xFF000000u);

    const auto again = render (editor);
    // Every seventh pixel in each direction must match the first light render exactly.
    for (int y = 0; y < again.getHeight(); y += 7)
        for (int x = 0; x < again.getWidth(); x += 7)
            ASSERT_EQ (again.getPixelAt (x, y), lightPixels.getPixelAt (x, y)) << x << ", " << y;
}

//==============================================================================
TEST_F (EditorFixture, TheRateListOpensInsideTheEditorNotAsAWindow)
{
    auto& editor = openEditor();
    auto& rateBox = Access::rateBox (editor);
    // Desktop windows are counted through their peers, so a popup opened as its own window would
    // add one.
    const int windowsBefore = juce::ComponentPeer::getNumPeers();
    const int childrenBefore = editor.getNumChildComponents();

    rateBox.showPopup();

    ASSERT_EQ (editor.getNumChildComponents(), childrenBefore + 1);
    // The popup is appended as the last child, at index childrenBefore.
    auto* menu = editor.getChildComponent (childrenBefore);
    EXPECT_FALSE (menu->isOnDesktop());
    EXPECT_EQ (juce::ComponentPeer::getNumPeers(), windowsBefore);
    EXPECT_GE (menu->getWidth(), 80);
    // dismissAllActiveMenus returns true only if a menu was open; the pump lets the dismissal
    // finish before teardown.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    pumpMessages();
}

// The Linux launcher is replaced by a stand-in on the PATH; Windows opens the page through its
// shell, which a test cannot stand in for without opening a browser.
#if JUCE_LINUX
TEST_F (EditorFixture, ManualButtonOpensTheManualPageAndSaysSo)
{
    const auto bin = configHome.folder.getChildFile ("bin");
    const auto record = configHome.folder.getChildFile ("opened.txt");
    ASSERT_TRUE (bin.createDirectory());
    const auto standIn = bin.getChildFile ("xdg-open");
    standIn.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > '" + record.getFullPathName() + ".part'\nmv '"
                                 + record.getFullPathName() + ".part' '" + record.getFullPathName() + "'\n",
                             false, false, "\n");
    ASSERT_TRUE (standIn.setExecutePermission (true));
    ScopedEnv path ("PATH", bin.getFullPathName() + ":" + juce::String::fromUTF8 (std::getenv ("PATH")));

    auto& editor = openEditor();
    Access::manualButton (editor).triggerClick();
    pumpMessages();
    EXPECT_EQ (stripText(), "Manual - " + kManualHelp);

    // The launcher runs as a separate process, so the loop waits up to 200 x 10 ms = 2 s for its
    // record.
    for (int i = 0; i < 200 && ! record.existsAsFile(); ++i)
        juce::Thread::sleep (10);
    EXPECT_EQ (record.loadFileAsString(), "https://marrowby.audio/brevin/manual");
}
#endif
