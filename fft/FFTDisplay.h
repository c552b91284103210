#pragma once

#include "dsp/Processor.h"
#include "fft/AlignedBuffer.h"

#include <atomic>
#include <cstdint>
#include <vector>

/** The spectrum analyser node behind the EQ curve: measures the stereo signal
    passing through it (which it leaves unchanged) as a short list of band levels
    laid out in pixels, smoothed with attack, hold and release. The audio thread
    analyses a frame every hop and publishes the bands through three frames it
    hands over with one atomic exchange; the display reads the newest without a
    lock, so a repaint never makes a block wait. The audio thread only tries
    getLock(): while a reset holds it elsewhere, the block goes unanalysed, as
    the reset restarts the analysis anyway.
    Lives beside the convolution engine because it shares its FFT set-ups. */
class FFTDisplay : public zufx::Processor,
                   public juce::AudioProcessorParameter::Listener
{
public:
    struct Ids
    {
        static constexpr const char* fftSize = "fftSize";
        static constexpr const char* windowingMethod = "windowingMethod";
        static constexpr const char* windowingBeta = "windowingBeta";
        static constexpr const char* ampMin = "ampMin";
        static constexpr const char* ampMax = "ampMax";
        static constexpr const char* ampSkew = "ampSkew";
        static constexpr const char* attack = "attack";
        static constexpr const char* hold = "hold";
        static constexpr const char* release = "release";
        static constexpr const char* targetFPS = "targetFPS";
        static constexpr const char* minPixelsPerBand = "minPixelsPerBand";
        static constexpr const char* curveFactorX = "curveFactorX";
        static constexpr const char* curveFactorY = "curveFactorY";
    };

    /** One drawn band: a run of FFT bins at one horizontal position. */
    struct Band
    {
        int firstBin = 0;
        int lastBin = 0;
        float frequency = 0.0f; // Hz
        float x = 0.0f;         // pixels; -1 left of the frequency range, the area width right of it
        float level = 0.0f;     // smoothed, linear
        int holdCounter = 0;    // frames since the level last rose
    };

    /** What the display draws, as the analyser last published it. */
    struct Frame
    {
        std::int64_t frameCounter = 0;
        bool rangeInvalid = false;
        float rangeStart = 0.0f, rangeEnd = 1.0f, rangeSkew = 1.0f; // amplitude axis in dB
        float areaHeight = 0.0f;
        int numBands = 0;
        // Room for the most bands any FFT size gives, left unwritten until
        // published: most sizes fill a small part, and a reader reads numBands.
        juce::HeapBlock<float> x, level;
    };

    FFTDisplay();
    ~FFTDisplay() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using Processor::processBlock;
    /** Restarts the analysis and rebuilds the band layout. Allocates only when
        the FFT size changes. */
    void reset() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    /** The display's frequency axis and the size of its drawing area, in pixels. */
    void setDisplayArea (const juce::NormalisableRange<float>& frequencyAxis, float width, float height);

    //==============================================================================
    /** The newest published frame, without a lock. For one reading thread at a
        time (the message thread): the frame stays as it is until that thread
        reads again. */
    const Frame& readFrame() const noexcept;

    /** The number of analysed frames, as last published; any thread. */
    std::int64_t getPublishedFrameCount() const noexcept { return publishedFrameCount.load (std::memory_order_acquire); }

    //==============================================================================
    /** Guards the analysis state below: taken by resets and parameter changes;
        the audio thread only tries it. Recursive, priority-inheriting. */
    const juce::CriticalSection& getLock() const noexcept { return lock; }

    // The analysis state itself: read these while holding getLock(), with no block running.
    const std::vector<Band>& getBands() const noexcept { return bands; }
    bool isRangeInvalid() const noexcept { return rangeInvalid; }
    const juce::NormalisableRange<float>& getAmplitudeRange() const noexcept { return amplitudeRange; }
    const juce::Rectangle<float>& getDisplayArea() const noexcept { return displayArea; }
    std::int64_t getFrameCounter() const noexcept { return frameCounter; }
    int getFFTSize() const noexcept { return fftSize; }
    int getHopSize() const noexcept { return hopSize; }
    double getFrameRate() const noexcept { return frameRate; }
    float getCurveFactorX() const noexcept;
    float getCurveFactorY() const noexcept;

private:
    void updateAmplitudeRange();
    void updateBallistics();
    void rebuildBands();
    float positionOf (float frequency) const noexcept;
    float binFrequency (int bin) const noexcept;
    void analyseFrame() noexcept;
    void publish() noexcept;
    void magnitudesOf (const zuconv::AlignedBuffer& input, zuconv::AlignedBuffer& magnitudes) noexcept;

    juce::AudioParameterChoice* fftSizeParam = nullptr;
    juce::AudioParameterChoice* windowingMethodParam = nullptr;
    juce::AudioParameterFloat* windowingBetaParam = nullptr;
    juce::AudioParameterFloat* ampMinParam = nullptr;
    juce::AudioParameterFloat* ampMaxParam = nullptr;
    juce::AudioParameterFloat* ampSkewParam = nullptr;
    juce::AudioParameterFloat* attackParam = nullptr;
    juce::AudioParameterFloat* holdParam = nullptr;
    juce::AudioParameterFloat* releaseParam = nullptr;
    juce::AudioParameterChoice* targetFPSParam = nullptr;
    juce::AudioParameterFloat* minPixelsPerBandParam = nullptr;
    juce::AudioParameterFloat* curveFactorXParam = nullptr;
    juce::AudioParameterFloat* curveFactorYParam = nullptr;

    juce::CriticalSection lock;

    double sampleRate = 0.0;
    double frameRate = 0.0;
    juce::NormalisableRange<float> frequencyRange{0.0f, 1.0f};
    juce::NormalisableRange<float> amplitudeRange{0.0f, 1.0f};
    juce::Rectangle<float> displayArea;
    bool rangeInvalid = false;

    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    int holdFrames = 0;

    int fftOrder = 8;
    int fftSize = 256;
    int hopSize = 256;
    int fill = 0;

    zuconv::AlignedBuffer scratch; // shared by the transform and the reordering
    zuconv::AlignedBuffer inputs[2];
    zuconv::AlignedBuffer window;
    struct WindowShape
    {
        size_t size = 0;
        int method = -1;
        float beta = 0.0f;
        bool operator== (const WindowShape& other) const noexcept { return size == other.size && method == other.method && beta == other.beta; }
    };
    WindowShape windowShape; // what the window table holds
    zuconv::AlignedBuffer work;
    zuconv::AlignedBuffer magnitudes[2];

    std::vector<Band> bands;
    std::int64_t frameCounter = 0;

    // A triple buffer: the writer (under the lock) fills its own frame and swaps
    // it with the middle one; the reader swaps the middle one for its own when
    // the writer has left a fresh one there.
    static constexpr int freshFrame = 4;
    Frame published[3];
    int writeIndex = 0;
    mutable std::atomic<int> middleIndex{1};
    mutable int readIndex = 2;
    std::atomic<std::int64_t> publishedFrameCount{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFTDisplay)
};
