// A JACK client pair that drives one render through a plug-in host on the same server: it feeds
// a steady level into the host, starts the transport (and moves it while rolling), records the
// host's output from the first rolling cycle and logs the transport JACK reported in every
// recorded cycle. The server runs freewheeling for the render, so no cycle is dropped and the
// timing is exact however loaded the machine is.
//
// Usage: BrevinJackRig --client NAME --start FRAME --frames N --wav OUT.wav --log OUT.txt
//                      [--bpm TEMPO] [--level L] [--relocate AFTER:TARGET]... [--timeout SECONDS]
//                      [--tempo AFTER:TEMPO --transport-commands FIFO]
// The roll waits until the timebase master reports bars and beats (at TEMPO when given, to
// single precision, which is how jack_transport keeps it). A relocate moves the transport to
// frame TARGET once AFTER frames have been recorded. A tempo change asks jack_transport (through
// the FIFO its commands come from) for TEMPO once AFTER frames have been recorded, holding the
// freewheeling cycle until it has read the command, so it lands at the same frame every run.

#include "FloatCompare.h"

#include <jack/jack.h>
#include <jack/transport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int kChannels = 2;

struct Relocate
{
    jack_nframes_t after = 0;
    jack_nframes_t target = 0;
    bool requested = false;
};

struct CycleLog
{
    jack_nframes_t recordedAt = 0;
    jack_nframes_t frames = 0;
    jack_transport_state_t state = JackTransportStopped;
    jack_position_t position {};
};

struct Rig
{
    jack_client_t* source = nullptr;
    jack_client_t* recorder = nullptr;
    jack_port_t* outs[kChannels] {};
    jack_port_t* ins[kChannels] {};

    float level = 0.5f;
    jack_nframes_t wanted = 0;
    std::vector<Relocate> relocates;

    // Filled by the recorder's process callback only; sized before activation.
    std::vector<float> audio;
    std::vector<CycleLog> cycles;
    jack_nframes_t recorded = 0;
    size_t numCycles = 0;

    jack_nframes_t tempoAfter = 0;
    std::atomic<bool> tempoRequested { false };
    std::atomic<bool> tempoSent { false };

    std::atomic<bool> go { false };
    std::atomic<bool> started { false };
    bool recording = false;
    std::atomic<bool> done { false };
};

int sourceProcess (jack_nframes_t n, void* arg)
{
    auto& rig = *static_cast<Rig*> (arg);
    for (auto* port : rig.outs)
    {
        auto* out = static_cast<float*> (jack_port_get_buffer (port, n));
        for (jack_nframes_t i = 0; i < n; ++i)
            out[i] = rig.level;
    }
    return 0;
}

