// Hosts open and close the editor at any time, while audio runs and while a project's state is
// being restored. Under the sanitizer build this also proves that nothing leaks or outlives it.
#include "EditorTestSupport.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace TestSupport;
using Access = EditorTestAccess;

namespace
{
juce::MemoryBlock stateWith (float rate, float depth, float on)
{
    BrevinAudioProcessor source;
    setParam (source, "duckrate", rate);
    setParam (source, "duckdepth", depth);
    setParam (source, "duckon", on);
    juce::MemoryBlock block;
    source.getStateInformation (block);
    return block;
}

// Runs blocks on its own thread, as a host's audio thread does, until destroyed.
class AudioThread
{
public:
    explicit AudioThread (BrevinAudioProcessor& p) : processor (p)
    {
        processor.prepareToPlay (48000.0, 256);
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        stop.store (true);
        thread.join();
    }

    int blocksRun() const { return blocks.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, 256);
            processor.processBlock (buffer, midi);
            blocks.fetch_add (1);
        }
    }

    BrevinAudioProcessor& processor;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};
} // namespace

TEST_F (EditorFixture, Survives200OpensAndClosesWhileAudioRunsAndStateIsRestored)
{
    // Rate and on/off differ between the two states: their controls report host changes, so a
    // restore that slipped past the guard would post a line.
    const juce::MemoryBlock states[] = { stateWith (0.0f, 0.3f, 0.0f), stateWith (4.0f, 0.9f, 1.0f) };
    AudioThread audio (processor);

    for (int i = 0; i < 200; ++i)
    {
        auto& editor = openEditor();
        const auto& state = states[i % 2];
        processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        pumpMessages();
        Access::tick (editor, 2);
        ASSERT_EQ (stripText(), "") << "open " << i;
        ASSERT_EQ (Access::rateBox (editor).getSelectedItemIndex(), i % 2 == 0 ? 0 : 4) << "open " << i;
        closeEditor();
        // Whatever the restore queued for the closed editor is delivered now and must find nothing.
        pumpMessages();
    }

    EXPECT_GT (audio.blocksRun(), 0);
    EXPECT_FLOAT_EQ (rawParam (processor, "duckdepth"), 0.9f);
}
