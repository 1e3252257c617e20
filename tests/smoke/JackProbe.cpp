// A JACK client of the end-to-end test's own: it plays white noise into the
// application's inputs, records its outputs and checks that what comes back is
// the processed signal: finite, not silent, and darker than the noise (the
// default cabinet removes most of the highs), rather than the input itself.
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double kPlaySeconds = 4.0;
constexpr double kSettleSeconds = 1.0; // the application's soft start and the IR switch

// Shared between JACK's process thread and main through the callback's argument. The vectors get
// their full size before activation, so the callback never allocates, and main reads them only
// after the client is deactivated.
struct Probe
{
    jack_port_t* signal = nullptr;
    jack_port_t* record[2] {};
    std::vector<float> played, recorded[2];
    // Index of the next frame to play and record. At or beyond capacity the callback plays silence
    // and stores nothing, though the count keeps rising.
    std::atomic<size_t> frames { 0 };
    size_t capacity = 0;
    uint32_t seed = 12345;

    // A linear congruential step that wraps modulo 2^32; the fixed seed repeats the same noise in
    // each run. The upper 24 bits fit a float exactly and map to -0.25 up to just under 0.25: 0
    // gives -0.25, 2^23 gives 0.
    float noise()
    {
        seed = seed * 1664525u + 1013904223u;
        return ((float) (seed >> 8) / (float) (1u << 24) * 2.0f - 1.0f) * 0.25f;
    }
};

int process (jack_nframes_t count, void* arg)
{
    auto& probe = *static_cast<Probe*> (arg);
    auto* out = static_cast<float*> (jack_port_get_buffer (probe.signal, count));
    const float* in[2] = { static_cast<float*> (jack_port_get_buffer (probe.record[0], count)),
                           static_cast<float*> (jack_port_get_buffer (probe.record[1], count)) };
    auto at = probe.frames.load (std::memory_order_relaxed);
    for (jack_nframes_t i = 0; i < count; ++i, ++at)
    {
        // The test is per frame because capacity may fall inside a block: the rest of that block
        // is silent and leaves the vectors alone.
        out[i] = at < probe.capacity ? probe.noise() : 0.0f;
        if (at < probe.capacity)
        {
            probe.played[at] = out[i];
            probe.recorded[0][at] = in[0][i];
            probe.recorded[1][at] = in[1][i];
        }
    }
    // Release pairs with the acquire load in main's wait loop, so the samples are visible before
    // the count that covers them.
    probe.frames.store (at, std::memory_order_release);
    return 0;
}

// Energy of the first difference over the energy: about 2 for white noise,
// far less for a signal whose highs were taken away.
double brightness (const std::vector<float>& x, size_t from, size_t to)
{
    double energy = 0.0, diff = 0.0;
    // Starts one past from, so that x[i - 1] stays inside the window. A constant signal gives 0,
    // one alternating between a and -a gives 4.
    for (size_t i = from + 1; i < to; ++i)
    {
        energy += (double) x[i] * x[i];
        const double d = (double) x[i] - x[i - 1];
        diff += d * d;
    }
    return energy > 0.0 ? diff / energy : 0.0;
}

// JACK reads the suffix as a regular expression, hence the $ in the callers' patterns. Takes the
// first match that is neither a hardware port nor the probe's own; empty when there is none.
std::string findPort (jack_client_t* client, const char* suffix, unsigned long flags)
{
    std::string found;
    if (const char** ports = jack_get_ports (client, suffix, JACK_DEFAULT_AUDIO_TYPE, flags))
    {
        for (int i = 0; ports[i] != nullptr && found.empty(); ++i)
            if (std::strncmp (ports[i], "system:", 7) != 0 && std::strncmp (ports[i], "halvorne-probe:", 15) != 0)
                found = ports[i];
        jack_free (ports);
    }
    return found;
}
} // namespace

