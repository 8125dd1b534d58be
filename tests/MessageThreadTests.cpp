// The message thread that a Linux plug-in binary runs until a host drives its event loop (our
// patched copy of JUCE's): it must sleep while idle and still deliver messages and timers at once,
// hand over to a host-driven loop and back, and start and stop cleanly as instances come and go.
// This program has no JUCE initialiser in main: each test sets JUCE up as a plug-in does.

// Before the X headers, whose macros (None, Bool) break GoogleTest's.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "juce_LinuxMessageThread.h"

#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
#if JUCE_MAJOR_VERSION >= 8
using juce::detail::HostDrivenEventLoop;
using juce::detail::MessageThread;
#else
using juce::HostDrivenEventLoop;
using juce::MessageThread;
#endif

// What an instance of the plug-in holds, in the wrappers' order.
struct PluginInstance
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::SharedResourcePointer<MessageThread> messageThread;
};

// Runs fn on the message thread and waits for it; false if it did not run within a second.
template <typename Fn>
bool runOnMessageThread (Fn&& fn)
{
    juce::WaitableEvent done;
    juce::MessageManager::callAsync ([&] {
        fn();
        done.signal();
    });
    return done.wait (1000);
}

long threadId()
{
    return static_cast<long> (syscall (SYS_gettid));
}

// Voluntary and involuntary context switches of one of this process's threads.
long contextSwitches (long tid)
{
    std::ifstream status ("/proc/self/task/" + std::to_string (tid) + "/status");
    long total = 0;
    for (std::string line; std::getline (status, line);)
        if (line.find ("ctxt_switches:") != std::string::npos)
            total += std::stol (line.substr (line.find (':') + 1));
    return total;
}

int entriesIn (const char* folder)
{
    int count = 0;
    if (DIR* dir = opendir (folder))
    {
        while (readdir (dir) != nullptr)
            ++count;
        closedir (dir);
    }
    return count;
}

struct OneShot : juce::Timer
{
    void timerCallback() override
    {
        stopTimer();
        firedAt = juce::Time::getMillisecondCounterHiRes();
        fired.signal();
    }

    double firedAt = 0.0;
    juce::WaitableEvent fired;
};
} // namespace

TEST (MessageThread, DeliversAsyncCallsAndTimersAndSleepsWhileIdle)
{
    PluginInstance instance;

    long tid = 0;
    ASSERT_TRUE (runOnMessageThread ([&] { tid = threadId(); }));
    EXPECT_NE (tid, threadId());

    // Half a second with nothing to do: a thread that polls wakes hundreds of times.
    const auto before = contextSwitches (tid);
    juce::Thread::sleep (500);
    EXPECT_LE (contextSwitches (tid) - before, 5) << "the idle message thread keeps waking";

    for (int delayMs : { 1, 40, 200 })
    {
        OneShot timer;
        double startedAt = 0.0;
        ASSERT_TRUE (runOnMessageThread ([&] {
            startedAt = juce::Time::getMillisecondCounterHiRes();
            timer.startTimer (delayMs);
        }));
        ASSERT_TRUE (timer.fired.wait (2000)) << delayMs << " ms timer";
        EXPECT_LT (timer.firedAt - startedAt - delayMs, 50.0) << delayMs << " ms timer";
    }
}

TEST (MessageThread, HandsOverToAHostDrivenLoopAndBack)
{
    PluginInstance instance;
    {
        // A host with a run loop (a VST3 editor's frame) makes its own thread the message thread.
        juce::SharedResourcePointer<HostDrivenEventLoop> hostLoop;
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        bool ran = false;
        juce::MessageManager::callAsync ([&] { ran = true; });
        hostLoop->processPendingEvents();
        EXPECT_TRUE (ran);
    }
    long tid = 0;
    ASSERT_TRUE (runOnMessageThread ([&] { tid = threadId(); })) << "the message thread did not come back";
    EXPECT_NE (tid, threadId());
}

// A host loading and unloading the plug-in: every thread and descriptor goes with the last
// instance, and no stop waits for a message that nothing sends.
TEST (MessageThread, StartsAndStopsAHundredTimes)
{
    {
        PluginInstance warmUp; // JUCE's own one-time singletons
    }
    const auto threads = entriesIn ("/proc/self/task");
    const auto descriptors = entriesIn ("/proc/self/fd");

    for (int i = 0; i < 100; ++i)
    {
        PluginInstance instance;
        ASSERT_TRUE (runOnMessageThread ([] {})) << "instance " << i;
    }

    EXPECT_EQ (entriesIn ("/proc/self/task"), threads);
    EXPECT_EQ (entriesIn ("/proc/self/fd"), descriptors);
}
