#include "ToneHeadFilters.h"

#include "AddNode.h"
#include "ParameterReads.h"
#include "ToneEQCurveSource.h"

#include "dsp/Graph.h"
#include "dsp/IIRFilter.h"
#include "dsp/Numeric.h"
#include "dsp/ParameterWrites.h"

#include <cmath>
#include <tuple>

namespace
{
constexpr float none = std::numeric_limits<float>::quiet_NaN();

const zufx::ParamMapper::MappedTarget* findCutoffTarget (const zufx::ParamMapper& mapper, const zufx::IIRFilter& filter)
{
    for (const auto& target : mapper.getTargets())
        if (target.processor == &filter && target.parameter == filter.getCutoffParameter())
            return &target;
    return nullptr;
}
} // namespace

ToneHeadFilters::ToneHeadFilters()
    : messageThreadWork ([this] (std::uint32_t)
                         { writePushedKnobs(); })
{
}

ToneHeadFilters::~ToneHeadFilters() = default;

void ToneHeadFilters::build (zufx::Graph& parent, juce::AudioParameterFloat& hpf, juce::AudioParameterFloat& lpf, bool withPost,
                             juce::ChangeListener& listener)
{
    hpfKnob = &hpf;
    lpfKnob = &lpf;

    auto addFilter = [&parent, &listener] (const char* name, int type)
    {
        auto* filter = addNode<zufx::IIRFilter> (parent, name, type, (int) zufx::IIRFilter::withDisplayParameter);
        filter->delayBypassFade = true;
        filter->addChangeListener (&listener);
        return filter;
    };
    tonePreHPF = addFilter ("tonePreHPF", zufx::IIRFilter::highPassButterworth);
    tonePreLPF = addFilter ("tonePreLPF", zufx::IIRFilter::lowPassButterworth);
    if (withPost)
    {
        tonePostHPF = addFilter ("tonePostHPF", zufx::IIRFilter::highPassButterworth);
        tonePostLPF = addFilter ("tonePostLPF", zufx::IIRFilter::lowPassButterworth);
    }

    auto cutoffTargets = [] (zufx::IIRFilter* pre, zufx::IIRFilter* post)
    {
        juce::Array<zufx::ParamMapper::TargetParam> targets;
        targets.add ({pre, pre->getCutoffParameter(), 0});
        if (post != nullptr)
            targets.add ({post, post->getCutoffParameter(), 0});
        return targets;
    };
    toneHPFParamMapper = addNode<zufx::ParamMapper> (parent, "toneHPFParamMapper", hpfKnob, cutoffTargets (tonePreHPF, tonePostHPF), 0);
    toneLPFParamMapper = addNode<zufx::ParamMapper> (parent, "toneLPFParamMapper", lpfKnob, cutoffTargets (tonePreLPF, tonePostLPF), 0);

    // A pushed knob's filters play the pushed value until the knob is written.
    toneHPFParamMapper->setValueAhead (&pushedHpf);
    toneLPFParamMapper->setValueAhead (&pushedLpf);

    hpfTarget = findCutoffTarget (*toneHPFParamMapper, *tonePreHPF);
    lpfTarget = findCutoffTarget (*toneLPFParamMapper, *tonePreLPF);
    lpfCutoff = tonePreLPF->getCutoffParameter();
    preHPFBypass = tonePreHPF->findParameter (zufx::IIRFilter::bypassId);
    preHPFDisplay = tonePreHPF->findParameter (zufx::IIRFilter::displayId);
    preLPFBypass = tonePreLPF->findParameter (zufx::IIRFilter::bypassId);
    preLPFDisplay = tonePreLPF->findParameter (zufx::IIRFilter::displayId);
    if (withPost)
    {
        postHPFBypass = tonePostHPF->findParameter (zufx::IIRFilter::bypassId);
        postLPFBypass = tonePostLPF->findParameter (zufx::IIRFilter::bypassId);
    }
}

juce::Array<zufx::Processor*> ToneHeadFilters::moduleNodes()
{
    juce::Array<zufx::Processor*> list;
    for (auto* node : std::initializer_list<zufx::Processor*>{tonePreHPF, tonePreLPF, tonePostHPF, tonePostLPF, toneHPFParamMapper, toneLPFParamMapper})
        if (node != nullptr)
            list.add (node);
    return list;
}

const zufx::Processor* ToneHeadFilters::highPass (Position where) const noexcept
{
    return where == beforeModules ? tonePreHPF : tonePostHPF;
}

const zufx::Processor* ToneHeadFilters::lowPass (Position where) const noexcept
{
    return where == beforeModules ? tonePreLPF : tonePostLPF;
}

MappedValue ToneHeadFilters::hpfCutoffShown() const
{
    return {toneHPFParamMapper, tonePreHPF != nullptr ? tonePreHPF->findParameter ("cutoff") : nullptr};
}

MappedValue ToneHeadFilters::lpfCutoffShown() const
{
    return {toneLPFParamMapper, tonePreLPF != nullptr ? tonePreLPF->findParameter ("cutoff") : nullptr};
}

void ToneHeadFilters::multiplyPreFilterResponse (const juce::Array<double>& frequencies, juce::Array<double>& magnitudes,
                                                 bool evenWhileBypassed) const
{
    ToneEQCurveSource::multiplyShownResponse (tonePreHPF, evenWhileBypassed, frequencies, magnitudes);
    ToneEQCurveSource::multiplyShownResponse (tonePreLPF, evenWhileBypassed, frequencies, magnitudes);
}

