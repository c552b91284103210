/*
 * Turns a processor's parameters into LV2 control ports and converts values between the two sides.
 * The PortLayout constructor walks the parameters once, filling a ControlPort for each and a
 * reverse table from parameter index to port index, and throws before a layout exists if a
 * parameter cannot be a port. Later lookups and conversions only read what it stored. A continuous
 * port value reaches the normalised value by way of the plain value: port units, plain units, the
 * parameter's range, then 0 to 1, and the same steps backwards.
 */
#include "products/lv2/Lv2Ports.h"

#include "dsp/Numeric.h"

#include <cmath>
#include <set>
#include <stdexcept>

namespace kelo::lv2
{
namespace
{
// The logarithm is taken of positive gains only. A gain of 0.1 gives -20 dB, while zero, negative
// gains and anything under 0.00001 give the floor of -100 dB.
float decibelsOf (float gain) noexcept
{
    return gain > 0.0f ? std::max (PortLayout::silenceDecibels, 20.0f * std::log10 (gain)) : PortLayout::silenceDecibels;
}

// The floor maps to exactly 0 rather than to 0.00001, so silence survives the round trip through
// decibelsOf().
float gainOf (float decibels) noexcept
{
    return decibels <= PortLayout::silenceDecibels ? 0.0f : std::pow (10.0f, decibels / 20.0f);
}

float portOfPlain (zufx::HostScale scale, float plain) noexcept
{
    switch (scale)
    {
        case zufx::HostScale::percent:
            return plain * 100.0f;
        case zufx::HostScale::decibels:
            return decibelsOf (plain);
        case zufx::HostScale::plain:
            break;
    }
    return plain;
}

float plainOfPort (zufx::HostScale scale, float port) noexcept
{
    switch (scale)
    {
        case zufx::HostScale::percent:
            return port / 100.0f;
        case zufx::HostScale::decibels:
            return gainOf (port);
        case zufx::HostScale::plain:
            break;
    }
    return port;
}

/** A range whose midpoint is the geometric mean of its ends maps logarithmically. */
bool isLogarithmic (const juce::NormalisableRange<float>& range)
{
    // The geometric mean needs positive ends, so a range starting at 0 is never logarithmic.
    if (!(range.start > 0.0f && range.end > range.start))
        return false;
    // For 20 to 20000 the geometric mean is about 632.5; a linear range has its middle at 10010
    // and fails the test. The tolerance is relative, leaving room for float error in the range's
    // own mapping.
    const auto middle = range.convertFrom0to1 (0.5f);
    const auto geometric = std::sqrt (range.start * range.end);
    return std::abs (middle - geometric) <= 1.0e-4f * geometric;
}

/** A default as a host shows it: the round trip through the normalised value leaves
    dust (0 dB came out as -5e-07 dB), so it is rounded to a millionth of the range. */
float tidyDefault (float value, float minimum, float maximum) noexcept
{
    const auto span = (double) maximum - (double) minimum;
    if (!(span > 0.0))
        return value;
    // The step is the power of ten at or below a millionth of the span: a span of 112 gives
    // 1.12e-4, hence a step of 1e-4.
    const auto step = std::pow (10.0, std::floor (std::log10 (span * 1.0e-6)));
    const auto rounded = (float) (std::round ((double) value / step) * step);
    // Negative dust rounds to -0, which equals 0.0f and is returned as plain 0. Other values are
    // clamped because rounding may carry them just past an end.
    return rounded == 0.0f ? 0.0f : juce::jlimit (minimum, maximum, rounded);
}
} // namespace

std::optional<float> ControlPort::toNormalised (float portValue) const noexcept
{
    // Infinities are refused here too, instead of being clamped to an end of the range.
    if (!std::isfinite (portValue))
        return std::nullopt;
    // defaultValue may have been rounded by tidyDefault(), so converting it could miss the
    // parameter's default slightly. The exact comparison has to come before the conversion.
    if (portValue == defaultValue)
        return defaultNormalised;
    const auto value = juce::jlimit (minimum, maximum, portValue);
    switch (kind)
    {
        case Kind::toggled:
        {
            const auto on = value >= 0.5f;
            // The enable port is the bypass inverted: a port value of 1 gives a bypass of 0.
            return role == Role::enable ? (on ? 0.0f : 1.0f) : (on ? 1.0f : 0.0f);
        }
        case Kind::integer:
        case Kind::enumeration:
            return range.convertTo0to1 (juce::jlimit (range.start, range.end, std::round (value)));
        case Kind::continuous:
            break;
    }
    // The way back from decibels or percent can overshoot the range by a rounding error, hence a
    // second clamp in plain units.
    return range.convertTo0to1 (juce::jlimit (range.start, range.end, plainOfPort (scale, value)));
}

float ControlPort::fromNormalised (float normalised) const noexcept
{
    const auto n = juce::jlimit (0.0f, 1.0f, normalised);
    switch (kind)
    {
        case Kind::toggled:
        {
            const auto on = n >= 0.5f;
            return (role == Role::enable ? !on : on) ? 1.0f : 0.0f;
        }
        case Kind::integer:
        case Kind::enumeration:
            return std::round (range.convertFrom0to1 (n));
        case Kind::continuous:
            break;
    }
    return juce::jlimit (minimum, maximum, portOfPlain (scale, range.convertFrom0to1 (n)));
}

bool ControlPort::standsFor (float portValue, float normalised) const noexcept
{
    const auto mapped = toNormalised (portValue);
    // The second test matters for stepped ports. With an integer range of 0 to 10, a normalised
    // 0.32 shows as 3 although 3 maps to 0.3, so port value 3 still stands for it.
    return mapped.has_value() && (zufx::approximatelyEqual (normalised, *mapped) || fromNormalised (normalised) == portValue);
}

//==============================================================================
PortLayout::PortLayout (juce::AudioProcessor& processor)
{
    const auto& parameters = processor.getParameters();
    auto* bypass = processor.getBypassParameter();
    portOfParameter.assign ((size_t) parameters.size(), -1);
    // Seeded with the symbols of the fixed ports, so a parameter whose id is "latency", for
    // example, is refused as a duplicate.
    std::set<juce::String> symbols{enableSymbol, transportSymbol, "latency", "freewheel", "in_l", "in_r", "out_l", "out_r"};

    for (auto* parameter : parameters)
    {
        ControlPort port;
        port.parameterIndex = parameter->getParameterIndex();
        port.name = parameter->getName (64);
        port.label = parameter->getLabel();

        // The bypass takes the fixed symbol, so its own id is neither needed nor checked.
        if (parameter == bypass)
        {
            port.symbol = enableSymbol;
            port.name = "Enabled";
            port.role = ControlPort::Role::enable;
        }
        else if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
        {
            port.symbol = withId->paramID;
            if (!isValidSymbol (port.symbol) || !symbols.insert (port.symbol).second)
                throw std::invalid_argument (("parameter id '" + port.symbol + "' cannot be an LV2 port symbol").toStdString());
        }
        else
        {
            throw std::invalid_argument (("parameter '" + port.name + "' has no id").toStdString());
        }

        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            throw std::invalid_argument (("parameter '" + port.symbol + "' has no range").toStdString());
        port.range = ranged->getNormalisableRange();

        // The specific parameter classes are tried first; whatever matches none of them is treated
        // as continuous.
        if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
        {
            port.kind = ControlPort::Kind::toggled;
            port.label = {};
            port.minimum = 0.0f;
            port.maximum = 1.0f;
        }
        else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        {
            port.kind = ControlPort::Kind::enumeration;
            port.minimum = 0.0f;
            // Three choices give 0 to 2; an empty list gives 0 instead of -1.
            port.maximum = (float) std::max (0, choice->choices.size() - 1);
            for (int i = 0; i < choice->choices.size(); ++i)
                port.scalePoints.push_back ({choice->choices[i], (float) i});
        }
        else if (dynamic_cast<juce::AudioParameterInt*> (parameter) != nullptr)
        {
            port.kind = ControlPort::Kind::integer;
            port.minimum = port.range.start;
            port.maximum = port.range.end;
        }
        else
        {
            if (auto* floatParameter = dynamic_cast<zufx::FloatParameter*> (parameter))
                port.scale = floatParameter->getHostScale();
            port.logarithmic = port.scale == zufx::HostScale::plain && isLogarithmic (port.range);
            // A gain range starting at 0 gets a minimum of -100 dB here.
            port.minimum = portOfPlain (port.scale, port.range.start);
            port.maximum = portOfPlain (port.scale, port.range.end);
        }
        port.defaultNormalised = parameter->getDefaultValue();
        // fromNormalised() reads kind, role, scale, range and both limits, so all of them must be
        // set by now.
        port.defaultValue = port.fromNormalised (port.defaultNormalised);
        if (port.kind == ControlPort::Kind::continuous)
            port.defaultValue = tidyDefault (port.defaultValue, port.minimum, port.maximum);

        // Taken before the push_back, while the size is still this control's own position: the
        // first control gets port 6.
        portOfParameter[(size_t) port.parameterIndex] = (int) (firstControl + controls.size());
        controls.push_back (std::move (port));
    }
}

const ControlPort* PortLayout::controlForPort (std::uint32_t index) const noexcept
{
    // The first test keeps the unsigned subtraction from wrapping for ports below firstControl.
    // The transport port lies just past the controls and gives nullptr.
    if (index < firstControl || index - firstControl >= controls.size())
        return nullptr;
    return &controls[index - firstControl];
}

int PortLayout::portForParameter (int parameterIndex) const noexcept
{
    if (parameterIndex < 0 || (size_t) parameterIndex >= portOfParameter.size())
        return -1;
    return portOfParameter[(size_t) parameterIndex];
}

juce::String PortLayout::unitUri (const juce::String& label)
{
    static const std::pair<const char*, const char*> units[] = {
        {"dB", "db"},
        {"Hz", "hz"},
        {"kHz", "khz"},
        {"ms", "ms"},
        {"s", "s"},
        {"seconds", "s"},
        {"%", "pc"},
        {"semitones", "semitone12TET"},
        {"BPM", "bpm"},
        {"degrees", "degree"},
        {"samples", "frame"},
    };
    // The match is exact and case-sensitive; a label not listed gives an empty string, and the
    // turtle then describes a unit of its own.
    for (const auto& [text, unit] : units)
        if (label == text)
            return juce::String ("http://lv2plug.in/ns/extensions/units#") + unit;
    return {};
}

bool PortLayout::isValidSymbol (const juce::String& symbol)
{
    if (symbol.isEmpty() || juce::CharacterFunctions::isDigit (symbol[0]))
        return false;
    // Explicit ASCII ranges keep accented letters out, which a locale-aware letter test might let
    // through.
    for (auto c : symbol)
        if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}
} // namespace kelo::lv2
