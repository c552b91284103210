#pragma once

#include "dsp/MessageThreadFlags.h"
#include "dsp/Numeric.h"
#include "dsp/Processor.h"
#include "dsp/SeqlockDoubles.h"
#include "dsp/StateCrossfader.h"

#include <array>
#include <vector>

namespace zufx
{
/** The equaliser and filter processor: a stereo cascade of first- and
    second-order sections designed from a type and a few parameters. Every
    coefficient change designs a new cascade and cross-fades to it from the one
    running, so moving a cutoff never clicks. Has its own bypass with a 50 ms
    dry/wet fade, broadcasts a change whenever its response or bypass changes,
    and answers magnitude-response queries for the EQ curve views. */
class IIRFilter : public Processor,
                  public juce::AudioProcessorParameter::Listener,
                  public juce::ChangeBroadcaster
{
public:
    /** Stored in band-type lists and presets by number. */
    enum Type
    {
        peak = 0,
        lowPass = 1,
        highPass = 2,
        lowPassButterworth = 3,
        highPassButterworth = 4,
        lowShelf = 5,
        highShelf = 6,
        numTypes = 7
    };

    /** Which parameters a type uses. */
    enum Use
    {
        usesCutoff = 1,
        usesSlope = 2,
        usesQ = 4,
        usesGain = 8
    };

    /** Constructor flags. */
    enum Flags
    {
        withDisplayParameter = 1,
        wideCutoffRange = 2
    };

    static constexpr const char* bypassId = "bypass";
    static constexpr const char* displayId = "display";
    static constexpr const char* typeId = "type";
    static constexpr const char* cutoffId = "cutoff";
    static constexpr const char* slopeId = "slope";
    static constexpr const char* qId = "q";
    static constexpr const char* gainId = "gain";
    static constexpr const char* crossFadeTimeId = "crossFadeTime";

    /** Slopes of 6 to 60 dB/oct give orders 1 to 10: at most five sections. */
    static constexpr int maximumSections = 5;

    //==============================================================================
    /** One first- or second-order section run on both channels, with
        coefficients normalised by a0; between blocks its state is that of
        JUCE's transposed direct form II. Designed and run in double precision:
        in single precision a low-pass and a high-pass near 100 Hz get
        denominators an ulp apart, which leaves a crossover's band sum 0.02 dB
        off flat. */
    struct Section
    {
        void setFirstOrder (const std::array<double, 4>& baBa) noexcept;
        void setSecondOrder (const std::array<double, 6>& bbbaaa) noexcept;
        void reset() noexcept;
        void processSample (float& left, float& right) noexcept;

        /** |H| at the frequency, in double precision. */
        double getMagnitudeForFrequency (double frequency, double sampleRate) const noexcept;

        int order = 2;
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double state[2][2]{}; // [channel][delay]
    };

    /** The cross-fader's state: a whole cascade, designed for one sample rate.
        A block runs the whole cascade sample by sample, so the sections'
        recursions overlap instead of each taking its own pass. */
    struct CoefficientSet
    {
        void prepare (const juce::dsp::ProcessSpec& spec) noexcept;
        void reset() noexcept;
        void process (const float* const* in, float* const* out, int numChannels, int numSamples) noexcept;
        void processInPlace (float* const* io, int numChannels, int numSamples) noexcept;
        void processSample (float& left, float& right) noexcept;

        /** True when every section passes its input unchanged (b equal to a,
            as a peak or shelf at 0 dB designs it) from a cleared state: the
            state then stays clear, and the cascade need not run at all. */
        bool isTransparent() const noexcept;

        double sampleRate = 44100.0;
        int numSections = 0;
        std::array<Section, maximumSections> sections;
    };

    /** Designs the cascade of a type into set (no allocation). Cutoffs above
        half the sample rate are designed at half the sample rate. */
    static void design (CoefficientSet& set, int type, double sampleRate,
                        float cutoff, float slope, float q, float gainDecibels) noexcept;

    static juce::String getTypeName (int type);
    static int getTypeUses (int type) noexcept;

    //==============================================================================
    /** All seven types, with a "type" choice. */
    explicit IIRFilter (int flags);

    /** One fixed type, no "type" choice. */
    IIRFilter (int filterType, int flags);

    /** The given types in order, with "display" and the normal cutoff range. */
    explicit IIRFilter (const std::vector<int>& bandTypes);

    ~IIRFilter() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    bool processBlockTakesMutex() const noexcept override { return true; }
    using Processor::processBlock;
    void reset() override;
    const std::atomic<Settled>* getSettledState() const noexcept override { return &settled; }

    /** Filters two channels in place, with the bypass fade; what processBlock does. */
    void processChannels (float* left, float* right, int numSamples) noexcept;

    /** Filters one stereo pair in place, with the bypass fade. Takes no lock:
        the caller holds this filter's mutex for its whole block. */
    void processSample (float& left, float& right) noexcept;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    /** A preset writes type, cutoff, slope, q and gain one after another: the
        filter designs once, for the last of them. */
    void beginParameterRun() override;
    void endParameterRun() override;

    /** Linear magnitudes of the newest design at each frequency; all 1.0 while
        bypassed unless ignoreBypass. Takes no lock: it reads the copy of the
        coefficients each design publishes, so a view may call it at any time
        without ever holding up the audio thread. */
    void getMagnitudeResponse (const juce::Array<double>& frequencies, juce::Array<double>& magnitudes, bool ignoreBypass) const;

    /** A copy of the design being faded in (for views and tests). */
    CoefficientSet getNewestDesign();

    int getSelectedType() const noexcept;

    /** Set by graph builders on filters that swap between an early and a late
        position, so a bypass first holds the filtered signal for 50 ms. */
    bool delayBypassFade = false;

    juce::AudioParameterBool* getBypassParameter() const noexcept { return bypassParam; }
    juce::AudioParameterChoice* getTypeParameter() const noexcept { return typeParam; }
    juce::AudioParameterFloat* getCutoffParameter() const noexcept { return cutoffParam; }
    juce::AudioParameterFloat* getSlopeParameter() const noexcept { return slopeParam; }
    juce::AudioParameterFloat* getQParameter() const noexcept { return qParam; }
    juce::AudioParameterFloat* getGainParameter() const noexcept { return gainParam; }
    juce::AudioParameterFloat* getCrossFadeTimeParameter() const noexcept { return crossFadeTimeParam; }

    /** The cross-fader's time in seconds (0.01 until "crossFadeTime" is written). */
    double getCrossfadeTime() const noexcept { return crossfader.getCrossfadeTime(); }
    int getNumRunningDesigns() const noexcept { return crossfader.getNumStates(); }

private:
    IIRFilter (std::vector<int> bandTypes, int flags, bool);

    void createParameters();
    void updateCoefficients();
    /** Makes the design a run put off, before anything else the filter does. */
    void designIfOwed();
    void updateActiveParameters();
    /** A change message for the listeners; from another thread it is left to the message thread. */
    void announceChange();
    void runMessageThreadWork (std::uint32_t work);
    void startBypassFade();
    void resetBypassFade() noexcept;
    bool isBypassOn() const noexcept { return bypassParam->get(); }
    void processChunk (float* left, float* right, int numSamples) noexcept;

    /** The newest design as the views read it: sample rate, section count, then
        each section's order, b0, b1, b2, a1 and a2. */
    static constexpr std::size_t publishedWords = 2 + 6 * (std::size_t) maximumSections;
    void publishDesign (const CoefficientSet& set) noexcept;

    static constexpr int maximumChunk = 128;

    static bool isParameter (const juce::AudioProcessorParameter* p, int index) noexcept
    {
        return p != nullptr && p->getParameterIndex() == index;
    }

    juce::AudioBuffer<float> dryBuffer;

    juce::AudioParameterBool* bypassParam = nullptr;
    juce::AudioParameterBool* displayParam = nullptr;
    juce::AudioParameterChoice* typeParam = nullptr;
    juce::AudioParameterFloat* cutoffParam = nullptr;
    juce::AudioParameterFloat* slopeParam = nullptr;
    juce::AudioParameterFloat* qParam = nullptr;
    juce::AudioParameterFloat* gainParam = nullptr;
    juce::AudioParameterFloat* crossFadeTimeParam = nullptr;

    double sampleRate = 44100.0;
    const int flags;
    const std::vector<int> bandTypes;
    juce::dsp::ProcessSpec spec{44100.0, 0, 2};
    bool prepared = false;
    // Settled in bypass a block leaves the signal: set by a block, cleared by any change.
    std::atomic<Settled> settled{Settled::no};
    StateCrossfader<CoefficientSet> crossfader;
    SeqlockDoubles<publishedWords> publishedDesign;
    LinearRamp<float> bypassFade{1.0f}; // 1 filtered, 0 bypassed
    int bypassHoldCountdown = 0;
    bool inParameterRun = false, designOwed = false; // under the mutex
    juce::AudioBuffer<float> monoScratch;

    // What a change on another thread leaves to the message thread.
    enum MessageThreadWork : std::uint32_t
    {
        activityUpdate = 1,
        changeMessage = 2
    };
    // Last, so that it goes first and no work runs on a half-destroyed filter.
    MessageThreadFlags messageThreadWork{[this] (std::uint32_t work)
                                         { runMessageThreadWork (work); }};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IIRFilter)
};