ToneHeadFilters::Nodes ToneHeadFilters::nodes() const noexcept
{
    return {tonePreHPF, tonePreLPF, tonePostHPF, tonePostLPF, toneHPFParamMapper, toneLPFParamMapper};
}

float ToneHeadFilters::knobValue (const juce::AudioParameterFloat& knob, const std::atomic<float>& pushed) const noexcept
{
    const auto value = pushed.load();
    return std::isnan (value) ? knob.get() : knob.convertFrom0to1 (value);
}

bool ToneHeadFilters::knobMoved (int parameterIndex)
{
    if (hpfKnob == nullptr || lpfKnob == nullptr)
        return false;

    const auto hpfMoved = parameterIndex == hpfKnob->getParameterIndex();
    const auto lpfMoved = parameterIndex == lpfKnob->getParameterIndex();
    if (!hpfMoved && !lpfMoved)
        return false;

    // The pushed value reaching its knob: the filters play it already, and the
    // other knob has not moved.
    if ((hpfMoved ? toneHPFParamMapper : toneLPFParamMapper)->isWritingControlAhead())
        return true;

    // A knob that moves itself drops what was pushed onto it.
    (hpfMoved ? pushedHpf : pushedLpf).store (none);

    if (restoring.load() > 0 || lpfTarget == nullptr || hpfTarget == nullptr)
        return true;

    // Both cut-offs share one range: the low-pass filter's converts both.
    const auto lpfHz = lpfCutoff->convertFrom0to1 (toneLPFParamMapper->mapValue (knobValue (*lpfKnob, pushedLpf), *lpfTarget));
    const auto hpfHz = lpfCutoff->convertFrom0to1 (toneHPFParamMapper->mapValue (knobValue (*hpfKnob, pushedHpf), *hpfTarget));
    if (std::log2 (lpfHz) - std::log2 (hpfHz) >= minimumSeparationOctaves)
        return true;

    if (hpfMoved)
    {
        const auto wanted = std::exp2 (std::log2 (hpfHz) + pushedSeparationOctaves);
        push (*lpfKnob, *toneLPFParamMapper, pushedLpf, toneLPFParamMapper->controlValueForTarget (*lpfTarget, wanted));
    }
    else
    {
        const auto wanted = std::exp2 (std::log2 (lpfHz) - pushedSeparationOctaves);
        push (*hpfKnob, *toneHPFParamMapper, pushedHpf, toneHPFParamMapper->controlValueForTarget (*hpfTarget, wanted));
    }
    return true;
}

// The other knob's filters take the separated cut-off now, in the block the
// move came in; the knob follows on the message thread, with the value the
// filters play, so that both agree.
void ToneHeadFilters::push (juce::AudioParameterFloat& knob, zufx::ParamMapper& mapper, std::atomic<float>& pushed, float control)
{
    const auto& range = knob.getNormalisableRange();
    const auto normalised = knob.convertTo0to1 (juce::jlimit (range.start, range.end, control));
    if (zufx::approximatelyEqual (normalised, static_cast<juce::AudioProcessorParameter&> (knob).getValue()) && std::isnan (pushed.load()))
        return;

    pushed.store (normalised);
    mapper.mapControlValue (knob.convertFrom0to1 (normalised));
    messageThreadWork.raise (1);
}

void ToneHeadFilters::writePushedKnobs()
{
    // Outside every notification, and silent: the filters play the value already.
    // A pushed value is dropped only if no dispatch replaced it meanwhile.
    for (auto [knob, mapper, pushed] : {std::tuple{lpfKnob, toneLPFParamMapper, &pushedLpf}, std::tuple{hpfKnob, toneHPFParamMapper, &pushedHpf}})
    {
        auto value = pushed->load();
        if (knob == nullptr || mapper == nullptr || std::isnan (value))
            continue;
        if (static_cast<juce::AudioProcessorParameter*> (knob)->getValue() != value)
            mapper->writeControlAhead (value);
        pushed->compare_exchange_strong (value, none);
    }
}

void ToneHeadFilters::updateRouting (bool running, Position position)
{
    if (hpfKnob == nullptr || lpfKnob == nullptr)
        return;

    constexpr int nowhere = -1;

    const auto hpf = knobValue (*hpfKnob, pushedHpf);
    const auto hpfPlace = (hpf < autoBypassThreshold || !running) ? nowhere : (int) position;
    zufx::switchIfDiffers (preHPFBypass, hpfPlace != beforeModules);
    zufx::switchIfDiffers (postHPFBypass, hpfPlace != afterModules);
    zufx::switchIfDiffers (preHPFDisplay, hpf >= autoBypassThreshold);

    const auto lpf = knobValue (*lpfKnob, pushedLpf);
    const auto lpfPlace = (lpf > lowPassOpenThreshold || !running) ? nowhere : (int) position;
    zufx::switchIfDiffers (preLPFBypass, lpfPlace != beforeModules);
    zufx::switchIfDiffers (postLPFBypass, lpfPlace != afterModules);
    zufx::switchIfDiffers (preLPFDisplay, lpf <= lowPassOpenThreshold);
}

void ToneHeadFilters::beginRestore() noexcept
{
    ++restoring;
}

void ToneHeadFilters::endRestore()
{
    if (--restoring > 0)
        return;

    // A push made before the state came is void: the filters play the knobs as restored.
    pushedHpf.store (none);
    pushedLpf.store (none);
    if (toneHPFParamMapper != nullptr && toneLPFParamMapper != nullptr)
    {
        toneHPFParamMapper->mapControlValue (hpfKnob->get());
        toneLPFParamMapper->mapControlValue (lpfKnob->get());
    }
}
