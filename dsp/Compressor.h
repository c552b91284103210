#pragma once

#include "dsp/Numeric.h"
#include "dsp/ProcessorWithBypass.h"

#include <atomic>
#include <cstdint>

namespace zufx
{
/** Feed-forward, peak-detecting soft-knee compressor or downward expander,
    left and right unlinked. Every gate, compressor, ducker and de-esser gain
    stage of the products is one; the flag word picks side-chain input,
    gain-reduction output, own bypass, mix and expander mode. */
class Compressor : public ProcessorWithBypass
{
public:
    enum Flags
    {
        flagSidechain = 1 << 0,
        flagGainReductionOutput = 1 << 1,
        flagOwnBypass = 1 << 2,
        flagMix = 1 << 3,
        flagExpander = 1 << 4
    };

    /** What the own "bypass" (flagOwnBypass) stands for. The suite lets it take
        the place of the base's cross-faded "paramBypass"; the single-module
        deliverables keep "paramBypass" for the cross-fade and let "bypass" act
        only on the mix target and the gain-reduction output. */
    enum class OwnBypassRole
    {
        replacesBaseBypass,
        mixAndMeterOnly
    };

    struct Ids
    {
        static constexpr const char* bypass = "bypass";
        static constexpr const char* sidechainDebug = "sidechainDebug";
        static constexpr const char* attack = "attack";
        static constexpr const char* release = "release";
        static constexpr const char* peakFollowerRelease = "pf_release";
        static constexpr const char* threshold = "threshold";
        static constexpr const char* ratio = "ratio";
        static constexpr const char* knee = "knee";
        static constexpr const char* gain = "gain";
        static constexpr const char* mix = "mix";
    };

    /** The static curve of one channel, as plain values for the audio loop. */
    struct GainComputer
    {
        float thresholdLinear = 1.0f;
        float thresholdReciprocal = 1.0f;
        float ratio = 1.0f;
        float ratioReciprocal = 1.0f;
        float thresholdDecibels = 0.0f;
        float kneeDecibels = 0.0f;
        float lowerKneeBound = 1.0f;
        float upperKneeBound = 1.0f;
        bool expander = false;

        /** The linear gain factor for a linear detector level. */
        float computeGain (float detectorLevel) const noexcept;
        /** computeGain over n levels; gains may be levels. */
        void computeGains (const float* levels, float* gains, int n) const noexcept;
    };

    /** One channel's detector and gain. The curve settings are refreshed by the
        audio thread every block and read by the transfer-curve view on the
        message thread: they are atomics behind a sequence count, so a reader
        always gets the settings of one block whole. The rest belongs to the
        audio thread. */
    class ChannelState
    {
    public:
        explicit ChannelState (int flags) noexcept
            : flags (flags)
        {
        }

        /** The present curve's gain for a linear detector level; touches no state. */
        float computeGain (float detectorLevel) const noexcept { return loadSettings().computeGain (detectorLevel); }

        /** Any thread; retries while a block's refresh is under way. */
        GainComputer loadSettings() const noexcept;
        /** The audio thread only. */
        void storeSettings (const GainComputer& settings) noexcept;

        double sampleRate = 44100.0;
        float detectorLevel = 0.0f;
        float smoothedGain = 1.0f;
        float attackCoefficient = 0.0f;
        float releaseCoefficient = 0.0f;
        float peakFollowerCoefficient = 0.0f;

    private:
        std::atomic<float> thresholdLinear{1.0f};
        std::atomic<float> thresholdReciprocal{1.0f};
        std::atomic<float> ratio{1.0f};
        std::atomic<float> ratioReciprocal{1.0f};
        std::atomic<float> thresholdDecibels{0.0f};
        std::atomic<float> kneeDecibels{0.0f};
        std::atomic<float> lowerKneeBound{1.0f};
        std::atomic<float> upperKneeBound{1.0f};
        std::atomic<std::uint32_t> version{0}; // odd while a refresh is under way
        const int flags;
    };

    explicit Compressor (int flags, OwnBypassRole ownBypassRole = OwnBypassRole::replacesBaseBypass);
    ~Compressor() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void reset() override;
    /** As after silence: a graph's prepare starts the detectors at rest and the
        gains where the curve puts silence (an expander shut), not open as a
        reset leaves them. */
    void jumpToParameters() override;
    juce::String getInputName (int channel) override;
    juce::String getOutputName (int channel) override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void processActive (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    int getFlags() const noexcept { return flags; }
    const ChannelState& getChannelState (int channel) const noexcept { return channel == 0 ? left : right; }

    /** Time-constant coefficient: the distance to the target halves every t ms. */
    static float timeCoefficient (float milliseconds, double sampleRate) noexcept;

private:
    float makeUpGainTarget() const noexcept;
    float mixTarget() const noexcept;
    void refreshSettings() noexcept;

    juce::AudioParameterBool* ownBypass = nullptr;
    juce::AudioParameterBool* sidechainDebug = nullptr;
    juce::AudioParameterFloat* attack = nullptr;
    juce::AudioParameterFloat* release = nullptr;
    juce::AudioParameterFloat* peakFollowerRelease = nullptr;
    juce::AudioParameterFloat* threshold = nullptr;
    juce::AudioParameterFloat* ratio = nullptr;
    juce::AudioParameterFloat* knee = nullptr;
    juce::AudioParameterFloat* gain = nullptr;
    juce::AudioParameterFloat* mix = nullptr;

    // The bypass that ramps the mix to 0 and shows no reduction; may be null.
    juce::AudioParameterBool* mixBypass = nullptr;

    const int flags;
    LinearRamp<float> makeUpGain{1.0f};
    LinearRamp<float> mixAmount{1.0f};
    ChannelState left, right;

    // The last block's settings, recomputed only when their parameters move.
    GainComputer curve;
    bool curveValid = false;
    float cachedTimes[3] = {-1.0f, -1.0f, -1.0f};
    double cachedRate = -1.0;
    float cachedAttack = 0.0f, cachedRelease = 0.0f, cachedPeakFollower = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Compressor)
};
} // namespace zufx
