#include "PluginEditor.h"

#include "Fonts.h"
#include "Theme.h"

//==============================================================================
void DuckLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                            const juce::Colour& backgroundColour,
                                            bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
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
    const auto colourId = button.getToggleState() ? juce::TextButton::textColourOnId
                                                  : juce::TextButton::textColourOffId;
    g.setColour (button.findColour (colourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.setFont (getTextButtonFont (button, button.getHeight()));

    const int yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    g.drawFittedText (button.getButtonText(), 3, yIndent + 1, button.getWidth() - 6,
                      button.getHeight() - 2 * yIndent, juce::Justification::centred, 1);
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
                                        float sliderPosProportional, float rotaryStartAngle,
                                        float rotaryEndAngle, juce::Slider&)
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
