#include <gtest/gtest.h>

#include "processor/TarnwellAudioProcessor.h"
#include "state/Presets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

// Switching factory presets while a note plays, as the preset arrows do: the sound changes
// through the chain's crossfades and never drops out, except where the power amp changes its
// tube or class (or comes back on after it was off): its switch-over then fades the old
// configuration out (20 ms), stays muted while the new one settles (200 ms) and fades the new
// one in (20 ms).

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;
constexpr float kQuiet = 0.001f;                    // -60 dBFS
constexpr int kTimerPeriod = (int) (kRate / 30.0);   // the processor's 30 Hz timer
constexpr int kSettleSamples = (int) (0.45 * kRate);
constexpr int kSteadySamples = (int) (0.15 * kRate);
constexpr int kWatchSamples = (int) (0.5 * kRate);

constexpr double kCrossfadeMs = 20.0;
constexpr double kAmpSwitchOverMs = 20.0 + 200.0 + 20.0;

/** A held open A string through a DI: a 110 Hz tone with falling harmonics, peaking near -9 dBFS. */
class DiNote
{
public:
    float next()
    {
        float x = 0.0f;
        for (int k = 1; k <= 12; ++k)
            x += (0.2f / (float) k) * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * k * (double) t / kRate + 0.7 * k);
        ++t;
        return x;
    }

private:
    long long t = 0;
};

/** The power amp as a preset sets it. */
struct Amp
{
    bool on = false;
    int tube = 0;
    int topology = 0;

    bool switchesOverTo (const Amp& next) const
    {
        return next.on && (! on || tube != next.tube || topology != next.topology);
    }
};

/** Plays the note through a processor as the audio device does, block by block, with the
    processor's timer ticking between blocks as often as the message thread runs it, and
    presets loaded between two blocks as the preset arrows load them. */
class Player
{
public:
    Player() { processor.prepareToPlay (kRate, kBlock); }

    /** Plays n samples; returns the longest run, in ms, in which every output channel stays
        below -60 dBFS. */
    double play (int n)
    {
        int run = 0, longest = 0;
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;

        for (int done = 0; done < n; done += kBlock)
        {
            for (int i = 0; i < kBlock; ++i)
            {
                const float x = note.next();
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            processor.processBlock (buffer, midi);

            for (int i = 0; i < kBlock; ++i)
            {
                const float level = std::max (std::abs (buffer.getSample (0, i)), std::abs (buffer.getSample (1, i)));
                run = level < kQuiet ? run + 1 : 0;
                longest = std::max (longest, run);
            }

            sinceTick += kBlock;
            if (sinceTick >= kTimerPeriod)
            {
                sinceTick -= kTimerPeriod;
                processor.timerCallback();
            }
        }
        return 1000.0 * longest / kRate;
    }

    bool load (const FactoryPreset& preset)
    {
        return ! processor.loadPresetData (preset.data, preset.size, preset.name).has_value();
    }

    Amp amp()
    {
        auto value = [this] (const char* id) { return (int) std::lround (processor.parameters.getRawParameterValue (id)->load()); };
        return { processor.isAmpOn(), value ("tubeType"), value ("tubeTopo") };
    }

    TarnwellAudioProcessor processor;

private:
    DiNote note;
    int sinceTick = 0;
};

struct Switch
{
    juce::String from, to;
    bool ampSwitchOver = false;
    double steadyMs = 0.0;   // longest quiet stretch while the first preset played on
    double gapMs = 0.0;      // longest quiet stretch after the switch
};
} // namespace

TEST (PresetSwitchGap, FactoryPresetSwitchesPlayOnWithoutAGap)
{
    const auto presets = listFactoryPresets();
    ASSERT_GE (presets.size(), 2u);

    Player player;
    std::vector<Switch> switches;

    for (size_t a = 0; a < presets.size(); ++a)
        for (size_t b = 0; b < presets.size(); ++b)
        {
            if (a == b)
                continue;

            Switch s { presets[a].name, presets[b].name };
            ASSERT_TRUE (player.load (presets[a])) << s.from;
            const auto ampBefore = player.amp();
            player.play (kSettleSamples);
            s.steadyMs = player.play (kSteadySamples);

            ASSERT_TRUE (player.load (presets[b])) << s.to;
            s.ampSwitchOver = ampBefore.switchesOverTo (player.amp());
            s.gapMs = player.play (kWatchSamples);
            switches.push_back (s);
        }

    std::printf ("[ gaps     ] longest stretch below -60 dBFS after a preset switch (48 kHz, %d-sample blocks);\n"
                 "[ gaps     ] * = the power amp switches over to another tube or class, or comes back on\n", kBlock);
    double worst = 0.0, worstAmp = 0.0;
    for (const auto& s : switches)
    {
        std::printf ("[ gaps     ] %-12s -> %-12s %s %6.1f ms\n", s.from.toRawUTF8(), s.to.toRawUTF8(),
                     s.ampSwitchOver ? "*" : " ", s.gapMs);
        (s.ampSwitchOver ? worstAmp : worst) = std::max (s.ampSwitchOver ? worstAmp : worst, s.gapMs);
    }
    std::printf ("[ gaps     ] %d switches: worst %.1f ms without an amp switch-over, %.1f ms with one\n",
                 (int) switches.size(), worst, worstAmp);

    for (const auto& s : switches)
    {
        EXPECT_LT (s.steadyMs, 1.0) << s.from << " drops out while it plays";
        EXPECT_LE (s.gapMs, s.ampSwitchOver ? kAmpSwitchOverMs : kCrossfadeMs) << s.from << " -> " << s.to;
    }
}

TEST (PresetSwitchGap, BassGrowlAndBreakupPlayOnWhenTheTubeStays)
{
    // The two differ in tube (KT88 and EL34), cabinets, the second slot, effects and level.
    // With the tube held, everything else changes without a gap.
    const auto presets = listFactoryPresets();
    const auto find = [&presets] (const char* name)
    {
        return std::find_if (presets.begin(), presets.end(), [name] (const FactoryPreset& p) { return p.name == name; });
    };
    const auto growl = find ("Bass Growl"), breakup = find ("Breakup");
    ASSERT_TRUE (growl != presets.end() && breakup != presets.end());

    Player player;
    for (const auto& [from, to] : { std::pair { breakup, growl }, std::pair { growl, breakup } })
    {
        ASSERT_TRUE (player.load (*from));
        const auto tube = player.amp().tube;
        player.play (kSettleSamples + kSteadySamples);

        ASSERT_TRUE (player.load (*to));
        ASSERT_TRUE (player.amp().on);
        ASSERT_NE (player.amp().tube, tube);
        auto* tubeType = player.processor.parameters.getParameter ("tubeType");
        tubeType->setValueNotifyingHost (tubeType->convertTo0to1 ((float) tube));

        const double gapMs = player.play (kWatchSamples);
        std::printf ("[ gaps     ] %s -> %s with the tube kept: %.1f ms\n", from->name.toRawUTF8(), to->name.toRawUTF8(), gapMs);
        EXPECT_LE (gapMs, kCrossfadeMs) << from->name << " -> " << to->name;
    }
}
