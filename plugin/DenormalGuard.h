#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

// Flush-to-zero and denormals-are-zero while a block runs, as JUCE's ScopedNoDenormals gives, but
// with no write to the control register when the host's audio thread already runs that way (most
// do): a write to MXCSR serialises the pipeline, twice per block whatever the block's length.
class DenormalGuard
{
public:
#if defined(__SSE__) || defined(_M_X64)
    // MXCSR's flush-to-zero and denormals-are-zero bits.
    static constexpr uint32_t kFlushMask = 0x8040;
    static uint32_t read() noexcept
    {
        return _mm_getcsr();
    }
    static void write (uint32_t value) noexcept
    {
        _mm_setcsr (value);
    }
#elif defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))
    // FPCR's flush-to-zero bit.
    static constexpr uint64_t kFlushMask = uint64_t { 1 } << 24;
    static uint64_t read() noexcept
    {
        uint64_t value = 0;
        asm volatile("mrs %0, fpcr" : "=r"(value));
        return value;
    }
    static void write (uint64_t value) noexcept
    {
        asm volatile("msr fpcr, %0" : : "r"(value));
    }
#else
    // Elsewhere JUCE's own guard, which writes every time.
    static constexpr uint32_t kFlushMask = 0;
    static uint32_t read() noexcept
    {
        return 0;
    }
    static void write (uint32_t) noexcept {}

private:
    juce::ScopedNoDenormals fallback;

public:
#endif

    DenormalGuard() noexcept
    {
        if (! alreadySet())
            write (saved | kFlushMask);
    }

    ~DenormalGuard() noexcept
    {
        if (! alreadySet())
            write (saved);
    }

    DenormalGuard (const DenormalGuard&) = delete;
    DenormalGuard& operator= (const DenormalGuard&) = delete;

private:
    bool alreadySet() const noexcept
    {
        return (saved & kFlushMask) == kFlushMask;
    }

    const decltype (read()) saved = read();
};
