#pragma once

#include "HelpText.h"
#include "MessagePump.h"
#include "PluginEditor.h"
#include "Theme.h"

#include <gtest/gtest.h>

#if JUCE_LINUX
#include <dlfcn.h>
#endif

#include <cstdlib>
#include <memory>
#include <optional>

// Reaches the editor's and the panel's parts the way a user or host would see them.
struct EditorTestAccess
{
    using Editor = BrevinAudioProcessorEditor;

    static ControlsPanel& panel (Editor& e) { return e.controlsPanel; }
    static MessageStrip& strip (Editor& e) { return e.messageStrip; }
    static DuckView& duckView (Editor& e) { return e.duckView; }
    static juce::Component& content (Editor& e) { return e.content; }
    static DuckLookAndFeel& lookAndFeel (Editor& e) { return e.lookAndFeel; }
    static int ticksLeft (const Editor& e) { return e.feedbackTicksLeft; }

    // Stops the editor's own 30 Hz timer, so that only tick() counts the feedback line down and a
    // slow machine (a sanitizer build) cannot shorten the count between a post and the ticks.
    static void holdCountdown (Editor& e) { static_cast<juce::Timer&> (e).stopTimer(); }

    // One 30 Hz timer tick, driven directly so a test does not wait two seconds.
    static void tick (Editor& e, int count = 1)
    {
        for (int i = 0; i < count; ++i)
            e.timerCallback();
    }

    static juce::TextButton& duckButton (Editor& e) { return e.controlsPanel.duckButton; }
    static juce::Label& rateLabel (Editor& e) { return e.controlsPanel.rateLabel; }
    static juce::ComboBox& rateBox (Editor& e) { return e.controlsPanel.rateBox; }
    static juce::Slider& depthDial (Editor& e) { return e.controlsPanel.depthDial; }
    static juce::Slider& attackDial (Editor& e) { return e.controlsPanel.attackDial; }
    static juce::Slider& releaseDial (Editor& e) { return e.controlsPanel.releaseDial; }
    static juce::Slider& shapeDial (Editor& e) { return e.controlsPanel.shapeDial; }
    static juce::TextButton& themeButton (Editor& e) { return e.controlsPanel.themeButton; }
    static juce::TextButton& manualButton (Editor& e) { return e.controlsPanel.manualButton; }
};

namespace TestSupport
{
inline juce::Image render (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

// True when every channel of the two colours is within `tolerance` of the other.
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

inline int countPixelsNear (const juce::Image& image, juce::Colour colour, int tolerance = 3)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += near (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;
    return count;
}

#if ! JUCE_WINDOWS
// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv
{
public:
    ScopedEnv (const char* variableName, const std::optional<juce::String>& value) : name (variableName)
    {
        if (const char* old = std::getenv (name))
            previous = juce::String::fromUTF8 (old);
        if (value)
            setenv (name, value->toRawUTF8(), 1);
        else
            unsetenv (name);
    }

    ~ScopedEnv()
    {
        if (previous)
            setenv (name, previous->toRawUTF8(), 1);
        else
            unsetenv (name);
    }

private:
    const char* name;
    std::optional<juce::String> previous;
};

// The editor's settings file for one test, starting missing: on Linux in an XDG configuration
// folder of the test's own (`folder`), so the real settings are never touched.
struct TestSettingsFile
{
    explicit TestSettingsFile (const juce::File& folder)
        : env ("XDG_CONFIG_HOME", folder.getFullPathName()),
          file (folder.getChildFile ("Marrowby Audio/Brevin.settings"))
    {
    }

    ScopedEnv env;
    const juce::File file;
};
#else
// The editor's settings file for one test, starting missing. Windows keeps it in the user's
// application data folder, which no variable moves: the user's file is put aside beside it for
// the test and back afterwards.
class TestSettingsFile
{
public:
    explicit TestSettingsFile (const juce::File&)
    {
        if (file.existsAsFile())
            file.moveFileTo (putAside);
    }

    ~TestSettingsFile()
    {
        file.deleteFile();
        if (putAside.existsAsFile())
            putAside.moveFileTo (file);
    }

    const juce::File file = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                .getChildFile ("Marrowby Audio/Brevin.settings");

private:
    const juce::File putAside = file.getSiblingFile ("Brevin.settings.before-test");
};
#endif

// A settings file that starts missing for one test, and a scratch folder of its own.
struct ScopedConfigHome
{
    juce::File folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("brevin-config", {}, false);
    TestSettingsFile settings { folder };

    ScopedConfigHome() { folder.createDirectory(); }
    ~ScopedConfigHome() { folder.deleteRecursively(); }

    juce::File settingsFile() const { return settings.file; }

    // The stored "theme", or nothing when the file or the key is missing.
    std::optional<int> storedTheme() const
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile file (settingsFile(), options);
        if (! file.containsKey ("theme"))
            return std::nullopt;
        return file.getIntValue ("theme");
    }

    void store (const juce::String& xml) const
    {
        settingsFile().getParentDirectory().createDirectory();
        settingsFile().replaceWithText (xml);
    }
};

// A processor with its editor, in a settings folder of its own.
struct EditorFixture : ::testing::Test
{
    ScopedConfigHome configHome;
    BrevinAudioProcessor processor;
    std::unique_ptr<BrevinAudioProcessorEditor> openedEditor;