int main()
{
    jack_status_t status {};
    // Fails when no server is running instead of starting one.
    auto* client = jack_client_open ("halvorne-probe", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::puts ("probe: no JACK server");
        return 1;
    }

    Probe probe;
    const auto rate = jack_get_sample_rate (client);
    probe.capacity = (size_t) (kPlaySeconds * rate);
    probe.played.assign (probe.capacity, 0.0f);
    probe.recorded[0].assign (probe.capacity, 0.0f);
    probe.recorded[1].assign (probe.capacity, 0.0f);
    probe.signal = jack_port_register (client, "signal", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    probe.record[0] = jack_port_register (client, "rec_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    probe.record[1] = jack_port_register (client, "rec_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);

    // The application's ports appear once its window opened the device.
    std::string appIn[2], appOut[2];
    // Up to 300 tries 100 ms apart, about 30 s. The second output ends the wait; a second input is
    // optional and is skipped when connecting.
    for (int attempt = 0; attempt < 300 && appOut[1].empty(); ++attempt)
    {
        appIn[0] = findPort (client, ":in_1$", JackPortIsInput);
        appIn[1] = findPort (client, ":in_2$", JackPortIsInput);
        appOut[0] = findPort (client, ":out_1$", JackPortIsOutput);
        appOut[1] = findPort (client, ":out_2$", JackPortIsOutput);
        if (appIn[1].empty() || appOut[1].empty())
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    if (appIn[0].empty() || appOut[1].empty())
    {
        std::puts ("probe: the application's JACK ports did not appear");
        jack_client_close (client);
        return 1;
    }

    // The callback has to be set before activation, and ports can be connected only after it.
    jack_set_process_callback (client, process, &probe);
    probe.frames.store (probe.capacity + 1); // silent until connected
    if (jack_activate (client) != 0)
        return 1;
    // JACK may have altered the requested name to keep it unique, so the port names are built from
    // the actual one.
    const auto self = std::string (jack_get_client_name (client));
    for (const auto& port : appIn)
        if (! port.empty())
            jack_connect (client, (self + ":signal").c_str(), port.c_str());
    jack_connect (client, appOut[0].c_str(), (self + ":rec_1").c_str());
    jack_connect (client, appOut[1].c_str(), (self + ":rec_2").c_str());
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    probe.frames.store (0, std::memory_order_release);

    // Playing takes about 4 s; the deadline keeps a stalled server from hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (probe.frames.load (std::memory_order_acquire) < probe.capacity && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    jack_deactivate (client);
    jack_client_close (client);

    if (probe.frames.load() < probe.capacity)
    {
        std::puts ("probe: the server stopped running the probe");
        return 1;
    }

    // At 48000 Hz the window runs from frame 48000 to 192000.
    const auto from = (size_t) (kSettleSeconds * rate);
    const auto to = probe.capacity;
    bool finite = true;
    double energy = 0.0, difference = 0.0;
    for (int c = 0; c < 2; ++c)
        for (size_t i = from; i < to; ++i)
        {
            const auto y = (double) probe.recorded[c][i];
            finite = finite && std::isfinite (y);
            energy += y * y;
            // Compared frame by frame with no allowance for latency, so a merely delayed input
            // also differs. The figure is printed but does not decide the result.
            const auto d = y - probe.played[i];
            difference += d * d;
        }
    const auto rms = std::sqrt (energy / (2.0 * (double) (to - from)));
    const auto inputBrightness = brightness (probe.played, from, to);
    const auto outputBrightness = brightness (probe.recorded[0], from, to);
    std::printf ("probe: %s, output rms %.5f, brightness in %.3f out %.3f, difference from input %.3f\n",
                 finite ? "finite" : "NOT FINITE", rms, inputBrightness, outputBrightness,
                 std::sqrt (difference / energy));

    // White noise measures about 2, so the first output must stay below about 1. Silence has
    // brightness 0 and would pass that test; the rms limit rejects it.
    const bool processed = finite && rms > 1.0e-3 && outputBrightness < 0.5 * inputBrightness;
    std::puts (processed ? "probe: processed signal recorded" : "probe: the recording is not the processed signal");
    return processed ? 0 : 1;
}
