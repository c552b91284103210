#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <optional>

namespace kelo::lv2
{
/** The host's transport as a processor's play head: the last time:Position the host
    sent on the transport port, carried forward over the samples played since (hosts
    send a position when something changes, not every block). Nothing before the
    first position, as with no play head at all. The audio thread alone uses it. */
class TransportPlayHead final : public juce::AudioPlayHead
{
public:
    /** Reads nothing without a URID map. */
    TransportPlayHead (const LV2_URID_Map* map, double sampleRate);

    bool canRead() const noexcept { return uris.position != 0; }

    /** Takes the positions among one run's events, the last one winning; a run's
        positions stand from its start. Reads only within the sizes the sequence,
        each event and each property declare: what does not fit in what encloses
        it is skipped, with whatever follows it, and a position with a malformed
        property is skipped whole. The sequence's own size is taken as the host
        gives it: LV2 tells a plug-in nothing of an input buffer's capacity.
        Never allocates. */
    void read (const LV2_Atom_Sequence& events) noexcept;

    /** Carries the position over samples played at the host's speed. */
    void advance (int numSamples) noexcept;

    juce::Optional<PositionInfo> getPosition() const override;

private:
    /** One time:Position object's body of size bytes; false when its properties
        do not fit in it. */
    bool readPosition (const std::uint8_t* body, std::uint64_t size) noexcept;
    void publish() noexcept;

    struct Uris
    {
        LV2_URID object = 0, blank = 0, sequence = 0, floatType = 0, doubleType = 0, intType = 0, longType = 0;
        LV2_URID position = 0, bar = 0, barBeat = 0, beatUnit = 0, beatsPerBar = 0, beatsPerMinute = 0, frame = 0, speed = 0;
    } uris;

    const double sampleRate;
    bool known = false;
    // What the host last said, and nothing for what it left out.
    std::optional<double> beatsPerMinute, beatsPerBar, beatUnit, frame, speed, bar, barBeat;
    PositionInfo info;
};
} // namespace kelo::lv2
