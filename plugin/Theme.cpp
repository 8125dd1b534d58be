/*
 * Defines the light and dark palettes, the process-wide active-palette pointer (which starts on
 * the dark one) and two helpers that take a palette onto a look-and-feel or a graphics context.
 * applyTo first resets the look-and-feel to JUCE's stock scheme of the same brightness and then
 * overwrites a fixed set of widget colour ids, so switching themes is just another call with the
 * other palette. paintPanel reads only the panel and panelOutline roles.
 */
#include "Theme.h"

namespace Theme
{
// The initialisers follow the member order of Palette: the dark flag, then background, panel,
// panelOutline, controlFill, controlOutline, accent, text, meter and playhead.
const Palette kLight { false,
                       juce::Colour (0xFFFFFFFF),
                       juce::Colour (0xFFFFFFFF),
                       juce::Colour (0xFFA8B8D4),
                       juce::Colour (0xFFFFFFFF),
                       juce::Colour (0xFF7090B8),
                       juce::Colour (0xFF2070D0),
                       juce::Colour (0xFF1F3A5C),
                       juce::Colour (0xFF8FB8E8),
                       juce::Colour (0xFF4AB86B) };

const Palette kDark { true,
                      juce::Colour (0xFF323E44),
                      juce::Colour (0xFF202036),
                      juce::Colour (0xFF404060),
                      juce::Colour (0xFF3A3A5C),
                      juce::Colour (0xFF555577),
                      juce::Colour (0xFF00D4FF),
                      juce::Colour (0xFFC8C8D8),
                      juce::Colour (0xFF3D6A8A),
                      juce::Colour (0xFF5EC77D) };

const Palette* gActive = &kDark;

void applyTo (juce::LookAndFeel_V4& lookAndFeel, const Palette& palette)
{
    using juce::LookAndFeel_V4;
    // Colour ids missing from the table below keep whatever this factory scheme gives them, so the
    // scheme must be set first; setting it afterwards would wipe out the palette's colours.
    lookAndFeel.setColourScheme (palette.isDark ? LookAndFeel_V4::getDarkColourScheme()
                                                : LookAndFeel_V4::getLightColourScheme());

    // The on and off states of a button get the same fill and text colour, and the combo box arrow
    // shares the outline colour.
    const std::pair<int, juce::Colour> colours[] = {
        { juce::ResizableWindow::backgroundColourId, palette.background },
        { juce::Label::textColourId, palette.text },
        { juce::TextButton::buttonColourId, palette.controlFill },
        { juce::TextButton::buttonOnColourId, palette.controlFill },
        { juce::TextButton::textColourOffId, palette.text },
        { juce::TextButton::textColourOnId, palette.text },
        { juce::ComboBox::backgroundColourId, palette.controlFill },
        { juce::ComboBox::outlineColourId, palette.controlOutline },
        { juce::ComboBox::textColourId, palette.text },
        { juce::ComboBox::arrowColourId, palette.controlOutline },
        { juce::PopupMenu::backgroundColourId, palette.panel },
        { juce::PopupMenu::textColourId, palette.text },
        { juce::PopupMenu::highlightedBackgroundColourId, palette.accent },
        // Black reads better on the dark theme's cyan, white on the light theme's blue.
        { juce::PopupMenu::highlightedTextColourId, palette.isDark ? juce::Colours::black : juce::Colours::white },
    };
    for (const auto& [id, colour] : colours)
        lookAndFeel.setColour (id, colour);
}

void paintPanel (juce::Graphics& g, juce::Rectangle<float> bounds, const Palette& palette)
{
    constexpr float cornerRadius = 6.0f;
    g.setColour (palette.panel);
    g.fillRoundedRectangle (bounds, cornerRadius);
    g.setColour (palette.panelOutline);
    // The stroke is centred on the path, so shrinking the rectangle by half a pixel keeps the
    // whole 1-pixel outline inside the bounds that were filled.
    g.drawRoundedRectangle (bounds.reduced (0.5f), cornerRadius, 1.0f);
}
} // namespace Theme
