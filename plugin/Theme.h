#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The two colour themes of the editor. Every component that paints itself reads the active
// palette at the start of each paint, so a switch shows at the next repaint.
namespace Theme
{
// A dark flag and nine opaque role colours; transparency is applied where a colour is drawn.
struct Palette
{
    bool isDark;
    juce::Colour background;     // editor window
    juce::Colour panel;          // rounded panels, popup menu background
    juce::Colour panelOutline;   // outline of the rounded panels
    juce::Colour controlFill;    // buttons, combo box, dial knob
    juce::Colour controlOutline; // control outlines, dial rim, the duck view's quarter lines
    juce::Colour accent;         // dial pointer, highlighted menu item, gain curve
    juce::Colour text;           // every text
    juce::Colour meter;          // the duck view's level bars
    juce::Colour playhead;       // the duck view's playhead and live-gain dot
};

extern const Palette kLight;
extern const Palette kDark;

// The palette in use, shared by every editor in the process; message thread only, never null.
extern const Palette* gActive;

// Puts a palette into a look-and-feel: JUCE's factory scheme of the same brightness, rebuilt
// each time so nothing of an earlier theme survives, then the widget colours of the palette.
void applyTo (juce::LookAndFeel_V4& lookAndFeel, const Palette& palette);

// The rounded panel behind the duck view, the controls and the message strip.
void paintPanel (juce::Graphics& g, juce::Rectangle<float> bounds, const Palette& palette);
} // namespace Theme
