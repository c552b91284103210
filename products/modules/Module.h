#pragma once

#include "ModePresets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <utility>
#include <vector>

namespace zufx
{
class Gain;
class Graph;
class VolumeMeter;
} // namespace zufx

/** What every module of the suite shares, so that a product (the suite with
    five, a single-module product with one) drives each the same way: the root
    graph the module adds to its parent, the tag background presets address
    its nodes by, the switch that takes it out of the signal, its mode
    presets and its trim. A module's build adds its nodes and then hands
    these over; a module without modes or trim simply leaves them unset and
    those updaters do nothing.

    Each module has, besides: a `tag` constant; a `Parameters` struct of the
    host parameters it reads (owned by the product); a build that adds its
    root graph to a parent and looks up the targets its updaters write, called
    once, before any block, with the message lock held; and its nodes as
    public pointers named like the nodes, owned by the graph each was added
    to and null until the build.

    The updaters are no-ops until the build; each writes only what changes. */
class Module
{
public:
    virtual ~Module() = default;

    /** Tags the module's nodes; after the parent is tagged, as tags pass down. */
    void applyTag();

    /** Takes the module out of the signal when the product says it is not running. */
    void updateBypass (bool running);

    /** Applies the current mode's preset, then whatever the module restores after one. */
    void updateMode();

    /** The trim knob's decibels as the trim node's gain. */
    void updateTrim();

    /** Each meter the module's views show, with the graph it sits in, for a product
        that runs its meters only while they are viewed; none until the build. */
    void forEachMeter (const std::function<void (zufx::Graph& graph, zufx::VolumeMeter& meter)>& visit);

    /** The graph the build added to its parent, for the product to wire; null until the build. */
    zufx::Graph* getGraph() noexcept { return root; }
    const zufx::Graph* getGraph() const noexcept { return root; }

protected:
    /** tag: the derived module's tag constant. */
    explicit Module (const char* tag) noexcept
        : moduleTag (tag)
    {
    }

    // Called by a build once its nodes exist.

    /** outOfSignal is the switch updateBypass sets (the root's bypass or mute);
        idleKnob, if given, also keeps the module out while it reads near 0. */
    void setRoot (zufx::Graph& graph, juce::AudioProcessorParameter* outOfSignal,
                  const juce::RangedAudioParameter* idleKnob = nullptr) noexcept;
    void setModePresets (ModePresets presets);
    /** knob: the host's trim in decibels; node: the gain it sets. */
    void setTrim (zufx::Gain& node, const juce::RangedAudioParameter* knob);
    /** A meter the module's views show, in the graph it sits in; in the order of the
        module's Meter choices, which meterAt then takes. */
    void addMeter (zufx::Graph& graph, zufx::VolumeMeter& meter);

    /** The meter addMeter added at index, for the view that shows it (a view listens
        to it, so it comes writable); null before the build. */
    zufx::VolumeMeter* meterAt (size_t index) const noexcept;

    const ModePresets& getModePresets() const noexcept { return modePresets; }

    /** For a module's nodes(): its node arrays as read-only ones. */
    template <typename Node, size_t size>
    static std::array<const Node*, size> readOnly (const std::array<Node*, size>& nodes) noexcept
    {
        std::array<const Node*, size> result{};
        for (size_t i = 0; i < size; ++i)
            result[i] = nodes[i];
        return result;
    }

private:
    /** A mode's preset may undo what the module's own knobs decide (an
        auto-bypass, say); this puts it back. Runs after every preset. */
    virtual void afterModePreset() {}

    const char* moduleTag;
    zufx::Graph* root = nullptr;
    juce::AudioProcessorParameter* outOfSignal = nullptr;
    const juce::RangedAudioParameter* idleKnob = nullptr;
    ModePresets modePresets;
    juce::RangedAudioParameter* trimGain = nullptr;
    const juce::RangedAudioParameter* trimKnob = nullptr;
    std::vector<std::pair<zufx::Graph*, zufx::VolumeMeter*>> meters;

    JUCE_DECLARE_NON_COPYABLE (Module)
};
