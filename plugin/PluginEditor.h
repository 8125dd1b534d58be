#pragma once

#include "DuckView.h"
#include "PluginProcessor.h"

#include <functional>

// The editor's own drawing of the standard widgets: flat rounded buttons and combo box, one
// 15-high font for every text, a plain knob with a pointer dot, and popup menus placed inside
// the plug-in window rather than in windows of their own.
class DuckLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr float kFontHeight = 15.0f;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    juce::Font getPopupMenuFont() override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options& options) override;
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label) override;
    juce::Font getLabelFont (juce::Label& label) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
};

// The rounded bar along the bottom of the editor that shows one line of text.
class MessageStrip : public juce::Component
{
public:
    MessageStrip();
    ~MessageStrip() override = default;

    void setText (const juce::String& text);
    void setTextColour (juce::Colour colour);
    juce::String getText() const { return label.getText(); }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Label label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageStrip)
};

class BrevinAudioProcessorEditor;

// The right-hand column: the on/off button, the rate selector, the four dials and the theme and
// manual buttons. Each control is bound to its parameter and reports changes to the editor.
class ControlsPanel : public juce::Component
{
public:
    static constexpr const char* kManualUrl = "https://marrowby.audio/brevin/manual";

    ControlsPanel (BrevinAudioProcessor& processor, BrevinAudioProcessorEditor& editor);
    ~ControlsPanel() override = default;

    // The theme button names the theme in force; the editor sets it when it opens.
    void setThemeButtonText (const juce::String& text) { themeButton.setButtonText (text); }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    friend struct EditorTestAccess;

    using APVTS = juce::AudioProcessorValueTreeState;
    using ValueToText = std::function<juce::String (double)>;

    void setupDial (juce::Slider& dial, juce::Label& label, const juce::String& name, const juce::String& paramID,
                    ValueToText valueToText);

    BrevinAudioProcessor& processor;
    BrevinAudioProcessorEditor& editor;

    juce::TextButton duckButton;
    juce::Label rateLabel;
    juce::ComboBox rateBox;
    juce::Slider depthDial, attackDial, releaseDial, shapeDial;
    juce::Label depthLabel, attackLabel, releaseLabel, shapeLabel;
    juce::TextButton themeButton;
    juce::TextButton manualButton;

    // Declared after the controls so they detach before the controls go.
    std::unique_ptr<APVTS::ButtonAttachment> duckAttachment;
    std::unique_ptr<APVTS::ComboBoxAttachment> rateAttachment;
    juce::OwnedArray<APVTS::SliderAttachment> dialAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlsPanel)
};

// The plug-in window: a fixed 662 x 458 canvas scaled into a resizable window, holding the duck
// view, the controls and the message strip. It shows a feedback line for about two seconds after
// each action and keeps the light or dark theme in a per-user settings file.
class BrevinAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    static constexpr int kCanvasWidth = 662;
    static constexpr int kCanvasHeight = 458;
    static constexpr int kFeedbackTicks = 60;

    explicit BrevinAudioProcessorEditor (BrevinAudioProcessor& processor);
    ~BrevinAudioProcessorEditor() override;

    // Shows the message, then " - " and the help text of the key when there is one.
    void showFeedback (const juce::String& message, juce::StringRef helpKey);
    // As above, but only while the mouse is pressed on or hovers over `source`: changes that do
    // not come from the user's hand (automation, state recall) stay silent.
    void showFeedback (juce::Component& source, const juce::String& message, juce::StringRef helpKey);

    // A value above 0 selects dark, anything else light; stored and applied at once.
    void setTheme (int themeIndex);
    // The stored theme: 1 dark (also when nothing is stored), anything else light.
    int currentThemeIndex();
    void applyTheme();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentSizeChanged() override {}

private:
    friend struct EditorTestAccess;

    void timerCallback() override;
    void postLine (const juce::String& line);

    BrevinAudioProcessor& processorRef;
    DuckLookAndFeel lookAndFeel;
    juce::ApplicationProperties appProperties;
    MessageStrip messageStrip;
    juce::String feedbackText;
    int feedbackTicksLeft = 0;
    bool readyForFeedback = false;
    DuckView duckView;
    ControlsPanel controlsPanel;
    juce::Component content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrevinAudioProcessorEditor)
};
