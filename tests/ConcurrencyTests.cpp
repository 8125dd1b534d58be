#include "EngineTestSupport.h"
#include "MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace TestSupport;

// A host's three threads at once: the audio thread runs blocks, an automation thread moves the
// parameters, and the message thread reads the telemetry, the parameters and the state, and now
// and then restores a state. Built under ThreadSanitizer in CI, where any race is a report.
TEST (Concurrency, AudioAutomationAndMessageThreadsTogether)
{
    BrevinAudioProcessor p;
    ScriptedPlayHead head;
    p.setPlayHead (&head);
    p.prepareToPlay (48000.0, 256);

    juce::MemoryBlock savedState;
    p.getStateInformation (savedState);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<int> changes { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        double ppq = 0.0;
        while (! stop.load())
        {
            head.playing = (blocks.load() / 200) % 4 != 3;
            head.ppq = ppq;
            ppq += 256.0 * 2.0 / 48000.0;
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, 256);
            p.processBlock (buffer, midi);
            blocks.fetch_add (1);
        }
    });

    std::thread automation ([&] {
        juce::Random random (5);
        const auto params = p.getParameters();
        while (! stop.load())
        {
            auto* param = params[random.nextInt (params.size())];
            param->beginChangeGesture();
            param->setValueNotifyingHost (random.nextFloat());
            param->endChangeGesture();
            changes.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    int reads = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (3);
    while (std::chrono::steady_clock::now() < end)
    {
        for (int b = 0; b < BrevinAudioProcessor::kNumBins; ++b)
            EXPECT_LE (p.outputPeaks[b].load (std::memory_order_relaxed), 0.5f);
        const float phase = p.displayPhase.load (std::memory_order_relaxed);
        EXPECT_TRUE (phase >= 0.0f && phase <= 1.0f);
        const float gain = p.displayGain.load (std::memory_order_relaxed);
        EXPECT_TRUE (gain >= 0.0f && gain <= 1.0f);
        const float depth = rawParam (p, "duckdepth");
        EXPECT_TRUE (depth >= 0.0f && depth <= 1.0f);

        juce::MemoryBlock state;
        p.getStateInformation (state);
        EXPECT_NE (juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize())),
                   nullptr);
        if (++reads % 25 == 0)
            p.setStateInformation (savedState.getData(), static_cast<int> (savedState.getSize()));

        // This thread is the message thread, so the parameter tree's timer runs as in a host.
        pumpMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    stop = true;
    audio.join();
    automation.join();

    EXPECT_GT (blocks.load(), 100);
    EXPECT_GT (changes.load(), 100);
    EXPECT_GT (reads, 100);
}
