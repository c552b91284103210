/*
 * Runs the high-pass and low-pass filters around the modules from two knobs. Each knob has a
 * mapper that sets the cut-off of its filter before the modules and, if built, of the one after
 * them. knobMoved() keeps the two cut-offs apart by pushing the other knob, and the push is
 * announced later on the message thread. updateRouting() decides which filters play through their
 * bypass switches, and beginRestore() and endRestore() hold pushes off while stored values arrive.
 * build() must come first.
 */
#include "ToneHeadFilters.h"

#include "AddNode.h"
#include "ParameterReads.h"
#include "ToneEQCurveSource.h"

#include "dsp/Graph.h"
#include "dsp/IIRFilter.h"
#include "dsp/Numeric.h"
#include "dsp/ParameterWrites.h"

#include <cmath>
#include <utility>

namespace
{
// Both the filter and the parameter must match, as a mapper can drive several filters. The result
// points at the mapper's own entry, and build() keeps it, so the target list must not change
// afterwards.
const zufx::ParamMapper::MappedTarget* findCutoffTarget (const zufx::ParamMapper& mapper, const zufx::IIRFilter& filter)
{
    for (const auto& target : mapper.getTargets())
        if (target.processor == &filter && target.parameter == filter.getCutoffParameter())
            return &target;
    return nullptr;
}
} // namespace

// The bits passed in are ignored: the two unannounced flags say which knob was pushed.
ToneHeadFilters::ToneHeadFilters()
    : messageThreadWork ([this] (std::uint32_t)
                         { announcePushedKnobs(); })
{
}

ToneHeadFilters::~ToneHeadFilters() = default;

// Filters come before the mappers, because a mapper's targets are built from the filters' cut-off
// parameters. Without withPost there are two filters instead of four.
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

    // Both positions follow the same knob all the time, so a change of position finds the other
    // filter already at the right cut-off.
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

    // The pre filter's target stands for the pair when knobMoved() converts between knob and
    // cut-off.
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

// Nodes that were not built are skipped: six entries with the post filters, four without.
juce::Array<zufx::Processor*> ToneHeadFilters::moduleNodes()
{
    juce::Array<zufx::Processor*> list;
    for (auto* node : std::initializer_list<zufx::Processor*>{tonePreHPF, tonePreLPF, tonePostHPF, tonePostLPF, toneHPFParamMapper, toneLPFParamMapper})
        if (node != nullptr)
            list.add (node);
    return list;
}

// Null for the position after the modules when the post filters were not built.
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

// Returns whether the index belongs to one of the two knobs, not whether anything was pushed;
// before the build it is false for every index.
bool ToneHeadFilters::knobMoved (int parameterIndex)
{
    if (hpfKnob == nullptr || lpfKnob == nullptr)
        return false;

    const auto hpfMoved = parameterIndex == hpfKnob->getParameterIndex();
    const auto lpfMoved = parameterIndex == lpfKnob->getParameterIndex();
    if (!hpfMoved && !lpfMoved)
        return false;

    // A pushed knob announced: it and its filters hold the value already, and
    // the other knob has not moved.
    if ((hpfMoved ? toneHPFParamMapper : toneLPFParamMapper)->isAnnouncingControl())
        return true;

    // During a restore the knobs arrive one after the other, and a new value next to an old one
    // could push a knob away from what was stored.
    if (restoring.load() > 0 || lpfTarget == nullptr || hpfTarget == nullptr)
        return true;

    // Both cut-offs share one range: the low-pass filter's converts both.
    const auto lpfHz = lpfCutoff->convertFrom0to1 (toneLPFParamMapper->mapValue (lpfKnob->get(), *lpfTarget));
    const auto hpfHz = lpfCutoff->convertFrom0to1 (toneHPFParamMapper->mapValue (hpfKnob->get(), *hpfTarget));
    // The distance is measured in octaves, so it means the same at any pitch: 200 and 400 Hz are
    // one octave apart, as are 2000 and 4000 Hz. A low-pass below the high-pass gives a negative
    // distance and is pushed too.
    if (std::log2 (lpfHz) - std::log2 (hpfHz) >= minimumSeparationOctaves)
        return true;

    // The knob that moved keeps its value and the other gives way.
    if (hpfMoved)
    {
        // Adding octaves to the logarithm multiplies the frequency: with a separation of one
        // octave, 500 Hz would ask for 1000 Hz. The mapper then turns the frequency back into a
        // knob value.
        const auto wanted = std::exp2 (std::log2 (hpfHz) + pushedSeparationOctaves);
        push (*lpfKnob, *toneLPFParamMapper, unannouncedLpf, toneLPFParamMapper->controlValueForTarget (*lpfTarget, wanted));
    }
    else
    {
        const auto wanted = std::exp2 (std::log2 (lpfHz) - pushedSeparationOctaves);
        push (*hpfKnob, *toneHPFParamMapper, unannouncedHpf, toneHPFParamMapper->controlValueForTarget (*hpfTarget, wanted));
    }
    return true;
}

