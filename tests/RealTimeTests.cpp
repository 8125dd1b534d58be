/*
 * Checks that audio processing makes no allocation, lock, sleep, yield or I/O call. It does this
 * by defining those C library functions in the test program itself as versions that count and then
 * call the real ones. watchedCalls resets the counters, raises the thread-local tWatching flag
 * around one callable and returns how many counted calls it made, while note keeps the first name
 * seen for failure messages. InterposerSeesEachFamily shows the counting reaches each family; the
 * block tests then require zero calls from processBlock, or zero allocations from a built VST3's
 * process call.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <thread>
#include <time.h>
#include <unistd.h>

#ifdef BREVIN_VST3_BINARY
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include "Vst3Plugin.h"

#include <vector>
#endif

// This program replaces the C library's allocation, locking, sleeping and I/O entry points with
// counting forwarders. Every call made from the C++ runtime, JUCE or the plug-in goes through
// them; a call counts while the calling thread has `tWatching` set.
namespace
{
// Thread-local, so calls that other threads make at the same time are not counted.
thread_local bool tWatching = false;
// Shared by all threads, but only written while the writing thread is watching.
std::atomic<int> gCalls { 0 };
std::atomic<int> gAllocations { 0 };
// Only the first name is kept, for the failure message; relaxed order is enough because the thread
// that writes the counters is the one that reads them.
std::atomic<const char*> gFirstCall { nullptr };
std::atomic<const char*> gFirstAllocation { nullptr };

// Runs inside malloc itself, so it touches only atomics and string literals and never allocates,
// which would recurse.
void note (const char* what, bool allocation = false) noexcept
{
    if (! tWatching)
        return;
    gCalls.fetch_add (1, std::memory_order_relaxed);
    const char* none = nullptr;
    // Storing from null succeeds only if nothing has been stored yet, so later calls never replace
    // the first name.
    gFirstCall.compare_exchange_strong (none, what);
    if (allocation)
    {
        gAllocations.fetch_add (1, std::memory_order_relaxed);
        // Reset because a failed exchange above writes the current value into `none`.
        none = nullptr;
        gFirstAllocation.compare_exchange_strong (none, what);
    }
}

// The next definition of `name` after this program's, looked up on first use. dlsym allocates
// at most through malloc, which forwards without a lookup, so this cannot recurse.
template <typename Fn>
Fn next (std::atomic<Fn>& cache, const char* name) noexcept
{
    // Relaxed order is enough: threads racing here each look up the same symbol and store the same
    // pointer.
    auto fn = cache.load (std::memory_order_relaxed);
    if (fn == nullptr)
    {
        // RTLD_NEXT skips this program's own definition, so the call reaches the library's version
        // instead of looping back into the forwarder.
        fn = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
        cache.store (fn, std::memory_order_relaxed);
    }
    return fn;
}
} // namespace

// Defines an extern "C" function with the library's signature that notes its own name and then
// calls the next definition with the same arguments; each expansion keeps its own static cache of
// the looked-up pointer.
#define BREVIN_FORWARD(ret, name, params, args)              \
    extern "C" ret name params                               \
    {                                                        \
        note (#name);                                        \
        static std::atomic<ret (*) params> real { nullptr }; \
        return next (real, #name) args;                      \
    }

extern "C"
{
// The allocation replacements call these internal entry points directly, so they need no symbol
// lookup and cannot come back into this file.
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);

// One line each, as a table.
// clang-format off
void* malloc (size_t size) { note ("malloc", true); return __libc_malloc (size); }
void* calloc (size_t count, size_t size) { note ("calloc", true); return __libc_calloc (count, size); }
void* realloc (void* p, size_t size) { note ("realloc", true); return __libc_realloc (p, size); }
void free (void* p) { if (p != nullptr) note ("free", true); __libc_free (p); } // free (nullptr) does nothing
void* memalign (size_t alignment, size_t size) { note ("memalign", true); return __libc_memalign (alignment, size); }
// aligned_alloc goes to the same memalign entry point, with alignment first as in memalign.
void* aligned_alloc (size_t alignment, size_t size) { note ("aligned_alloc", true); return __libc_memalign (alignment, size); }
// clang-format on

int posix_memalign (void** out, size_t alignment, size_t size)
{
    note ("posix_memalign", true);
    *out = __libc_memalign (alignment, size);
    // posix_memalign reports failure through its return value rather than errno, so a null result
    // becomes ENOMEM.
    return *out != nullptr ? 0 : ENOMEM;
}
}

// clang-format off
BREVIN_FORWARD (int, pthread_mutex_lock, (pthread_mutex_t* m), (m))
BREVIN_FORWARD (int, pthread_mutex_trylock, (pthread_mutex_t* m), (m))
BREVIN_FORWARD (int, pthread_mutex_timedlock, (pthread_mutex_t* m, const timespec* t), (m, t))
BREVIN_FORWARD (int, pthread_rwlock_rdlock, (pthread_rwlock_t* l), (l))
BREVIN_FORWARD (int, pthread_rwlock_wrlock, (pthread_rwlock_t* l), (l))
BREVIN_FORWARD (int, pthread_spin_lock, (pthread_spinlock_t* l), (l))
BREVIN_FORWARD (int, pthread_cond_wait, (pthread_cond_t* c, pthread_mutex_t* m), (c, m))
BREVIN_FORWARD (int, pthread_cond_timedwait, (pthread_cond_t* c, pthread_mutex_t* m, const timespec* t), (c, m, t))
BREVIN_FORWARD (int, sem_wait, (sem_t* s), (s))
BREVIN_FORWARD (int, sem_timedwait, (sem_t* s, const timespec* t), (s, t))
// clang-format on
BREVIN_FORWARD (int, usleep, (useconds_t us), (us))
BREVIN_FORWARD (unsigned, sleep, (unsigned s), (s))
BREVIN_FORWARD (int, nanosleep, (const timespec* t, timespec* rest), (t, rest))
BREVIN_FORWARD (int, clock_nanosleep, (clockid_t c, int flags, const timespec* t, timespec* rest), (c, flags, t, rest))
BREVIN_FORWARD (int, sched_yield, (), ())
BREVIN_FORWARD (ssize_t, write, (int fd, const void* data, size_t size), (fd, data, size))
BREVIN_FORWARD (ssize_t, read, (int fd, void* data, size_t size), (fd, data, size))

extern "C" long syscall (long number, ...)
{
    // Counted as a call but not as an allocation.
    note ("syscall");
    va_list args;
    va_start (args, number);
    // The variadic arguments cannot be passed on as a list, so six longs are read from it and the
    // call is made again with them.
    long a[6];
    for (auto& v : a)
        v = va_arg (args, long);
    va_end (args);
    static std::atomic<long (*) (long, ...)> real { nullptr };
    return next (real, "syscall") (number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

using namespace TestSupport;

namespace
{
// Counts the watched calls that `fn` makes on this thread.
template <typename Fn>
int watchedCalls (Fn&& fn)
{
    // Reset before the flag goes up, so only fn's own calls are counted and named.
    gCalls = 0;
    gAllocations = 0;
    gFirstCall = nullptr;
    gFirstAllocation = nullptr;
    tWatching = true;
    fn();
    tWatching = false;
    return gCalls.load();
}
} // namespace

TEST (RealTime, InterposerSeesEachFamily)
{
    std::mutex mutex;
    const struct
    {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        { "allocation", [] { juce::MemoryBlock block (64); } },
        { "std::mutex", [&] { std::lock_guard<std::mutex> lock (mutex); } },
        { "juce::CriticalSection",
          [] {
              juce::CriticalSection cs;
              const juce::ScopedLock lock (cs);
          } },
        { "sleep", [] { std::this_thread::sleep_for (std::chrono::microseconds (1)); } },
        { "yield", [] { std::this_thread::yield(); } },
        { "write", [] { EXPECT_EQ (::write (-1, "", 0), -1); } },
    };
    for (const auto& c : cases)
        EXPECT_GT (watchedCalls (c.call), 0) << c.name;
}

TEST (RealTime, ProcessBlockAllocatesLocksAndSleepsNever)
{
    EngineFixture f;
    juce::Random random (11);
    juce::MidiBuffer midi;
    const int sizes[] = { 0, 1, 7, 64, 511, 512, 2048 };

    // The sample rate switches every 400 blocks: multiples of 800 use 44.1 kHz, the others 96 kHz
    // (block 0 at 44.1, 400 at 96, 800 at 44.1); prepareToPlay is outside watchedCalls, so it may
    // allocate.
    for (int block = 0; block < 3000; ++block)
    {
        if (block % 400 == 0)
            f.proc.prepareToPlay (block % 800 == 0 ? 44100.0 : 96000.0, 512);
        // Every 17th block has no position, every third run of 40 blocks is stopped, every 9th
        // jumps to a random ppq from -10 to 90, and every 23rd has no tempo.
        f.head.present = block % 17 != 0;
        f.head.playing = (block / 40) % 3 != 2;
        f.head.ppq = (block % 9 == 0) ? random.nextDouble() * 100.0 - 10.0 : block * 0.03;
        f.head.bpm = (block % 23 == 0) ? std::optional<double> {} : 40.0 + random.nextDouble() * 200.0;
        // About one parameter in four gets a new random value each block, set outside the watched
        // call.
        for (auto* param : f.proc.getParameters())
            if (random.nextInt (4) == 0)
                param->setValueNotifyingHost (random.nextFloat());

        // Sizes run from 0 to 2048, four times the 512 that prepareToPlay was given.
        const int numSamples = sizes[random.nextInt (static_cast<int> (std::size (sizes)))];
        // One or two channels at random; the buffer and its samples are made before watching
        // starts.
        juce::AudioBuffer<float> buffer (1 + random.nextInt (2), numSamples);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

        const int calls = watchedCalls ([&] { f.proc.processBlock (buffer, midi); });
        // Stops at the first block that called anything and names the first function it hit.
        ASSERT_EQ (calls, 0) << "block " << block << " called " << gFirstCall.load();
    }
}

#ifdef BREVIN_VST3_BINARY
// The VST3 as a host runs it, the framework's wrapper around processBlock included: its process
// call allocates nothing. (The wrapper takes the processor's callback lock, uncontended, around
// each block, as every JUCE plug-in does: locks are not counted here.)
TEST (RealTime, Vst3ProcessAllocatesNever)
{
    using namespace Steinberg;
    Vst3Hosting::Vst3Plugin plugin;
    ASSERT_TRUE (plugin.open (BREVIN_VST3_BINARY, Vst3Hosting::Vst3Plugin::Parts::component));
    Vst::IComponent* component = plugin.component;
    Vst::IAudioProcessor* processor = nullptr;
    // The audio interface is reached through the component; queryInterface adds a reference that
    // release gives back at the end.
    ASSERT_EQ (component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor)), kResultOk);

    constexpr int kMaxBlock = 512;
    Vst::SpeakerArrangement in = Vst::SpeakerArr::kStereo, out = Vst::SpeakerArr::kStereo;
    // Stereo in and out on one bus each, a layout the bus test above shows is accepted.
    ASSERT_EQ (processor->setBusArrangements (&in, 1, &out, 1), kResultTrue);
    component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    // Realtime mode, 32-bit samples and a 512-sample maximum block at 48 kHz.
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, kMaxBlock, 48000.0 };
    ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
    ASSERT_EQ (component->setActive (true), kResultOk);
    processor->setProcessing (true);

    std::vector<float> left (kMaxBlock), right (kMaxBlock);
    // The same two arrays serve as input and output, so each block is processed in place.
    float* channels[] { left.data(), right.data() };
    Vst::AudioBusBuffers inputBus {}, outputBus {};
    inputBus.numChannels = outputBus.numChannels = 2;
    inputBus.channelBuffers32 = outputBus.channelBuffers32 = channels;
    Vst::ProcessContext context {};
    // Playing, with a valid tempo and musical position, so each block carries a host position.
    context.state =
        Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kProjectTimeMusicValid;
    context.sampleRate = 48000.0;
    context.tempo = 124.0;
    Vst::ProcessData data {};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    data.processContext = &context;

    juce::Random random (5);
    const int sizes[] { 1, 64, 333, kMaxBlock };
    for (int block = 0; block < 400; ++block)
    {
        // Block sizes up to the maximum given in setupProcessing; only the samples in use get new
        // input.
        data.numSamples = sizes[random.nextInt (static_cast<int> (std::size (sizes)))];
        for (int i = 0; i < data.numSamples; ++i)
            left[static_cast<size_t> (i)] = right[static_cast<size_t> (i)] = random.nextFloat() * 2.0f - 1.0f;
        watchedCalls ([&] { processor->process (data); });
        ASSERT_EQ (gAllocations.load(), 0) << "block " << block << " called " << gFirstAllocation.load();
        // Advances the musical position by the block's length in quarter notes at 124 BPM: 512
        // samples at 48 kHz add 512 × 124 / 60 / 48000 ≈ 0.0220.
        context.projectTimeMusic += data.numSamples * 124.0 / 60.0 / 48000.0;
    }

    // Processing is shut down in the reverse order from how it was started.
    processor->setProcessing (false);
    component->setActive (false);
    processor->release();
}
#endif
