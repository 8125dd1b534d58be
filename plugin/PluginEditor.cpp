#include "PluginEditor.h"

#include "Fonts.h"
#include "HelpText.h"
#include "ParameterIds.h"
#include "Theme.h"

#include <cstdlib>

namespace
{
juce::String onOffText (bool isOn)
{
    return isOn ? "On" : "Off";
}

juce::String themeName (bool isDark)
{
    return isDark ? "Dark" : "Light";
}

constexpr const char* kSettingsFolder = "Marrowby Audio";

// JUCE's Linux default is a folder straight under the home directory, so on Linux the folder is
// given as an absolute path in the XDG configuration folder, which JUCE then takes as it stands.
// JUCE's user-data folder is ~/.config but does not look at $XDG_CONFIG_HOME, so that comes first;
// a relative value is invalid under the XDG rules and is ignored.
juce::String settingsFolderName()
{
#if JUCE_LINUX || JUCE_BSD
    const auto configHome = juce::String::fromUTF8 (std::getenv ("XDG_CONFIG_HOME"));
    const auto base = configHome.startsWithChar ('/')
                          ? juce::File (configHome)
                          : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    return base.getChildFile (kSettingsFolder).getFullPathName();
#else
    return kSettingsFolder;
#endif
}

juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Brevin";
    options.filenameSuffix = "settings";
    options.folderName = settingsFolderName();
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}
} // namespace

//==============================================================================
void DuckLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                            const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted,
                                            bool shouldDrawButtonAsDown)
{
    constexpr float cornerRadius = 6.0f;
    // Fill and outline share one rectangle, half a pixel in, so the 1-px line lands on whole pixels.
    const auto area = button.getLocalBounds().toFloat().reduced (0.5f);

    auto fill = backgroundColour.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);
    if (shouldDrawButtonAsDown)
        fill = fill.contrasting (0.2f);
    else if (shouldDrawButtonAsHighlighted)
        fill = fill.contrasting (0.05f);

    g.setColour (fill);
    g.fillRoundedRectangle (area, cornerRadius);
    g.setColour (button.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (area, cornerRadius, 1.0f);
}

juce::Font DuckLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return Fonts::plain (kFontHeight);
}

void DuckLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto colourId =
        button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    g.setColour (button.findColour (colourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.setFont (getTextButtonFont (button, button.getHeight()));

    const int yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    g.drawFittedText (button.getButtonText(), 3, yIndent + 1, button.getWidth() - 6, button.getHeight() - 2 * yIndent,
                      juce::Justification::centred, 1);
}

juce::Font DuckLookAndFeel::getPopupMenuFont()
{
    return Fonts::plain (kFontHeight);
}

juce::Component* DuckLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // A menu opened from a control lives inside the plug-in window: hosts cope badly with
    // extra desktop windows opened by a plug-in.
    if (auto* target = options.getTargetComponent())
        return target->getTopLevelComponent();
    return LookAndFeel_V2::getParentComponentForMenuOptions (options);
}

void DuckLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                    juce::ComboBox& box)
{
    constexpr float cornerRadius = 3.0f;
    const auto area = juce::Rectangle<int> (width, height).toFloat();
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (area, cornerRadius);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (area.reduced (0.5f), cornerRadius, 1.0f);
}

juce::Font DuckLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return Fonts::plain (kFontHeight);
}

void DuckLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // No arrow is drawn, so the text takes the whole box.
    label.setBounds (1, 1, box.getWidth() - 2, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

juce::PopupMenu::Options DuckLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withInitiallySelectedItem (box.getSelectedId())
        .withMinimumWidth (box.getWidth())
        .withMaximumNumColumns (1)
        .withStandardItemHeight (label.getHeight());
}

juce::Font DuckLookAndFeel::getLabelFont (juce::Label&)
{
    return Fonts::plain (kFontHeight);
}

void DuckLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                        float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                        juce::Slider&)
{
    const auto& palette = *Theme::gActive;
    const float innerWidth = static_cast<float> (juce::jmax (0, width - 8));
    const float innerHeight = static_cast<float> (juce::jmax (0, height - 8));
    const float radius = juce::jmin (innerWidth, innerHeight) / 2.0f;
    const float centreX = static_cast<float> (x) + 4.0f + innerWidth / 2.0f;
    const float centreY = static_cast<float> (y) + 4.0f + innerHeight / 2.0f;
    const float angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    const auto knob = juce::Rectangle<float> (centreX - radius, centreY - radius, 2.0f * radius, 2.0f * radius);
    g.setColour (palette.controlFill);
    g.fillEllipse (knob);
    g.setColour (palette.controlOutline);
    g.drawEllipse (knob, 1.5f);

    // JUCE's angles start at twelve o'clock and grow clockwise; cos/sin start at three o'clock.
    const float dotRadius = 0.22f * radius;
    const float dotX = centreX + 0.7f * radius * std::cos (angle - juce::MathConstants<float>::halfPi);
    const float dotY = centreY + 0.7f * radius * std::sin (angle - juce::MathConstants<float>::halfPi);
    g.setColour (palette.accent);
    g.fillEllipse (dotX - dotRadius, dotY - dotRadius, 2.0f * dotRadius, 2.0f * dotRadius);
}

