#pragma once

#include "dsp/MessageThreadFlags.h"
#include "dsp/ParamMapper.h"
#include "products/modules/MappedValue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace zufx
{
class Graph;
class IIRFilter;
class Processor;
} // namespace zufx

/** The Tone module's switchable high- and low-pass filters around it, for the
    suite and Kelo Tone alike: the filters (a pair before the modules and, in
    the suite, a pair after them), the mappers from the HPF and LPF knobs to
    their cut-offs, which filter plays where, and the rule that keeps the two
    knobs at least half an octave apart.

    The product places the filters in its graph, tags them, and calls
    knobMoved and updateRouting from its dispatch. When one knob comes within
    the separation of the other, the other knob takes the separated value at
    once, on the thread and in the block of the move, and its filters with it,
    so that the knob, the filters and a state saved from then on agree. Its
    listeners (the host among them) are told later on the message thread,
    outside every parameter notification, so that no parameter callback
    notifies another parameter and the knobs' listener locks never nest. That
    announcement writes nothing: a host's move of the knob meanwhile stands,
    and it tells the value the knob holds then.
    While a state is restored the rule rests: the stored values play as
    stored, so that what the host reads, the editor shows and the state saves
    stay what was saved. */
class ToneHeadFilters
{
public:
    /** The knobs must stay this far apart (octaves)... */
    static constexpr float minimumSeparationOctaves = 0.49f;
    /** ...and the one pushed away lands this far from the other. */
    static constexpr float pushedSeparationOctaves = 0.5f;
    /** The low-pass leaves the signal above this value of its knob. */
    static constexpr float lowPassOpenThreshold = 0.99f;

    /** Where updateRouting may put the filters. */
    enum Position
    {
        beforeModules = 0,
        afterModules = 1
    };

    ToneHeadFilters();
    ~ToneHeadFilters();

    /** Adds the filters and mappers to parent, none connected; withPost adds the
        pair after the modules too. listener hears every change of a filter. */
    void build (zufx::Graph& parent, juce::AudioParameterFloat& hpfKnob, juce::AudioParameterFloat& lpfKnob, bool withPost,
                juce::ChangeListener& listener);

    /** The filters and mappers (for the module's tag). */
    juce::Array<zufx::Processor*> moduleNodes();

    /** The filter the product places in its chain at where; null until the build,
        and after the modules without withPost. */
    const zufx::Processor* highPass (Position where) const noexcept;
    const zufx::Processor* lowPass (Position where) const noexcept;

    /** What each knob's value field shows: the cut-off of the filter before the
        modules, with the knob's mapper to take typed hertz back. */
    MappedValue hpfCutoffShown() const;
    MappedValue lpfCutoffShown() const;

    /** Multiplies the response of the filters before the modules into magnitudes
        (one per frequency), each while its display is on and, unless
        evenWhileBypassed, while it plays; for the curve view. */
    void multiplyPreFilterResponse (const juce::Array<double>& frequencies, juce::Array<double>& magnitudes,
                                    bool evenWhileBypassed) const;

    /** Whether parameterIndex is one of the two knobs; if so, keeps them apart
        unless a state is being restored. Any thread. */
    bool knobMoved (int parameterIndex);

    /** Each filter in its place or out of the signal: out while its knob is
        at its open end or while running is false. Any thread. */
    void updateRouting (bool running, Position position);

    /** Around the restoring of a state or preset (the thread that restores). */
    void beginRestore() noexcept;
    void endRestore();

    /** The nodes, read-only and named like the nodes; the post pair stays null
        without withPost (tests, checks). */
    struct Nodes
    {
        const zufx::IIRFilter* tonePreHPF;
        const zufx::IIRFilter* tonePreLPF;
        const zufx::IIRFilter* tonePostHPF;
        const zufx::IIRFilter* tonePostLPF;
        const zufx::ParamMapper* toneHPFParamMapper;
        const zufx::ParamMapper* toneLPFParamMapper;
    };
    Nodes nodes() const noexcept;

private:
    // Nodes, named like the nodes; the post pair stays null without withPost.
    zufx::IIRFilter* tonePreHPF = nullptr;
    zufx::IIRFilter* tonePreLPF = nullptr;
    zufx::IIRFilter* tonePostHPF = nullptr;
    zufx::IIRFilter* tonePostLPF = nullptr;
    zufx::ParamMapper* toneHPFParamMapper = nullptr;
    zufx::ParamMapper* toneLPFParamMapper = nullptr;

    void push (juce::AudioParameterFloat& knob, zufx::ParamMapper& mapper, std::atomic<bool>& unannounced, float control);
    void announcePushedKnobs();

    juce::AudioParameterFloat* hpfKnob = nullptr;
    juce::AudioParameterFloat* lpfKnob = nullptr;
    const zufx::ParamMapper::MappedTarget* hpfTarget = nullptr;
    const zufx::ParamMapper::MappedTarget* lpfTarget = nullptr;
    juce::RangedAudioParameter* lpfCutoff = nullptr;
    juce::RangedAudioParameter* preHPFBypass = nullptr;
    juce::RangedAudioParameter* preHPFDisplay = nullptr;
    juce::RangedAudioParameter* postHPFBypass = nullptr;
    juce::RangedAudioParameter* preLPFBypass = nullptr;
    juce::RangedAudioParameter* preLPFDisplay = nullptr;
    juce::RangedAudioParameter* postLPFBypass = nullptr;

    // A knob pushed by the other whose listeners have not heard of it yet.
    std::atomic<bool> unannouncedLpf{false};
    std::atomic<bool> unannouncedHpf{false};
    std::atomic<int> restoring{0};

    // Last, so that it goes first and no work runs on a half-destroyed object.
    zufx::MessageThreadFlags messageThreadWork;

    JUCE_DECLARE_NON_COPYABLE (ToneHeadFilters)
};
