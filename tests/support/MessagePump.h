#pragma once

#include <juce_events/juce_events.h>

// JUCE's own single step of the Linux message loop (juce_linux_Messaging.cpp); the tests' build has
// no modal loops, so a test thread uses it to act as the message thread. JUCE 8 moved it into
// juce::detail.
namespace juce
{
#if JUCE_MAJOR_VERSION >= 8
namespace detail
{
#endif
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
#if JUCE_MAJOR_VERSION >= 8
} // namespace detail
#endif
} // namespace juce

namespace TestSupport
{
// Runs every message already queued (button clicks, async updates, timers due); returns once none
// is left.
inline void pumpMessages()
{
#if JUCE_MAJOR_VERSION >= 8
    using juce::detail::dispatchNextMessageOnSystemQueue;
#else
    using juce::dispatchNextMessageOnSystemQueue;
#endif
    while (dispatchNextMessageOnSystemQueue (true))
    {
    }
}
} // namespace TestSupport