//==============================================================================
MessageStrip::MessageStrip()
{
    label.setJustificationType (juce::Justification::centredLeft);
    // A long line is cut short rather than squeezed.
    label.setMinimumHorizontalScale (1.0f);
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
}

void MessageStrip::setText (const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
}

void MessageStrip::setTextColour (juce::Colour colour)
{
    label.setColour (juce::Label::textColourId, colour);
}

void MessageStrip::paint (juce::Graphics& g)
{
    Theme::paintPanel (g, getLocalBounds().toFloat(), *Theme::gActive);
}

void MessageStrip::resized()
{
    label.setBounds (getLocalBounds().reduced (12, 5));
}

//==============================================================================
ControlsPanel::ControlsPanel (BrevinAudioProcessor& p, BrevinAudioProcessorEditor& e) : processor (p), editor (e)
{
    // Callbacks go in before the attachments: an attachment's first update runs them.
    duckButton.setClickingTogglesState (true);
    duckButton.onStateChange = [this] { duckButton.setButtonText (onOffText (duckButton.getToggleState())); };
    duckButton.onClick = [this] {
        editor.showFeedback ("Duck: " + onOffText (duckButton.getToggleState()), ParameterIds::kOn);
    };
    addAndMakeVisible (duckButton);
    duckAttachment = std::make_unique<APVTS::ButtonAttachment> (processor.apvts, ParameterIds::kOn, duckButton);
    duckButton.setButtonText (onOffText (duckButton.getToggleState()));

    rateLabel.setText ("Rate:", juce::dontSendNotification);
    rateLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (rateLabel);

    // The attachment maps choice index to item index, so the items are the parameter's choices.
    const auto* rateParameter =
        dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter (ParameterIds::kRate));
    jassert (rateParameter != nullptr);
    rateBox.addItemList (rateParameter->choices, 1);
    rateBox.onChange = [this] { editor.showFeedback ("Rate: " + rateBox.getText(), ParameterIds::kRate); };
    addAndMakeVisible (rateBox);
    rateAttachment = std::make_unique<APVTS::ComboBoxAttachment> (processor.apvts, ParameterIds::kRate, rateBox);

    const auto percentOneDecimal = [] (double value) { return juce::String (value, 1) + "%"; };
    setupDial (depthDial, depthLabel, "Depth", ParameterIds::kDepth,
               [] (double value) { return juce::String (juce::roundToInt (value * 100.0)) + "%"; });
    setupDial (attackDial, attackLabel, "Attack", ParameterIds::kAttack, percentOneDecimal);
    setupDial (releaseDial, releaseLabel, "Release", ParameterIds::kRelease, percentOneDecimal);
    setupDial (shapeDial, shapeLabel, "Shape", ParameterIds::kShape,
               [] (double value) { return juce::String (value, 2); });

    themeButton.onClick = [this] {
        const bool dark = editor.currentThemeIndex() != 1;
        editor.setTheme (dark ? 1 : 0);
        themeButton.setButtonText (themeName (dark));
        editor.showFeedback ("Theme: " + themeName (dark), "action.theme");
    };
    addAndMakeVisible (themeButton);

    manualButton.setButtonText ("Read the manual");
    manualButton.onClick = [this] {
        // Whether a browser opened cannot be known reliably, so the line is shown either way.
        juce::URL (kManualUrl).launchInDefaultBrowser();
        editor.showFeedback ("Manual", "action.manual");
    };
    addAndMakeVisible (manualButton);
}

void ControlsPanel::setupDial (juce::Slider& dial, juce::Label& label, const juce::String& name,
                               const juce::String& paramID, ValueToText valueToText)
{
    dial.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    dial.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The line is built on every change; the editor shows it only when the change came from the
    // mouse on this dial, so automation and state recall stay quiet.
    dial.onValueChange = [this, &dial, name, paramID, valueToText] {
        editor.showFeedback (dial, name + ": " + valueToText (dial.getValue()), paramID);
    };
    addAndMakeVisible (dial);

    label.setText (name, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (label);

    dialAttachments.add (new APVTS::SliderAttachment (processor.apvts, paramID, dial));
}

void ControlsPanel::paint (juce::Graphics& g)
{
    Theme::paintPanel (g, getLocalBounds().toFloat(), *Theme::gActive);
}

void ControlsPanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int column = (w - 28) / 2;
    const int dialOffset = (column - 78) / 2;
    const int left = dialOffset + 14;
    const int right = dialOffset + column + 14;
    const int bottom = h - 38;

    duckButton.setBounds (14, 14, 70, 24);
    rateBox.setBounds (w - 94, 14, 80, 24);
    rateLabel.setBounds (rateBox.getX() - 50, 14, 44, 24);
    depthDial.setBounds (left, 70, 78, 78);
    depthLabel.setBounds (14, 150, column, 18);
    attackDial.setBounds (right, 70, 78, 78);
    attackLabel.setBounds (column + 14, 150, column, 18);
    releaseDial.setBounds (left, 200, 78, 78);
    releaseLabel.setBounds (14, 280, column, 18);
    shapeDial.setBounds (right, 200, 78, 78);
    shapeLabel.setBounds (column + 14, 280, column, 18);
    themeButton.setBounds (w - 84, bottom, 70, 24);
    manualButton.setBounds (14, bottom, w - 106, 24);
}