    BrevinAudioProcessorEditor& openEditor()
    {
        openedEditor = std::make_unique<BrevinAudioProcessorEditor> (processor);
        EditorTestAccess::holdCountdown (*openedEditor);
        return *openedEditor;
    }

    void closeEditor() { openedEditor.reset(); }
    void TearDown() override { closeEditor(); }

    juce::String stripText() { return EditorTestAccess::strip (*openedEditor).getText(); }
};

#if JUCE_LINUX
// An X display is named (scripts/test.sh starts Xvfb when there is none).
inline bool displayNamed()
{
    return std::getenv ("DISPLAY") != nullptr;
}

// Hosts and JUCE's standalone apps install an X error handler that carries on; a test program
// has Xlib's default, which exits at the first error. JUCE sets window properties whose atoms a
// bare X server without a window manager does not know, so errors do come.
inline void tolerateXErrors()
{
    using Handler = int (*) (void*, void*);
    if (void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
        if (auto* setHandler = reinterpret_cast<Handler (*) (Handler)> (dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
}
#else
inline bool displayNamed()
{
    return true;
}

inline void tolerateXErrors() {}
#endif

// Drives a component on the desktop with the mouse, through its window's event entry points,
// as the windowing system would. Needs an X display (scripts/test.sh starts Xvfb).
class DesktopMouse
{
public:
    explicit DesktopMouse (juce::Component& window) : top (window)
    {
        tolerateXErrors();
        top.addToDesktop (0);
        top.setVisible (true);
    }

    ~DesktopMouse()
    {
        if (isPressed)
            release();
        top.removeFromDesktop();
    }

    static bool displayAvailable()
    {
        return displayNamed() && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }

    // Moves the pointer to a point of `target`, in its own coordinates.
    void moveTo (juce::Component& target, juce::Point<float> local)
    {
        position = top.getLocalPoint (&target, local);
        send (isPressed ? juce::ModifierKeys::leftButtonModifier : 0);
    }

    void moveToCentre (juce::Component& target) { moveTo (target, target.getLocalBounds().getCentre().toFloat()); }

    void press()
    {
        isPressed = true;
        send (juce::ModifierKeys::leftButtonModifier);
    }

    void release()
    {
        isPressed = false;
        send (0);
    }

    void click (juce::Component& target)
    {
        moveToCentre (target);
        press();
        release();
    }

    void wheel (float deltaY)
    {
        juce::MouseWheelDetails details { 0.0f, deltaY, false, false, false };
        peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, position, nextTime(), details);
    }

    juce::ComponentPeer& peer() { return *top.getPeer(); }

private:
    void send (int buttons)
    {
        // JUCE asks the X server where the pointer is when it tests for hovering.
        juce::Desktop::setMousePosition (top.localPointToGlobal (position).roundToInt());
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys (buttons),
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 nextTime());
    }

    juce::int64 nextTime() { return time += 50; }

    juce::Component& top;
    juce::Point<float> position;
    bool isPressed = false;
    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace TestSupport