//==============================================================================
// Per-sample paths, inline: the tempo delay runs them in its feedback loop.

inline void IIRFilter::Section::processSample (float& left, float& right) noexcept
{
    // The product with a1 comes last: from one output to the next the
    // recursion is then one multiply, one subtract and one add.
    auto filter = [this] (double x, double* s) noexcept
    {
        const auto y = (x * b0) + s[0];
        s[0] = ((x * b1) + s[1]) - (y * a1);
        s[1] = (x * b2) - (y * a2);
        return (float) y;
    };
    left = filter (left, state[0]);
    right = filter (right, state[1]);
}

inline void IIRFilter::CoefficientSet::processSample (float& left, float& right) noexcept
{
    for (int s = 0; s < numSections; ++s)
        sections[(size_t) s].processSample (left, right);
}

inline void IIRFilter::processSample (float& left, float& right) noexcept
{
    if (bypassHoldCountdown == 0 && !bypassFade.isSmoothing() && isBypassOn())
        return;

    const auto dryL = left, dryR = right;
    crossfader.processSample (left, right);

    float e;
    if (bypassHoldCountdown > 0)
    {
        e = bypassFade.getCurrentValue();
        --bypassHoldCountdown;
    }
    else if (bypassFade.isSmoothing())
    {
        e = bypassFade.getNextValue();
    }
    else
    {
        return;
    }

    left = left * e + dryL * (1.0f - e);
    right = right * e + dryR * (1.0f - e);
}
} // namespace zufx
