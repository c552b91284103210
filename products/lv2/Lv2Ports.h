#pragma once

#include "dsp/ParameterBuilders.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace kelo::lv2
{
/** One named value of a control port (an enumeration's choice). */
struct ScalePoint
{
    juce::String label;
    float value;
};

/** A control input port as a host sees it: a host parameter in plain numbers,
    in the units the parameter's text shows (dB for a gain factor, % for a
    fraction). It converts between the port's value and the parameter's
    normalised value without touching the parameter, so that the turtle, the
    audio thread and the editor read one table. */
struct ControlPort
{
    enum class Kind
    {
        continuous,
        toggled,
        integer,
        enumeration
    };

    /** The host's bypass is shown the other way round, as lv2:enabled. */
    enum class Role
    {
        parameter,
        enable
    };

    juce::String symbol;
    juce::String name;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.0f;
    float defaultNormalised = 0.0f; // the parameter's own, which defaultValue stands for exactly
    Kind kind = Kind::continuous;
    Role role = Role::parameter;
    zufx::HostScale scale = zufx::HostScale::plain;
    bool logarithmic = false;
    juce::String label; // the parameter's unit text, "" for none
    std::vector<ScalePoint> scalePoints;
    int parameterIndex = -1;
    juce::NormalisableRange<float> range;

    /** The normalised value for a port value, clamped to the port's range;
        nothing for a value that is not a number. The default gives the
        parameter's default exactly. */
    std::optional<float> toNormalised (float portValue) const noexcept;

    /** The port value that shows a normalised value. */
    float fromNormalised (float normalised) const noexcept;

    /** Whether a port value already stands for a parameter at this normalised
        value, so that taking it would change nothing: it maps to the value within
        a relative epsilon, or the value shows as exactly this port value (the way
        back from the port's units may be an ulp off). False for a value that is
        not a number. */
    bool standsFor (float portValue, float normalised) const noexcept;
};

/** Every port of a deliverable, in index order: stereo audio in and out, the
    latency report, free-wheeling, one control input per host parameter (the
    host's bypass as lv2:enabled), then the host's transport (an atom input of
    time:Position, after the controls so that their indices stay as they were). */
class PortLayout
{
public:
    static constexpr std::uint32_t audioInLeft = 0;
    static constexpr std::uint32_t audioInRight = 1; // optional: a mono host feeds the left alone
    static constexpr std::uint32_t audioOutLeft = 2;
    static constexpr std::uint32_t audioOutRight = 3;
    static constexpr std::uint32_t latency = 4;
    static constexpr std::uint32_t freeWheel = 5;
    static constexpr std::uint32_t firstControl = 6;

    static constexpr const char* enableSymbol = "enabled";
    static constexpr const char* transportSymbol = "transport";

    /** A gain port's lowest value, which stands for silence (a factor of 0). */
    static constexpr float silenceDecibels = -100.0f;

    /** Throws std::invalid_argument for a parameter that cannot be a port (an id
        that is not an LV2 symbol, two parameters with one id). */
    explicit PortLayout (juce::AudioProcessor& processor);

    const std::vector<ControlPort>& getControls() const noexcept { return controls; }
    std::uint32_t getNumPorts() const noexcept { return getTransportPort() + 1; }

    /** The atom input that the host's time:Position arrives on. */
    std::uint32_t getTransportPort() const noexcept { return firstControl + (std::uint32_t) controls.size(); }

    /** The control for a port index, or nullptr for the audio, latency and free-wheel ports. */
    const ControlPort* controlForPort (std::uint32_t index) const noexcept;

    /** The port index of a parameter, or -1. */
    int portForParameter (int parameterIndex) const noexcept;

    /** The LV2 units URI of a parameter label ("dB", "Hz", ...), or "" when the label has none. */
    static juce::String unitUri (const juce::String& label);

    static bool isValidSymbol (const juce::String& symbol);

private:
    std::vector<ControlPort> controls;
    std::vector<int> portOfParameter;
};
} // namespace kelo::lv2
