#pragma once

#include "dsp/IIRFilter.h"
#include "dsp/Numeric.h"
#include "dsp/ProcessorWithBypass.h"
#include "dsp/StateCrossfader.h"
#include "dsp/ZeroedBlock.h"

#include <limits>

namespace zufx
{
/** The Space module's echo: a stereo feedback delay timed in sixteenth notes
    of the host's (or a custom) tempo, or in milliseconds, with a high-pass and
    a low-pass filter inside the feedback loop, a ping-pong mode and a trim for
    the right channel. Outputs the echoes only; the graph mixes the dry signal.
    A new delay time cross-fades between the two read positions over 10 ms. */
class Delay : public ProcessorWithBypass
{
public:
    static constexpr const char* delayTimeId = "delayTime";
    static constexpr const char* delayTimeBPMId = "delayTimeBPM";
    static constexpr const char* delayTimeMSId = "delayTimeMS";
    static constexpr const char* delayTimeModeId = "delayTimeMode";
    static constexpr const char* delayTimeMultiplierId = "delayTimeMultiplier";
    static constexpr const char* feedbackId = "feedback";
    static constexpr const char* pingPongId = "pingPong";
    static constexpr const char* rightGainId = "rightGain";

    enum TimeMode
    {
        hostSync = 0,
        customBPM = 1,
        timeInMilliseconds = 2
    };

    /** Longest delay the line holds. */
    static constexpr double maximumDelaySeconds = 25.0;

    /** The host tempi, in BPM, that a synced time follows; a tempo beyond them counts
        as the nearer one. Past them every synced time, from a sixteenth triplet at the
        smallest multiplier to 32 sixteenths at the largest, already lies at the line's
        limits (one sample, or the longest delay) at rates up to 768 kHz, and within
        them the time stays a finite float. */
    static constexpr double slowestHostTempo = 0.01;
    static constexpr double fastestHostTempo = 1.0e10;

    /** The two-channel delay line: juce::dsp::DelayLine's ring and third-order
        Lagrange read, with one position for reading and writing that moves
        without a division, and read weights worked out once per delay. */
    struct Line
    {
        /** Where and how a fractional delay reads: four neighbouring samples. */
        struct Read
        {
            void setDelay (float delayInSamples) noexcept;
            int offset = 0;
            float frac = 0.0f, c1 = 0.0f, c2 = 0.0f, c3 = 0.0f, c4 = 0.0f;
        };

        /** Room for totalSize samples per channel, as zeroed pages that become
            resident only once written; nothing of it is in use yet. */
        void reserve (int totalSize);
        /** Uses at least usedSize of the reserved samples (at first just
            that, then twice the size in use as often as needed), keeping
            what the line holds at the same delays; never shrinks. Allocates
            nothing. */
        void grow (int usedSize) noexcept;
        void clear() noexcept;
        /** clear() a piece at a time: at most maxSamples per channel per call.
            True once the line is clear. */
        bool clearSome (int maxSamples) noexcept;
        /** Writes the ring in use once, so that the audio thread's writes take
            no page faults (off the audio thread). */
        void touch() noexcept;
        float read (int channel, const Read& r) const noexcept { return readAt (channel, position, r); }
        /** The read with the line's position at another slot (a later sample's, for reads ahead). */
        float readAt (int channel, int at, const Read& r) const noexcept;
        void write (int channel, float sample) noexcept { buffers[channel][position] = sample; }
        void advance() noexcept { position = position == 0 ? size - 1 : position - 1; }

        // 25 seconds of zeroed pages, of which the ring uses the first size
        // samples; cleared again only as far as something was written since
        // the last clear. Past size, every sample is zero.
        ZeroedBlock storage[2];
        float* buffers[2]{};
        int capacity = 0;
        int size = 0;
        int position = 0;
        int writtenSize = 0; // the largest size written at since the last clear; 0 for none
    };

    /** A read position into the owner's delay line, in samples. */
    struct Tap
    {
        void prepare (const juce::dsp::ProcessSpec&) noexcept {}
        void reset() noexcept {}
        void processSample (float& left, float& right) noexcept;
        // A block's reads at once, the line's position moving one sample each
        // (the owner uses them only where the block's own writes are not read).
        void process (const float* const* in, float* const* out, int numChannels, int numSamples) noexcept;
        void processInPlace (float* const* io, int numChannels, int numSamples) noexcept { process (io, io, numChannels, numSamples); }

        Delay* owner = nullptr;
        float delayInSamples = 1.0f;
        Line::Read where;
    };

    Delay();
    ~Delay() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void reset() override;
    bool prepareReset() override;
    void processActive (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    void setName (const juce::String& newName) override;
    juce::Array<Processor*> getChildren() override;
    void setPositionInfo (const juce::AudioPlayHead::PositionInfo& position) override;
    bool takesPositionInfo() const noexcept override { return true; }

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    IIRFilter& getHighPassFilter() noexcept { return highPassFilter; }
    IIRFilter& getLowPassFilter() noexcept { return lowPassFilter; }

    double getTempo() const noexcept { return tempo; }

    /** The longest time, in sixteenths, that the owner sets in host-synced
        mode (its longest delay rate): the line in use then holds that at the
        current tempo rather than the time parameter's whole range. A longer
        time set later still grows the line. Before preparing. */
    void setLongestSyncedTime (float sixteenths);

    /** Samples per channel of the line in use: enough for the longest delay
        the current tempo and settings can reach, well short of the maximum. */
    int getLineLength() const noexcept;

    /** The newest tap's delay in samples; 0 before the first active block. */
    float getDelayInSamples();

private:
    float computeDelayInSamples() noexcept;
    /** The delay in samples that this time (in sixteenths or milliseconds, by
        mode) gives at the current tempo and multiplier, unclamped. */
    float samplesFor (float time) noexcept;
    /** The longest delay the time parameter's range reaches at the current
        tempo, multiplier and mode: how much of the line is in use. */
    int reachInSamples() noexcept;
    static constexpr int blockwiseChunk = 256;
    bool canReadAhead (int numSamples) noexcept;
    void processBlockwise (float* left, float* right, int numSamples) noexcept;
    void jumpSmoothersToParameters() noexcept;

    juce::AudioParameterFloat* delayTimeParam = nullptr;
    juce::AudioParameterFloat* delayTimeBPMParam = nullptr;
    juce::AudioParameterFloat* delayTimeMSParam = nullptr;
    juce::AudioParameterChoice* delayTimeModeParam = nullptr;
    juce::AudioParameterFloat* delayTimeMultiplierParam = nullptr;
    juce::AudioParameterFloat* feedbackParam = nullptr;
    juce::AudioParameterBool* pingPongParam = nullptr;
    juce::AudioParameterFloat* rightGainParam = nullptr;

    IIRFilter highPassFilter{IIRFilter::highPassButterworth, 0};
    IIRFilter lowPassFilter{IIRFilter::lowPassButterworth, 0};

    double sampleRate = 44100.0;
    Line delayLine;
    float longestDelay = 1.0f;
    float longestSyncedTime = std::numeric_limits<float>::infinity();

    LinearRamp<float> feedbackSmoother, rightGainSmoother, pingPongSmoother;
    StateCrossfader<Tap> crossfader;
    double tempo = 120.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Delay)
};
} // namespace zufx
