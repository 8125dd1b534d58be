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

// This program replaces the C library's allocation, locking, sleeping and I/O entry points with
// counting forwarders. Every call made from the C++ runtime, JUCE or the plug-in goes through
// them; a call counts while the calling thread has `tWatching` set.
namespace
{
thread_local bool tWatching = false;
std::atomic<int> gCalls { 0 };
std::atomic<const char*> gFirstCall { nullptr };

void note (const char* what) noexcept
{
    if (! tWatching)
        return;
    gCalls.fetch_add (1, std::memory_order_relaxed);
    const char* none = nullptr;
    gFirstCall.compare_exchange_strong (none, what);
}

// The next definition of `name` after this program's, looked up on first use. dlsym allocates
// at most through malloc, which forwards without a lookup, so this cannot recurse.
template <typename Fn>
Fn next (std::atomic<Fn>& cache, const char* name) noexcept
{
    auto fn = cache.load (std::memory_order_relaxed);
    if (fn == nullptr)
    {
        fn = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
        cache.store (fn, std::memory_order_relaxed);
    }
    return fn;
}
} // namespace

#define BREVIN_FORWARD(ret, name, params, args)              \
    extern "C" ret name params                               \
    {                                                        \
        note (#name);                                        \
        static std::atomic<ret (*) params> real { nullptr }; \
        return next (real, #name) args;                      \
    }

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);

// One line each, as a table.
// clang-format off
void* malloc (size_t size) { note ("malloc"); return __libc_malloc (size); }
void* calloc (size_t count, size_t size) { note ("calloc"); return __libc_calloc (count, size); }
void* realloc (void* p, size_t size) { note ("realloc"); return __libc_realloc (p, size); }
void free (void* p) { note ("free"); __libc_free (p); }
void* memalign (size_t alignment, size_t size) { note ("memalign"); return __libc_memalign (alignment, size); }
void* aligned_alloc (size_t alignment, size_t size) { note ("aligned_alloc"); return __libc_memalign (alignment, size); }
// clang-format on

int posix_memalign (void** out, size_t alignment, size_t size)
{
    note ("posix_memalign");
    *out = __libc_memalign (alignment, size);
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
    note ("syscall");
    va_list args;
    va_start (args, number);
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
    gCalls = 0;
    gFirstCall = nullptr;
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

    for (int block = 0; block < 3000; ++block)
    {
        if (block % 400 == 0)
            f.proc.prepareToPlay (block % 800 == 0 ? 44100.0 : 96000.0, 512);
        f.head.present = block % 17 != 0;
        f.head.playing = (block / 40) % 3 != 2;
        f.head.ppq = (block % 9 == 0) ? random.nextDouble() * 100.0 - 10.0 : block * 0.03;
        f.head.bpm = (block % 23 == 0) ? std::optional<double> {} : 40.0 + random.nextDouble() * 200.0;
        for (auto* param : f.proc.getParameters())
            if (random.nextInt (4) == 0)
                param->setValueNotifyingHost (random.nextFloat());

        const int numSamples = sizes[random.nextInt (static_cast<int> (std::size (sizes)))];
        juce::AudioBuffer<float> buffer (1 + random.nextInt (2), numSamples);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

        const int calls = watchedCalls ([&] { f.proc.processBlock (buffer, midi); });
        ASSERT_EQ (calls, 0) << "block " << block << " called " << gFirstCall.load();
    }
}
