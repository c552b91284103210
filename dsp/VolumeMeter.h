#pragma once

#include "dsp/DeveloperLog.h"
#include "dsp/MessageThreadFlags.h"
#include "dsp/Processor.h"
#include "dsp/SeqlockDoubles.h"

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

namespace zufx
{
/** Level or gain-reduction meter node: follows the peak or RMS value of its
    two channels with attack, hold and release on the audio thread, and turns
    it into a display position (0..1) for the editors on the message thread.
    The audio passes unchanged.

    The readers take no lock: the audio thread publishes its levels and the time
    of its last block in atomics, and the display scale sits behind a sequence
    count, so a meter polled at 60 Hz never makes a block wait. */
class VolumeMeter : public Processor,
                    public juce::AudioProcessorParameter::Listener
{
public:
    static constexpr const char* show6dBId = "show6dB";
    static constexpr const char* calcModeId = "calcMode";
    static constexpr const char* rmsWindowId = "rmsWindow";
    static constexpr const char* scaleModeId = "scaleMode";
    static constexpr const char* minId = "min";
    static constexpr const char* maxId = "max";
    static constexpr const char* skewId = "skew";
    static constexpr const char* attackId = "attack";
    static constexpr const char* holdId = "hold";
    static constexpr const char* releaseId = "release";

    enum Kind
    {
        levelMeter = 0,
        gainReductionMeter = 1 // input carries reduction factors, 1 meaning none
    };

    enum CalculationMode
    {
        peakMode = 0,
        rmsMode
    };

    enum ScaleMode
    {
        linearScale = 0,
        decibelScale,
        customScale // "Custom (match graphics asset)": only with a scale table
    };

    /** (dB, position) pairs in rising order. */
    using ScaleTable = std::vector<std::pair<float, float>>;

    /** The table of the suite's and the compressor's gain-reduction meters. */
    static ScaleTable gainReductionScaleTable();

    VolumeMeter (int kind, ScaleTable scaleTable);
    ~VolumeMeter() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    bool processBlockTakesMutex() const noexcept override { return true; }
    using Processor::processBlock;
    void reset() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    /** Display position (0..1) of channel 0 or 1; decays at the release rate
        once no block has arrived for 100 ms. Any thread, without a lock. */
    float getLevel (int channel) const noexcept;

    /** Display position of a value in the meter's units (gain factor). */
    float levelToPosition (float value) const noexcept;

    bool isRangeInvalid() const noexcept;
    int getKind() const noexcept { return kind; }

    /** Levels (meter units) the diagnostic view marks with a line; message thread only. */
    void setMarkers (std::vector<float> levels) { markers = std::move (levels); }
    const std::vector<float>& getMarkers() const noexcept { return markers; }
    const ScaleTable& getScaleTable() const noexcept { return scaleTable; }

private:
    struct RmsWindow
    {
        std::vector<double> squares;
        double sum = 0.0;
        int writeIndex = 0;
        int pushCount = 0;
        std::atomic<double> refreshError{0.0}; // the last refresh's, for the message thread's log line

        void clear() noexcept;
        /** raises flag on refreshes when the running sum is recomputed. */
        double push (float x, int length, MessageThreadFlags& refreshes, std::uint32_t flag) noexcept;
    };

    /** What a reader needs besides the levels, published whole. */
    struct Display
    {
        int scaleMode = decibelScale;
        float rangeStart = 0.0f, rangeEnd = 1.0f, rangeSkew = 1.0f;
        bool invalidRange = false;
        float releaseCoefficient = 0.0f;
        double sampleRate = 44100.0;
    };

    static float toDecibels (float value) noexcept;
    static std::uint32_t nowMilliseconds() noexcept;
    static juce::String refreshLine (double error);
    /** The release applied to silence over the milliseconds past the first 100 without blocks. */
    static float silentDecay (std::uint32_t millisecondsSinceBlock, float release, double rate) noexcept;

    void updateDisplayRange();
    void updateBallistics();
    int windowLengthFor (double sampleRate) const;
    void resizeWindows();
    void publishDisplay() noexcept;
    Display loadDisplay() const noexcept;
    void publishLevels() noexcept;
    float positionOf (float value, const Display& display) const noexcept;
    void followPeaks (const float* samples, int numSamples, float& level, int& hold) const noexcept;

    const int kind;
    const ScaleTable scaleTable;

    juce::AudioParameterBool* show6dBParameter = nullptr;
    juce::AudioParameterChoice* calcModeParameter = nullptr;
    juce::AudioParameterFloat* rmsWindowParameter = nullptr;
    juce::AudioParameterChoice* scaleModeParameter = nullptr;
    juce::AudioParameterFloat* minParameter = nullptr;
    juce::AudioParameterFloat* maxParameter = nullptr;
    juce::AudioParameterFloat* skewParameter = nullptr;
    juce::AudioParameterFloat* attackParameter = nullptr;
    juce::AudioParameterFloat* holdParameter = nullptr;
    juce::AudioParameterFloat* releaseParameter = nullptr;

    double sampleRate = 44100.0;
    int calculationMode = peakMode;
    int scaleMode = decibelScale;
    bool invalidRange = false;
    float rangeStart = 0.0f, rangeEnd = 1.0f, rangeSkew = 1.0f;

    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
    int holdLength = 0;

    int holdCounters[2] = {0, 0};
    float levels[2] = {0.0f, 0.0f};
    std::uint32_t lastBlockTime = 0;

    std::atomic<float> publishedLevels[2] = {{0.0f}, {0.0f}};
    std::atomic<std::uint32_t> publishedBlockTime{0};
    zufx::SeqlockDoubles<7> publishedDisplay;

    RmsWindow windows[2];
    // The refresh's line goes to the developer log from the message thread: a
    // write may block, which the audio thread must never do.
    MessageThreadFlags refreshes{[this] (std::uint32_t channels)
                                 {
                                     for (std::uint32_t ch = 0; ch < 2; ++ch)
                                         if ((channels & (1u << ch)) != 0)
                                             DeveloperLog::line (refreshLine (windows[ch].refreshError.load()));
                                 }};
    int windowLength = 1;

    std::vector<float> markers;

    JUCE_DECLARE_WEAK_REFERENCEABLE (VolumeMeter)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolumeMeter)
};
} // namespace zufx
