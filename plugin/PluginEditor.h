#pragma once

#include "PluginProcessor.h"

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
    void drawButtonText (juce::Graphics& g, juce::TextButton& button,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getPopupMenuFont() override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options& options) override;
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;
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

// Temporary until the real editor lands.
class BrevinAudioProcessorEditor : public juce::GenericAudioProcessorEditor
{
public:
    explicit BrevinAudioProcessorEditor (BrevinAudioProcessor& p) : GenericAudioProcessorEditor (p) {}
};
