#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Every heap allocation in this test program goes through these operators; while `counting`
// is set they tally what the code under test asks for on this thread, the audio thread. The
// framework's own threads (its timer and message threads) may allocate meanwhile.
namespace
{
thread_local bool counting = false;
std::atomic<int> allocations { 0 };

void* countedAlloc (std::size_t size)
{
    if (counting)
        allocations.fetch_add (1, std::memory_order_relaxed);
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size)
{
    return countedAlloc (size);
}
void* operator new[] (std::size_t size)
{
    return countedAlloc (size);
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}

using namespace TestSupport;

TEST (RealTime, ProcessBlockNeverAllocates)
{
    EngineFixture f;
    juce::AudioBuffer<float> buffer (2, 1024);
    juce::MidiBuffer midi;
    juce::Random random (3);

    // The counter works: allocating here is seen.
    counting = true;
    delete new int (1);
    counting = false;
    ASSERT_EQ (allocations.exchange (0), 1);

    for (int block = 0; block < 2000; ++block)
    {
        // Playing, stopped, jumping about, with parameters moving between blocks.
        f.head.playing = (block / 50) % 3 != 2;
        f.head.ppq = (block % 7 == 0) ? random.nextDouble() * 64.0 - 8.0 : block * 0.02;
        f.head.bpm = 60.0 + (block % 11) * 13.7;
        setParam (f.proc, "duckrate", static_cast<float> (block % 5));
        setParam (f.proc, "duckdepth", random.nextFloat());
        setParam (f.proc, "duckshape", random.nextFloat() * 2.0f - 1.0f);
        setParam (f.proc, "duckon", block % 13 == 0 ? 0.0f : 1.0f);
        const int numSamples = 1 + random.nextInt (1024);
        buffer.setSize (2, numSamples, false, false, true);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, numSamples);

        counting = true;
        f.proc.processBlock (buffer, midi);
        counting = false;
    }
    EXPECT_EQ (allocations.load(), 0);
}
