#pragma once

#include "dsp/Processor.h"
#include "fft/AlignedBuffer.h"

#include <cstdint>
#include <vector>

/** The spectrum analyser node behind the EQ curve: measures the stereo signal
    passing through it (which it leaves unchanged) as a short list of band levels
    laid out in pixels, smoothed with attack, hold and release. The audio thread
    analyses a frame every hop; the display reads the bands under getLock().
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
    /** Guards everything below; the audio thread holds it for each block, so
        readers hold it only while copying. Recursive, priority-inheriting. */
    const juce::CriticalSection& getLock() const noexcept { return lock; }

    // Read these while holding getLock().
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
    zuconv::AlignedBuffer work;
    zuconv::AlignedBuffer magnitudes[2];

    std::vector<Band> bands;
    std::int64_t frameCounter = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFTDisplay)
};