int recorderProcess (jack_nframes_t n, void* arg)
{
    auto& rig = *static_cast<Rig*> (arg);
    if (rig.done.load())
        return 0;

    jack_position_t pos;
    const auto state = jack_transport_query (rig.recorder, &pos);

    // A relocate while rolling passes through one cycle of JackTransportStarting, which the host
    // plays too: once the roll has begun, every cycle is recorded.
    rig.recording = rig.recording || state == JackTransportRolling;
    if (! rig.recording)
    {
        if (rig.go.load() && ! rig.started.exchange (true))
            jack_transport_start (rig.recorder);
        return 0;
    }

    const jack_nframes_t take = std::min (n, rig.wanted - rig.recorded);
    for (int c = 0; c < kChannels; ++c)
    {
        const auto* in = static_cast<const float*> (jack_port_get_buffer (rig.ins[c], n));
        for (jack_nframes_t i = 0; i < take; ++i)
            rig.audio[(size_t) (rig.recorded + i) * kChannels + (size_t) c] = in[i];
    }
    if (rig.numCycles < rig.cycles.size())
        rig.cycles[rig.numCycles++] = { rig.recorded, take, state, pos };
    rig.recorded += take;

    for (auto& r : rig.relocates)
    {
        if (! r.requested && rig.recorded >= r.after)
        {
            r.requested = true;
            jack_transport_locate (rig.recorder, r.target);
        }
    }

    // Freewheeling cycles may take as long as they like: wait here for the command to be read.
    if (rig.tempoAfter > 0 && rig.recorded >= rig.tempoAfter && ! rig.tempoRequested.exchange (true))
        for (int i = 0; i < 5000 && ! rig.tempoSent.load(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

    if (rig.recorded >= rig.wanted)
        rig.done.store (true);
    return 0;
}

void writeLe (std::FILE* f, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        std::fputc ((int) ((v >> (8 * i)) & 0xff), f);
}

bool writeFloatWav (const std::string& path, const std::vector<float>& interleaved, uint32_t sampleRate)
{
    std::FILE* f = std::fopen (path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const auto dataBytes = (uint32_t) (interleaved.size() * sizeof (float));
    std::fwrite ("RIFF", 1, 4, f);
    writeLe (f, 36 + dataBytes, 4);
    std::fwrite ("WAVEfmt ", 1, 8, f);
    writeLe (f, 16, 4);
    writeLe (f, 3, 2); // IEEE float
    writeLe (f, kChannels, 2);
    writeLe (f, sampleRate, 4);
    writeLe (f, sampleRate * kChannels * 4, 4);
    writeLe (f, kChannels * 4, 2);
    writeLe (f, 32, 2);
    std::fwrite ("data", 1, 4, f);
    writeLe (f, dataBytes, 4);
    std::fwrite (interleaved.data(), sizeof (float), interleaved.size(), f);
    return std::fclose (f) == 0;
}

bool writeLog (const std::string& path, const Rig& rig)
{
    std::FILE* f = std::fopen (path.c_str(), "w");
    if (f == nullptr)
        return false;
    std::fprintf (f,
                  "# recordedAt frames rolling frame bbtValid bar beat tick ticksPerBeat beatsPerBar beatType bpm\n");
    for (size_t i = 0; i < rig.numCycles; ++i)
    {
        const auto& c = rig.cycles[i];
        const auto& p = c.position;
        std::fprintf (f, "%u %u %d %u %d %d %d %d %.17g %.17g %.17g %.17g\n", c.recordedAt, c.frames,
                      c.state == JackTransportRolling ? 1 : 0, p.frame, (p.valid & JackPositionBBT) != 0 ? 1 : 0, p.bar,
                      p.beat, p.tick, p.ticks_per_beat, (double) p.beats_per_bar, (double) p.beat_type,
                      p.beats_per_minute);
    }
    return std::fclose (f) == 0;
}

bool waitFor (double seconds, const std::atomic<bool>& flag)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    while (! flag.load())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}

bool connect (jack_client_t* client, const std::string& from, const std::string& to)
{
    if (jack_connect (client, from.c_str(), to.c_str()) != 0)
    {
        std::fprintf (stderr, "cannot connect %s to %s\n", from.c_str(), to.c_str());
        return false;
    }
    return true;
}

[[noreturn]] void usage()
{
    std::fprintf (stderr, "usage: BrevinJackRig --client NAME --start FRAME --frames N --wav OUT --log OUT "
                          "[--bpm TEMPO] [--level L] [--relocate AFTER:TARGET]... [--timeout SECONDS] "
                          "[--tempo AFTER:TEMPO --transport-commands FIFO]\n");
    std::exit (2);
}
} // namespace

int main (int argc, char** argv)
{
    Rig rig;
    std::string host, wavPath, logPath, commandFifo, tempoCommand;
    long start = -1;
    double timeout = 60.0;
    double bpm = 0.0;

    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (i + 1 >= argc)
            usage();
        const char* v = argv[++i];
        if (a == "--client")
            host = v;
        else if (a == "--start")
            start = std::atol (v);
        else if (a == "--frames")
            rig.wanted = (jack_nframes_t) std::atol (v);
        else if (a == "--wav")
            wavPath = v;
        else if (a == "--log")
            logPath = v;
        else if (a == "--level")
            rig.level = std::strtof (v, nullptr);
        else if (a == "--bpm")
            bpm = std::atof (v);
        else if (a == "--timeout")
            timeout = std::atof (v);
        else if (a == "--transport-commands")
            commandFifo = v;
        else if (a == "--tempo")
        {
            char tempo[32] = {};
            if (std::sscanf (v, "%u:%31s", &rig.tempoAfter, tempo) != 2)
                usage();
            tempoCommand = std::string ("tempo ") + tempo + "\n";
        }
        else if (a == "--relocate")
        {
            Relocate r;
            if (std::sscanf (v, "%u:%u", &r.after, &r.target) != 2)
                usage();
            rig.relocates.push_back (r);
        }
        else
            usage();
    }
    if (host.empty() || start < 0 || rig.wanted == 0 || wavPath.empty() || logPath.empty()
        || (rig.tempoAfter > 0) == commandFifo.empty())
        usage();

    rig.audio.assign ((size_t) rig.wanted * kChannels, 0.0f);
    rig.cycles.resize (rig.wanted + 16);

    const auto options = (jack_options_t) (JackNoStartServer | JackUseExactName);
    rig.source = jack_client_open ("brevin_source", options, nullptr);
    rig.recorder = jack_client_open ("brevin_recorder", options, nullptr);
    if (rig.source == nullptr || rig.recorder == nullptr)
    {
        std::fprintf (stderr, "no JACK server to join\n");
        return 1;
    }

    for (int c = 0; c < kChannels; ++c)
    {
        const auto n = std::to_string (c + 1);
        rig.outs[c] =
            jack_port_register (rig.source, ("out_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        rig.ins[c] =
            jack_port_register (rig.recorder, ("in_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    jack_set_process_callback (rig.source, sourceProcess, &rig);
    jack_set_process_callback (rig.recorder, recorderProcess, &rig);
    jack_transport_stop (rig.recorder);

    if (jack_activate (rig.source) != 0 || jack_activate (rig.recorder) != 0)
        return 1;

    for (int c = 0; c < kChannels; ++c)
    {
        const auto n = std::to_string (c + 1);
        if (! connect (rig.source, "brevin_source:out_" + n, host + ":audio_in_" + n)
            || ! connect (rig.recorder, host + ":audio_out_" + n, "brevin_recorder:in_" + n))
            return 1;
    }

    // Settle the stopped transport at the start frame, under the timebase master, so the host
    // sees it before the roll.
    jack_transport_locate (rig.recorder, (jack_nframes_t) start);
    const auto settleEnd = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    for (;;)
    {
        jack_position_t pos;
        if (jack_transport_query (rig.recorder, &pos) == JackTransportStopped && pos.frame == (jack_nframes_t) start
            && (pos.valid & JackPositionBBT) != 0 && (bpm <= 0.0 || std::abs (pos.beats_per_minute - bpm) < 1.0e-3))
            break;
        if (std::chrono::steady_clock::now() > settleEnd)
        {
            std::fprintf (stderr, "the transport did not settle at frame %ld under a timebase master\n", start);
            return 1;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    std::this_thread::sleep_for (std::chrono::milliseconds (100));

    const auto sampleRate = jack_get_sample_rate (rig.recorder);
    jack_set_freewheel (rig.recorder, 1);
    rig.go.store (true);
    if (rig.tempoAfter > 0 && waitFor (timeout, rig.tempoRequested))
    {
        if (std::FILE* f = std::fopen (commandFifo.c_str(), "w"))
        {
            std::fputs (tempoCommand.c_str(), f);
            std::fclose (f);
        }
        // jack_transport reads its commands between cycles; give it time before moving on.
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        rig.tempoSent.store (true);
    }
    const bool finished = waitFor (timeout, rig.done);
    jack_set_freewheel (rig.recorder, 0);
    jack_transport_stop (rig.recorder);
    jack_deactivate (rig.recorder);
    jack_deactivate (rig.source);
    jack_client_close (rig.recorder);
    jack_client_close (rig.source);

    if (! finished)
    {
        std::fprintf (stderr, "recorded only %u of %u frames in %g s\n", rig.recorded, rig.wanted, timeout);
        return 1;
    }
    if (rig.tempoAfter > 0)
    {
        bool changed = false;
        for (size_t i = 1; i < rig.numCycles; ++i)
            changed = changed
                      || (rig.cycles[i].state == JackTransportRolling
                          && ! FloatCompare::exactlyEqual (rig.cycles[i].position.beats_per_minute,
                                                           rig.cycles[0].position.beats_per_minute));
        if (! changed)
        {
            std::fprintf (stderr, "jack_transport did not change the tempo\n");
            return 1;
        }
    }
    if (! writeFloatWav (wavPath, rig.audio, sampleRate) || ! writeLog (logPath, rig))
    {
        std::fprintf (stderr, "cannot write %s or %s\n", wavPath.c_str(), logPath.c_str());
        return 1;
    }
    std::printf ("recorded %u frames in %zu cycles\n", rig.recorded, rig.numCycles);
    return 0;
}
