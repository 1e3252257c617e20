// Writes the 43 factory cabinet impulse responses as 24-bit FLAC files.
//
// Every IR comes from a small parametric model of a miked loudspeaker cabinet:
//   - the speaker's resonance in its box (a second-order high-pass with a bump),
//   - a few cabinet body modes and a low-mid scoop,
//   - a presence region and the ragged peaks and dips of cone break-up,
//   - the cone's high-frequency roll-off, shifted by the microphone position,
//   - an off-axis tilt, proximity bass, and the comb filter of a nearby reflection,
//   - for the long captures, a faint room tail.
// The magnitude response is turned into a minimum-phase impulse response through
// the real cepstrum, so every IR starts sharply and rings like a real capture.
//
// The output is deterministic: every random choice comes from a seeded generator.
// Usage: halvorne_irgen <output folder>

#include "dsp/ComplexFft.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;
constexpr int kFftOrder = 16;
constexpr int kFftSize = 1 << kFftOrder;

using Complex = std::complex<double>;

// splitmix64: small, portable and fully deterministic.
struct Random
{
    explicit Random (std::uint64_t seed) : state (seed) {}

    std::uint64_t next()
    {
        state += 0x9e3779b97f4a7c15ULL;
        auto z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    double uniform() { return (double) (next() >> 11) * (1.0 / 9007199254740992.0); }
    double range (double lo, double hi) { return lo + (hi - lo) * uniform(); }

    std::uint64_t state;
};

// Forward, or inverse scaled by 1/n. The inverse runs the forward transform with conjugate
// twiddles: the angle it is given is -2 pi / size, so its negation is the inverse's own angle.
void fft (std::vector<Complex>& data, bool inverse)
{
    if (! inverse)
    {
        forwardComplexFft (data, [] (double angle) { return Complex (std::cos (angle), std::sin (angle)); });
        return;
    }

    forwardComplexFft (data, [] (double angle) { return Complex (std::cos (-angle), std::sin (-angle)); });
    for (auto& x : data)
        x /= (double) data.size();
}

// A bell on a logarithmic frequency axis: gainDb at centre, half-height width in octaves.
double bellDb (double f, double centre, double gainDb, double widthOct)
{
    const auto d = std::log2 (f / centre) / widthOct;
    return gainDb * std::exp (-0.5 * d * d);
}

enum class Cab
{
    closed412,
    closed212,
    open112,
    open210,
    open212,
    bass810,
    bass410Horn,
    bass115,
    bass215
};

enum class Mic
{
    cap,
    cone,
    edge,
    offAxis,
    back,
    room
};

struct CabinetModel
{
    double resonanceHz, resonanceQ;
    double openBackDb;            // low-frequency cancellation of an open back
    double modeHz[3], modeDb[3];  // body modes
    double scoopHz, scoopDb;
    double presenceHz, presenceDb;
    double cutoffHz;
    int cutoffOrder;
    double breakupDb;             // spread of the break-up peaks and dips
    double hornDb;                // 0 = no horn, else its level relative to the woofer band
};

CabinetModel cabinetFor (Cab cab)
{
    switch (cab)
    {
        case Cab::closed412:   return { 82, 1.7, 0,  { 118, 205, 330 }, { 2.5, -1.5, 1.5 }, 520, -3.0, 2600, 4.5, 5200, 6, 4.0, 0 };
        case Cab::closed212:   return { 95, 1.4, 0,  { 132, 240, 410 }, { 2.0, -2.0, 1.0 }, 600, -2.5, 2900, 4.0, 5600, 6, 4.5, 0 };
        case Cab::open112:     return { 115, 0.9, 5, { 160, 290, 520 }, { 1.5, -1.0, 2.0 }, 700, -1.5, 2400, 3.5, 5900, 5, 5.0, 0 };
        case Cab::open210:     return { 130, 0.8, 6, { 185, 330, 610 }, { 1.0, 1.5, -1.0 }, 760, -1.0, 3100, 5.0, 6400, 5, 5.5, 0 };
        case Cab::open212:     return { 105, 1.0, 4, { 150, 270, 480 }, { 2.0, -1.5, 1.5 }, 650, -2.0, 2700, 4.0, 5700, 5, 4.5, 0 };
        case Cab::bass810:     return { 58, 1.2, 0,  { 96, 175, 300 },  { 2.0, -1.5, 1.5 }, 480, -2.0, 1500, 2.5, 4300, 5, 3.0, 0 };
        case Cab::bass410Horn: return { 63, 1.1, 0,  { 104, 190, 340 }, { 1.5, -1.0, 2.0 }, 520, -2.5, 1700, 3.0, 3600, 6, 3.0, -14 };
        case Cab::bass115:     return { 44, 1.4, 0,  { 82, 150, 260 },  { 2.5, -2.0, 1.0 }, 420, -1.5, 1100, 2.0, 2600, 6, 2.5, 0 };
        case Cab::bass215:     return { 47, 1.3, 0,  { 88, 160, 285 },  { 2.0, -1.0, 1.5 }, 450, -2.0, 1250, 2.5, 2900, 6, 2.5, 0 };
    }
    return {};
}

struct MicModel
{
    double brightnessOct;   // roll-off shift in octaves
    double presenceDb;      // added to the cabinet's presence
    double tiltDbPerOct;    // off-axis loss above 2.5 kHz
    double proximityDb;     // bass lift of a close microphone
    int distanceSamples;    // leading silence from the microphone's distance
    double reflectionMs, reflectionGain;
    double polarity;
    double roomDb;          // room level relative to the direct sound; a live room adds reflections
};

MicModel micFor (Mic mic)
{
    switch (mic)
    {
        case Mic::cap:     return { 0.30, 2.0, 0.0, 2.5, 6, 1.10, 0.18, 1.0, -48 };
        case Mic::cone:    return { 0.00, 0.5, 0.5, 2.0, 9, 1.35, 0.20, 1.0, -48 };
        case Mic::edge:    return { -0.45, -2.0, 1.0, 1.5, 12, 1.60, 0.22, 1.0, -47 };
        case Mic::offAxis: return { -0.20, -1.0, 4.0, 1.0, 10, 1.25, 0.25, 1.0, -46 };
        case Mic::back:    return { -0.60, -3.0, 2.0, 3.5, 40, 0.90, 0.30, -1.0, -44 };
        case Mic::room:    return { -0.35, -1.5, 2.5, 0.0, 150, 3.70, 0.45, 1.0, -32 };
    }
    return {};
}

struct Row
{
    const char* file;    // base name; ".flac" is appended
    Cab cab;
    Mic micLeft;
    Mic micRight;        // same as micLeft for a mono IR
    bool stereo;
    int length;          // samples at 48 kHz
};

// Every capture is cut at 200 ms at most. The first fifteen are exactly 200 ms: the
// trims of states from earlier releases are converted against that length.
const std::array<Row, 43> kRows { {
    { "ER01_Closed412_Cap",        Cab::closed412,   Mic::cap,     Mic::cap,     false, 9600 },
    { "ER02_Closed412_Edge",       Cab::closed412,   Mic::edge,    Mic::edge,    false, 9600 },
    { "ER03_Closed412_Cone",       Cab::closed412,   Mic::cone,    Mic::cone,    false, 9600 },
    { "ER04_Closed412_OffAxis",    Cab::closed412,   Mic::offAxis, Mic::offAxis, false, 9600 },
    { "ER05_Closed412_Room",       Cab::closed412,   Mic::room,    Mic::room,    false, 9600 },
    { "ER06_Closed212_Cap",        Cab::closed212,   Mic::cap,     Mic::cap,     false, 9600 },
    { "ER07_Closed212_Edge",       Cab::closed212,   Mic::edge,    Mic::edge,    false, 9600 },
    { "ER08_Closed212_Cone",       Cab::closed212,   Mic::cone,    Mic::cone,    false, 9600 },
    { "ER09_Closed212_OffAxis",    Cab::closed212,   Mic::offAxis, Mic::offAxis, false, 9600 },
    { "ER10_Closed212_Room",       Cab::closed212,   Mic::room,    Mic::room,    false, 9600 },

    { "TS01_Open112_Cap",          Cab::open112,     Mic::cap,     Mic::cap,     false, 9600 },
    { "TS02_Open112_Edge",         Cab::open112,     Mic::edge,    Mic::edge,    false, 9600 },
    { "TS03_Open112_Back",         Cab::open112,     Mic::back,    Mic::back,    false, 9600 },
    { "TS04_Open112_Room",         Cab::open112,     Mic::room,    Mic::room,    false, 9600 },
    { "TS05_Open210_Cap",          Cab::open210,     Mic::cap,     Mic::cap,     false, 9600 },
    { "TS06_Open210_Edge",         Cab::open210,     Mic::edge,    Mic::edge,    false, 8640 },
    { "TS07_Open210_OffAxis",      Cab::open210,     Mic::offAxis, Mic::offAxis, false, 8640 },
    { "TS08_Open210_Back",         Cab::open210,     Mic::back,    Mic::back,    false, 8640 },
    { "TS09_Open212_Cap",          Cab::open212,     Mic::cap,     Mic::cap,     false, 8640 },
    { "TS10_Open212_Cone",         Cab::open212,     Mic::cone,    Mic::cone,    false, 8640 },
    { "TS11_Open212_Edge",         Cab::open212,     Mic::edge,    Mic::edge,    false, 8640 },
    { "TS12_Open212_Room",         Cab::open212,     Mic::room,    Mic::room,    false, 9360 },

    { "LT01_Bass810_Cap",          Cab::bass810,     Mic::cap,     Mic::cap,     false, 9120 },
    { "LT02_Bass810_Cone",         Cab::bass810,     Mic::cone,    Mic::cone,    false, 9120 },
    { "LT03_Bass810_Edge",         Cab::bass810,     Mic::edge,    Mic::edge,    false, 9120 },
    { "LT04_Bass810_Room",         Cab::bass810,     Mic::room,    Mic::room,    false, 9360 },
    { "LT05_Bass410Horn_Cap",      Cab::bass410Horn, Mic::cap,     Mic::cap,     false, 9120 },
    { "LT06_Bass410Horn_Cone",     Cab::bass410Horn, Mic::cone,    Mic::cone,    false, 9120 },
    { "LT07_Bass410Horn_Edge",     Cab::bass410Horn, Mic::edge,    Mic::edge,    false, 9120 },
    { "LT08_Bass410Horn_OffAxis",  Cab::bass410Horn, Mic::offAxis, Mic::offAxis, false, 9120 },
    { "LT09_Bass115_Cap",          Cab::bass115,     Mic::cap,     Mic::cap,     false, 9360 },
    { "LT10_Bass115_Cone",         Cab::bass115,     Mic::cone,    Mic::cone,    false, 9360 },
    { "LT11_Bass115_Edge",         Cab::bass115,     Mic::edge,    Mic::edge,    false, 9360 },
    { "LT12_Bass115_Room",         Cab::bass115,     Mic::room,    Mic::room,    false, 9360 },
    { "LT13_Bass215_Cap",          Cab::bass215,     Mic::cap,     Mic::cap,     false, 9360 },
    { "LT14_Bass215_Cone",         Cab::bass215,     Mic::cone,    Mic::cone,    false, 9360 },
    { "LT15_Bass215_Edge",         Cab::bass215,     Mic::edge,    Mic::edge,    false, 9360 },

    { "TM01_Closed412_CapEdge",    Cab::closed412,   Mic::cap,     Mic::edge,    true,  8640 },
    { "TM02_Closed212_ConeRoom",   Cab::closed212,   Mic::cone,    Mic::room,    true,  9360 },
    { "TM03_Open112_CapBack",      Cab::open112,     Mic::cap,     Mic::back,    true,  8640 },
    { "TM04_Open210_CapOffAxis",   Cab::open210,     Mic::cap,     Mic::offAxis, true,  8640 },
    { "TM05_Bass810_CapRoom",      Cab::bass810,     Mic::cap,     Mic::room,    true,  9360 },
    { "TM06_Bass115_CapEdge",      Cab::bass115,     Mic::cap,     Mic::edge,    true,  9360 },
} };

// The speaker of one capture: the cabinet model with this unit's own tolerances
// and break-up pattern. Both microphones of a stereo row share it.
struct Speaker
{
    CabinetModel model;
    std::array<double, 12> breakupHz {}, breakupDb {}, breakupWidth {};
};

Speaker makeSpeaker (Cab cab, Random& random)
{
    Speaker s;
    s.model = cabinetFor (cab);
    auto& m = s.model;
    m.resonanceHz *= random.range (0.94, 1.06);
    m.resonanceQ *= random.range (0.9, 1.1);
    for (int i = 0; i < 3; ++i)
    {
        m.modeHz[i] *= random.range (0.92, 1.08);
        m.modeDb[i] += random.range (-0.7, 0.7);
    }
    m.presenceHz *= random.range (0.9, 1.1);
    m.presenceDb += random.range (-1.0, 1.0);
    m.cutoffHz *= random.range (0.93, 1.07);

    for (size_t i = 0; i < s.breakupHz.size(); ++i)
    {
        s.breakupHz[i] = 1400.0 * std::pow (2.0, random.range (0.0, 2.7));
        s.breakupDb[i] = m.breakupDb * random.range (-1.0, 1.0);
        s.breakupWidth[i] = random.range (0.05, 0.22);
    }
    return s;
}

// Magnitude (linear) of the miked speaker at frequency f.
double magnitudeAt (const Speaker& s, const MicModel& mic, double f)
{
    const auto& m = s.model;
    double db = 0.0;

    const auto x = f / m.resonanceHz;
    const auto hp = (x * x) / std::sqrt ((1.0 - x * x) * (1.0 - x * x) + (x / m.resonanceQ) * (x / m.resonanceQ));
    db += 20.0 * std::log10 (std::max (hp, 1e-9));
    db -= m.openBackDb / (1.0 + (f / 140.0) * (f / 140.0)) * (f > m.resonanceHz * 0.5 ? 1.0 : f / (m.resonanceHz * 0.5));
    db += mic.proximityDb / (1.0 + (f / 220.0) * (f / 220.0)) * std::min (1.0, x);

    for (int i = 0; i < 3; ++i)
        db += bellDb (f, m.modeHz[i], m.modeDb[i], 0.12);
    db += bellDb (f, m.scoopHz, m.scoopDb, 0.9);
    db += bellDb (f, m.presenceHz, m.presenceDb + mic.presenceDb, 0.7);
    for (size_t i = 0; i < s.breakupHz.size(); ++i)
        db += bellDb (f, s.breakupHz[i], s.breakupDb[i], s.breakupWidth[i]);

    const auto cutoff = m.cutoffHz * std::pow (2.0, mic.brightnessOct);
    db -= 10.0 * std::log10 (1.0 + std::pow (f / cutoff, 2.0 * m.cutoffOrder));
    if (f > 2500.0)
        db -= mic.tiltDbPerOct * std::log2 (f / 2500.0);

    auto lin = std::pow (10.0, db / 20.0);

    if (m.hornDb != 0.0)
    {
        // A compression horn: a band from about 3 to 11 kHz, added to the woofers.
        const auto lo = f / 3000.0;
        const auto hornHp = (lo * lo) / std::sqrt ((1.0 - lo * lo) * (1.0 - lo * lo) + 2.0 * lo * lo);
        const auto hornLp = 1.0 / std::sqrt (1.0 + std::pow (f / (11000.0 * std::pow (2.0, mic.brightnessOct)), 8.0));
        auto hornDb = m.hornDb - (f > 2500.0 ? mic.tiltDbPerOct * std::log2 (f / 2500.0) : 0.0);
        lin += std::pow (10.0, hornDb / 20.0) * hornHp * hornLp;
    }

    return std::max (lin, 1e-6);
}

// One microphone's impulse response, kFftSize samples, minimum phase plus the
// microphone's distance and the reflections it picks up.
std::vector<double> captureMic (const Speaker& speaker, const MicModel& mic, Random& random)
{
    std::vector<Complex> spectrum ((size_t) kFftSize);
    for (int k = 0; k <= kFftSize / 2; ++k)
    {
        const auto f = std::max (1.0, (double) k * kRate / kFftSize);
        const auto mag = k == 0 ? 1e-6 : magnitudeAt (speaker, mic, f);
        spectrum[(size_t) k] = std::log (mag);
        if (k > 0 && k < kFftSize / 2)
            spectrum[(size_t) (kFftSize - k)] = std::log (mag);
    }

    // Real cepstrum, folded onto positive quefrencies: the minimum-phase version
    // of the same magnitude.
    fft (spectrum, true);
    for (int n = 1; n < kFftSize / 2; ++n)
    {
        spectrum[(size_t) n] *= 2.0;
        spectrum[(size_t) (kFftSize - n)] = 0.0;
    }
    for (auto& c : spectrum)
        c = Complex (c.real(), 0.0);
    fft (spectrum, false);
    for (auto& c : spectrum)
        c = std::exp (c);

    // Reflections: one from the nearest surface (baffle edge, floor), low-passed;
    // a room microphone gets a few more, later and darker.
    const auto reflectionMs = mic.reflectionMs * random.range (0.9, 1.1);
    const auto reflectionGain = mic.reflectionGain * random.range (0.85, 1.15);
    const int extraReflections = mic.roomDb > -40.0 ? 4 : 0;
    std::array<double, 5> delays {}, gains {};
    delays[0] = reflectionMs * 0.001 * kRate;
    gains[0] = reflectionGain;
    for (int i = 1; i <= extraReflections; ++i)
    {
        delays[(size_t) i] = random.range (3.0, 11.0) * 0.001 * kRate;
        gains[(size_t) i] = random.range (0.12, 0.3); // walls and floor reflect in phase
    }

    for (int k = 0; k <= kFftSize / 2; ++k)
    {
        const auto f = (double) k * kRate / kFftSize;
        const auto w = 2.0 * kPi * (double) k / kFftSize;
        Complex path (1.0, 0.0);
        for (int i = 0; i <= extraReflections; ++i)
        {
            const auto darkening = 1.0 / std::sqrt (1.0 + std::pow (f / (i == 0 ? 7000.0 : 3500.0), 2.0));
            path += gains[(size_t) i] * darkening * std::polar (1.0, -w * delays[(size_t) i]);
        }
        spectrum[(size_t) k] *= path * mic.polarity;
        if (k > 0 && k < kFftSize / 2)
            spectrum[(size_t) (kFftSize - k)] = std::conj (spectrum[(size_t) k]);
    }

    fft (spectrum, true);

    std::vector<double> out ((size_t) kFftSize, 0.0);
    const auto distance = mic.distanceSamples + (int) random.range (0.0, 4.0);
    for (int n = 0; n + distance < kFftSize; ++n)
        out[(size_t) (n + distance)] = spectrum[(size_t) n].real();
    return out;
}

// Fades the body of the capture out over [start, end) with a half cosine.
void fadeOut (std::vector<double>& x, int start, int end)
{
    for (int n = start; n < (int) x.size(); ++n)
    {
        const auto g = n >= end ? 0.0 : 0.5 * (1.0 + std::cos (kPi * (n - start) / (double) (end - start)));
        x[(size_t) n] *= g;
    }
}

bool writeRow (const Row& row, int index, const juce::File& folder)
{
    Random random (0x48616c766f726e65ULL + (std::uint64_t) index * 7919u);
    const auto speaker = makeSpeaker (row.cab, random);

    const int channels = row.stereo ? 2 : 1;
    std::vector<std::vector<double>> capture;

    for (int ch = 0; ch < channels; ++ch)
    {
        const auto mic = micFor (ch == 0 ? row.micLeft : row.micRight);
        auto x = captureMic (speaker, mic, random);
        x.resize ((size_t) row.length, 0.0);

        // The close response dies away within 200 ms; fade it so the cut is clean.
        const int bodyEnd = std::min (row.length, (int) (0.19 * kRate));
        fadeOut (x, (int) (bodyEnd * 0.72), bodyEnd);
        capture.push_back (std::move (x));
    }

    double peak = 0.0;
    for (auto& x : capture)
        for (auto v : x)
            peak = std::max (peak, std::abs (v));

    // Captures come at slightly different levels, as real ones do.
    const auto target = std::pow (10.0, random.range (-4.0, -0.5) / 20.0);
    juce::AudioBuffer<float> buffer (channels, row.length);
    for (int ch = 0; ch < channels; ++ch)
        for (int n = 0; n < row.length; ++n)
            buffer.setSample (ch, n, (float) (capture[(size_t) ch][(size_t) n] * target / peak));

    // A line per IR for a quick look: where it starts and how long it rings above -60 dB.
    int onset = -1, ringEnd = 0;
    for (int n = 0; n < row.length; ++n)
        for (int ch = 0; ch < channels; ++ch)
            if (std::abs (buffer.getSample (ch, n)) > target * 1e-3)
            {
                onset = onset < 0 ? n : onset;
                ringEnd = n;
            }
    std::printf ("%-28s %d ch %6d samples, onset %4d, above -60 dB until %5.1f ms\n",
                 row.file, channels, row.length, onset, 1000.0 * ringEnd / kRate);

    const auto file = folder.getChildFile (juce::String (row.file) + ".flac");
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;

    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream.get(), kRate, (unsigned int) channels, 24, {}, 8));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, row.length);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "cannot create %s\n", argv[1]);
        return 1;
    }

    for (size_t i = 0; i < kRows.size(); ++i)
    {
        if (! writeRow (kRows[i], (int) i, folder))
        {
            std::fprintf (stderr, "failed to write %s\n", kRows[i].file);
            return 1;
        }
    }
    return 0;
}
