#include "ParamMapper.h"

#include "Numeric.h"
#include "ParameterBuilders.h"
#include "ParameterWrites.h"

#include <cmath>

namespace zufx
{
namespace
{
constexpr int versionHint = 1;

// Two threads moving the control at once settle within two rounds. A control that
// never reads the same twice (NaN, or another thread's automation that never
// pauses) stops here: whoever moves it next maps and announces again.
constexpr int mostRounds = 4;

// 0.25 .. 4 with 1.0 at the centre of travel.
constexpr float skewRangeStart = 0.25f;
constexpr float skewRangeEnd = 4.0f;

float clamp01 (float x) noexcept
{
    return juce::jlimit (0.0f, 1.0f, x);
}

float signOf (float x) noexcept
{
    return x < 0.0f ? -1.0f : 1.0f;
}

// Forward curve q^(1/skew); 0 stays 0.
float bend (float q, float skew) noexcept
{
    if (q > 0.0f && skew != 1.0f)
        return std::exp (std::log (q) / skew);
    return q;
}

// Forward curve about the middle: d = 2q - 1 bent as sign(d) |d|^(1/skew).
float bendSymmetric (float q, float skew) noexcept
{
    auto d = 2.0f * q - 1.0f;
    if (d != 0.0f && skew != 1.0f)
        d = signOf (d) * std::exp (std::log (std::abs (d)) / skew);
    return (d + 1.0f) * 0.5f;
}

float unbend (float q, float skew, bool symmetric) noexcept
{
    if (skew == 1.0f)
        return q;
    if (symmetric)
    {
        const auto d = 2.0f * q - 1.0f;
        return (signOf (d) * std::pow (std::abs (d), skew) + 1.0f) * 0.5f;
    }
    return std::pow (q, skew);
}

float curve (float q, float from, float to, float skew, bool symmetric) noexcept
{
    return from + (to - from) * (symmetric ? bendSymmetric (q, skew) : bend (q, skew));
}
} // namespace

juce::String ParamMapper::makeIdPrefix (const juce::String& processorName, const juce::String& parameterId)
{
    auto prefix = processorName + "/" + parameterId + "/";
    const auto excess = prefix.length() - maximumIdPrefixLength;
    if (excess <= 0)
        return prefix;

    auto cut = prefix.indexOfChar ('/');
    const auto bracket = prefix.indexOfChar ('[');
    if (bracket >= 0 && bracket < cut)
        cut = bracket;

    // When the processor part is shorter than the excess, the cut starts at the
    // beginning and eats into the parameter part.
    return prefix.replaceSection (std::max (0, cut - excess), excess, {});
}

ParamMapper::ParamMapper (juce::RangedAudioParameter* controlParameter, const juce::Array<TargetParam>& targetParams, int bipolarFlags)
    : Processor (1, 1)
    , control (controlParameter)
    , bipolar (bipolarFlags)
{
    jassert (control != nullptr);

    enable = new juce::AudioParameterBool ({"enable", versionHint}, "Enable", true);
    addParameter (enable);

    globalSkew = addSkewParameter ("skew", "Global Skew");

    for (const auto& given : targetParams)
    {
        jassert (given.parameter != nullptr);
        if (given.parameter == nullptr)
            continue;

        MappedTarget target;
        target.processor = given.processor;
        target.parameter = given.parameter;
        target.flags = given.flags;

        const auto processorName = given.processor != nullptr ? given.processor->getName() : juce::String();
        const auto idPrefix = makeIdPrefix (processorName, given.parameter->getParameterID());
        const auto namePrefix = processorName + " " + given.parameter->getName (1000) + " ";

        target.min = addRangeParameter (idPrefix + "min", namePrefix + "Min", 0.0f, given.parameter);
        target.max = addRangeParameter (idPrefix + "max", namePrefix + "Max", 1.0f, given.parameter);
        if ((given.flags & floorAndCeiling) != 0)
        {
            target.floor = addRangeParameter (idPrefix + "floor", namePrefix + "Floor", 0.0f, given.parameter);
            target.ceil = addRangeParameter (idPrefix + "ceil", namePrefix + "Ceiling", 1.0f, given.parameter);
        }
        target.skew = addSkewParameter (idPrefix + "skew", namePrefix + "Skew");

        targets.add (target);
    }

    if (control != nullptr)
        control->addListener (&controlListener);
    for (auto* parameter : getParameters())
        parameter->addListener (this);

    if (enable->get())
        mapAllTargets();
}

ParamMapper::~ParamMapper()
{
    if (control != nullptr)
        control->removeListener (&controlListener);
}

juce::AudioParameterFloat* ParamMapper::addRangeParameter (const juce::String& id, const juce::String& name,
                                                           float defaultValue, juce::RangedAudioParameter* target)
{
    // Holds a normalised value of the target, read and written in the target's own texts.
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel (target->getLabel())
                          .withStringFromValueFunction ([target] (float value, int maximumLength)
                                                        { return target->getText (value, maximumLength); })
                          .withValueFromStringFunction ([target] (const juce::String& text)
                                                        { return target->getValueForText (text); });

    auto* parameter = new juce::AudioParameterFloat ({id, versionHint}, name, juce::NormalisableRange<float> (0.0f, 1.0f),
                                                     defaultValue, attributes);
    addParameter (parameter);
    return parameter;
}

juce::AudioParameterFloat* ParamMapper::addSkewParameter (const juce::String& id, const juce::String& name)
{
    auto* parameter = new juce::AudioParameterFloat ({id, versionHint}, name,
                                                     makeUnityCentredRange (skewRangeStart, skewRangeEnd),
                                                     1.0f,
                                                     makeAttributes ({}, textThreeDecimals));
    addParameter (parameter);
    return parameter;
}

//==============================================================================
void ParamMapper::parameterValueChanged (int, float)
{
    requestMapping();
}

void ParamMapper::controlChanged()
{
    if (!isAnnouncingControl())
        requestMapping();
}

void ParamMapper::requestMapping()
{
    // A change from another thread during a run is mapped by whichever of the
    // two sees the run over.
    mappingDue = true;
    if (!inRun.load() && mappingDue.exchange (false))
        mapAllTargets();
}

void ParamMapper::beginParameterRun()
{
    inRun = true;
}

void ParamMapper::endParameterRun()
{
    inRun = false;
    if (mappingDue.exchange (false))
        mapAllTargets();
}

void ParamMapper::mapAllTargets()
{
    // Runs on whichever thread changed the control or a mapper parameter; no lock,
    // and the targets' own listeners run inside this call.
    mapControl();
}

void ParamMapper::mapControl()
{
    if (control == nullptr)
        return;

    // Two threads that move the control at once may write the targets in either
    // order: each maps again when the control no longer holds what it mapped, so
    // the last write of every target follows the control's last value.
    for (int round = 0; round < mostRounds; ++round)
    {
        const auto normalised = control->getValue();
        mapControlValue (control->convertFrom0to1 (normalised));
        if (control->getValue() == normalised)
            return;
    }
}

void ParamMapper::announceControl()
{
    if (control == nullptr)
        return;

    const auto caller = juce::Thread::getCurrentThreadId();
    for (int round = 0; round < mostRounds; ++round)
    {
        const auto normalised = control->getValue();
        announcedValue.store (normalised);
        controlAnnouncer.store (caller);
        control->sendValueChangedMessageToListeners (normalised);
        controlAnnouncer.store (nullptr);
        if (control->getValue() == normalised)
            return;
    }
}

bool ParamMapper::isAnnouncingControl() const noexcept
{
    return control != nullptr && controlAnnouncer.load() == juce::Thread::getCurrentThreadId() && control->getValue() == announcedValue.load();
}

void ParamMapper::mapControlValue (float x)
{
    // A control that reads no number (a host's NaN in a parameter that keeps it)
    // leaves the targets as they are, rather than handing NaN to the signal.
    if (!std::isfinite (x) || static_cast<juce::AudioProcessorParameter*> (enable)->getValue() < 0.5f)
        return;

    for (const auto& target : targets)
    {
        setAndNotify (*target.parameter, mapValue (x, target));
    }
}

float ParamMapper::mapValue (float controlValue, const MappedTarget& target) const noexcept
{
    if (control == nullptr)
        return 0.0f;

    auto p = clamp01 (control->convertTo0to1 (controlValue));

    const auto s = globalSkew->get();
    p = (bipolar & bipolarGlobalSkew) != 0 ? bendSymmetric (p, s) : bend (p, s);

    const auto lo = target.min->get();
    const auto hi = target.max->get();
    const auto t = target.skew->get();
    const auto symmetric = (target.flags & symmetricSkew) != 0;

    float v;
    if (approximatelyEqual (lo, hi))
        v = (lo + hi) * 0.5f;
    else if ((target.flags & skewBeforeRange) != 0)
        v = lo + (hi - lo) * bend (clamp01 (p), t);
    else if (lo < hi)
        v = curve (clamp01 (p), lo, hi, t, symmetric);
    else
        v = curve (clamp01 (1.0f - p), hi, lo, t, symmetric); // mirrored: control 0 still gives min

    if ((target.flags & floorAndCeiling) != 0 && target.floor != nullptr && target.ceil != nullptr)
    {
        const auto a = target.floor->get();
        const auto b = target.ceil->get();
        v = juce::jlimit (std::min (a, b), std::max (a, b), v);
    }

    return v;
}

float ParamMapper::controlValueForTarget (const MappedTarget& target, float targetValue) const noexcept
{
    if (control == nullptr)
        return 0.0f;

    const auto v = target.parameter->convertTo0to1 (targetValue);
    const auto lo = target.min->get();
    const auto hi = target.max->get();
    const auto t = target.skew->get();
    const auto symmetric = (target.flags & symmetricSkew) != 0;

    float q = 0.5f; // a range of zero width or a skew before the range cannot be inverted
    if (!approximatelyEqual (lo, hi) && (target.flags & skewBeforeRange) == 0)
    {
        if (lo < hi)
        {
            q = clamp01 ((juce::jlimit (lo, hi, v) - lo) / (hi - lo));
            q = unbend (q, t, symmetric);
        }
        else
        {
            q = clamp01 ((juce::jlimit (hi, lo, v) - hi) / (lo - hi));
            q = 1.0f - unbend (q, t, symmetric);
        }
    }

    // q lies in 0 .. 1 here, and the control's conversion clamps as well.
    q = unbend (q, globalSkew->get(), (bipolar & bipolarGlobalSkew) != 0);
    return control->convertFrom0to1 (q);
}
} // namespace zufx