//==============================================================================
BrevinAudioProcessorEditor::BrevinAudioProcessorEditor (BrevinAudioProcessor& p)
    : AudioProcessorEditor (p), processorRef (p), duckView (p), controlsPanel (p, *this)
{
    setLookAndFeel (&lookAndFeel);
    appProperties.setStorageParameters (settingsOptions());

    const bool dark = currentThemeIndex() == 1;
    Theme::gActive = dark ? &Theme::kDark : &Theme::kLight;

    addAndMakeVisible (content);
    content.addAndMakeVisible (duckView);
    content.addAndMakeVisible (controlsPanel);
    content.addAndMakeVisible (messageStrip);

    controlsPanel.setThemeButtonText (themeName (dark));
    applyTheme();

    setResizable (true, true);
    if (auto* sizeLimits = getConstrainer())
    {
        sizeLimits->setFixedAspectRatio (static_cast<double> (kCanvasWidth) / kCanvasHeight);
        sizeLimits->setSizeLimits (496, 344, 2 * kCanvasWidth, 2 * kCanvasHeight);
    }
    setSize (629, 435);
    startTimerHz (30);
    // Whatever the attachments reported while the panel was being built is dropped up to here.
    readyForFeedback = true;
}

BrevinAudioProcessorEditor::~BrevinAudioProcessorEditor()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

void BrevinAudioProcessorEditor::showFeedback (const juce::String& message, juce::StringRef helpKey)
{
    const auto description = HelpText::lookup (helpKey);
    postLine (description.isEmpty() ? message : message + " - " + description);
}

void BrevinAudioProcessorEditor::showFeedback (juce::Component& source, const juce::String& message,
                                               juce::StringRef helpKey)
{
    if (source.isMouseButtonDown (false) || source.isMouseOver (false))
        showFeedback (message, helpKey);
}

void BrevinAudioProcessorEditor::postLine (const juce::String& line)
{
    // Lines caused by building the editor or by a state restore are not the user's doing.
    if (! readyForFeedback || processorRef.isRestoringState.load (std::memory_order_relaxed))
        return;

    feedbackText = line;
    feedbackTicksLeft = kFeedbackTicks;
    messageStrip.setTextColour (Theme::gActive->text);
    messageStrip.setText (feedbackText);
}

void BrevinAudioProcessorEditor::timerCallback()
{
    if (feedbackTicksLeft > 0 && --feedbackTicksLeft == 0)
        messageStrip.setText ({});
}

int BrevinAudioProcessorEditor::currentThemeIndex()
{
    auto* settings = appProperties.getUserSettings();
    if (settings == nullptr)
        return 1;
    // Read the file afresh: another editor (of this host or another) may have switched the theme
    // since this one opened, and the button must toggle from what is really stored.
    settings->reload();
    return settings->getIntValue ("theme", 1);
}

void BrevinAudioProcessorEditor::setTheme (int themeIndex)
{
    const bool dark = themeIndex > 0;
    if (auto* settings = appProperties.getUserSettings())
    {
        settings->setValue ("theme", dark ? 1 : 0);
        // Written now rather than after the save delay, so a host that quits soon keeps it.
        settings->saveIfNeeded();
    }
    Theme::gActive = dark ? &Theme::kDark : &Theme::kLight;
    applyTheme();
}

void BrevinAudioProcessorEditor::applyTheme()
{
    Theme::applyTo (lookAndFeel, *Theme::gActive);
    sendLookAndFeelChange();
    repaint();
}

void BrevinAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (Theme::gActive->background);
}

void BrevinAudioProcessorEditor::resized()
{
    const int w = juce::jmax (1, getWidth());
    const int h = juce::jmax (1, getHeight());
    const float scale = juce::jmin (static_cast<float> (w) / kCanvasWidth, static_cast<float> (h) / kCanvasHeight);
    const int scaledWidth = juce::roundToInt (static_cast<float> (kCanvasWidth) * scale);
    // Centred across, top-aligned: spare height shows the background below the canvas.
    const int x0 = juce::jmax (0, (w - scaledWidth) / 2);
    content.setTransform (juce::AffineTransform::scale (scale).translated (static_cast<float> (x0), 0.0f));
    content.setBounds (0, 0, kCanvasWidth, kCanvasHeight);

    duckView.setBounds (16, 16, 380, 380);
    controlsPanel.setBounds (406, 16, 240, 380);
    messageStrip.setBounds (16, 406, 630, 36);
}