// The other knob and its filters take the separated value now, in the block the
// move came in, without telling the knob's listeners (this runs inside the
// moved knob's notification); they hear it on the message thread.
void ToneHeadFilters::push (juce::AudioParameterFloat& knob, zufx::ParamMapper& mapper, std::atomic<bool>& unannounced, float control)
{
    const auto& range = knob.getNormalisableRange();
    auto& parameter = static_cast<juce::AudioProcessorParameter&> (knob);
    // The knob's range wins over the separation: a value past its end is clamped, so the cut-offs
    // may end up closer than asked.
    const auto normalised = knob.convertTo0to1 (juce::jlimit (range.start, range.end, control));
    // A knob already at its limit has nothing to change, so nothing is announced either.
    if (zufx::approximatelyEqual (normalised, parameter.getValue()))
        return;

    // The order matters: the mapper passes on the value the knob holds, so the knob is set first,
    // and the flag is up before the message thread is woken to look for it.
    parameter.setValue (normalised);
    mapper.mapControl();
    unannounced.store (true);
    messageThreadWork.raise (1);
}

// Several pushes of one knob before this runs merge into one announcement. The announcement comes
// back to knobMoved(), which sees the mapper announcing and returns without a new push.
void ToneHeadFilters::announcePushedKnobs()
{
    // Outside every notification. The flag goes before the value is read, so a
    // push meanwhile is announced again; a host's move meanwhile, with the value
    // it set, is announced as it stands, never written over.
    for (auto [mapper, unannounced] : {std::pair{toneLPFParamMapper, &unannouncedLpf}, std::pair{toneHPFParamMapper, &unannouncedHpf}})
        if (mapper != nullptr && unannounced->exchange (false))
            mapper->announceControl();
}

void ToneHeadFilters::updateRouting (bool running, Position position)
{
    if (hpfKnob == nullptr || lpfKnob == nullptr)
        return;

    constexpr int nowhere = -1;

    const auto hpf = hpfKnob->get();
    // At most one high-pass plays. Running with the position before the modules, a knob at or
    // above the threshold switches the pre bypass off and the post bypass on; below the threshold
    // or not running, both bypasses are on.
    const auto hpfPlace = (hpf < autoBypassThreshold || !running) ? nowhere : (int) position;
    zufx::switchIfDiffers (preHPFBypass, hpfPlace != beforeModules);
    zufx::switchIfDiffers (postHPFBypass, hpfPlace != afterModules);
    // The display follows the knob alone, whatever the position and whether or not the module
    // runs, so the curve can still show a bypassed filter.
    zufx::switchIfDiffers (preHPFDisplay, hpf >= autoBypassThreshold);

    const auto lpf = lpfKnob->get();
    // The mirror image of the high-pass: the filter drops out above its threshold, and a knob
    // exactly on it still plays.
    const auto lpfPlace = (lpf > lowPassOpenThreshold || !running) ? nowhere : (int) position;
    zufx::switchIfDiffers (preLPFBypass, lpfPlace != beforeModules);
    zufx::switchIfDiffers (postLPFBypass, lpfPlace != afterModules);
    zufx::switchIfDiffers (preLPFDisplay, lpf <= lowPassOpenThreshold);
}

// A count rather than a flag, so restores may nest; each call needs its own endRestore().
void ToneHeadFilters::beginRestore() noexcept
{
    ++restoring;
}

void ToneHeadFilters::endRestore()
{
    // Only the outermost end goes on: after two begins, the first end leaves 1 and returns, the
    // second reaches 0 and maps the knobs. No separation is enforced here, so a stored pair that
    // sits closer than the minimum stays as stored until a knob moves.
    if (--restoring > 0)
        return;

    // The filters play the knobs as restored. A push still to be announced is
    // left to be: it tells the value the knob holds then.
    if (toneHPFParamMapper != nullptr && toneLPFParamMapper != nullptr)
    {
        toneHPFParamMapper->mapControl();
        toneLPFParamMapper->mapControl();
    }
}
