/*
 * Reads the host's time:Position objects out of an atom sequence and keeps a running transport
 * position from them. read() stores the fields it finds, advance() moves them on by the samples
 * played, and both end in publish(), which rebuilds the PositionInfo that getPosition() hands out.
 * Because a position stands from the start of a run, read() belongs before the run's samples are
 * processed and advance() after them. The state is plain members without locking, so all calls
 * must come from one thread.
 */
#include "products/lv2/Lv2Transport.h"

#include <lv2/time/time.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kelo::lv2
{
namespace
{
LV2_URID mappedUri (const LV2_URID_Map* map, const char* uri)
{
    // 0 is no valid URID, so it serves as "not mapped" throughout.
    return map != nullptr ? map->map (map->handle, uri) : 0;
}

/** Atom bodies are padded to 8 bytes. Sizes here are 32-bit, so this cannot wrap. */
constexpr std::uint64_t padded (std::uint64_t size) noexcept
{
    // 12 becomes 16, and 16 stays 16.
    return (size + 7u) & ~std::uint64_t{7};
}

/** A header or value from the host's bytes, wherever it lies. */
template <typename T>
T readAt (const std::uint8_t* bytes) noexcept
{
    T value;
    // Copying makes no demand on the alignment of the host's bytes.
    std::memcpy (&value, bytes, sizeof (T));
    return value;
}
} // namespace

TransportPlayHead::TransportPlayHead (const LV2_URID_Map* map, double rate)
    : sampleRate (rate)
{
    // The ids all stay 0, so canRead() is false and read() returns at once.
    if (map == nullptr)
        return;
    uris.object = mappedUri (map, LV2_ATOM__Object);
    uris.blank = mappedUri (map, LV2_ATOM__Blank);
    uris.sequence = mappedUri (map, LV2_ATOM__Sequence);
    uris.floatType = mappedUri (map, LV2_ATOM__Float);
    uris.doubleType = mappedUri (map, LV2_ATOM__Double);
    uris.intType = mappedUri (map, LV2_ATOM__Int);
    uris.longType = mappedUri (map, LV2_ATOM__Long);
    uris.bar = mappedUri (map, LV2_TIME__bar);
    uris.barBeat = mappedUri (map, LV2_TIME__barBeat);
    uris.beatUnit = mappedUri (map, LV2_TIME__beatUnit);
    uris.beatsPerBar = mappedUri (map, LV2_TIME__beatsPerBar);
    uris.beatsPerMinute = mappedUri (map, LV2_TIME__beatsPerMinute);
    uris.frame = mappedUri (map, LV2_TIME__frame);
    uris.speed = mappedUri (map, LV2_TIME__speed);
    uris.position = mappedUri (map, LV2_TIME__Position);
}

void TransportPlayHead::read (const LV2_Atom_Sequence& events) noexcept
{
    if (!canRead() || events.atom.type != uris.sequence)
        return;

    // Offsets count from the sequence's body and stay within the size it declares;
    // every remaining room is taken only where the offset is known not to exceed it.
    const std::uint64_t size = events.atom.size;
    const auto* body = reinterpret_cast<const std::uint8_t*> (&events.body);
    // Testing at <= size first keeps size - at from wrapping. The sequence body's 8 bytes count
    // towards its size, so an empty sequence has size 8 and the loop ends without reading an
    // event.
    for (std::uint64_t at = sizeof (LV2_Atom_Sequence_Body); at <= size && size - at >= sizeof (LV2_Atom_Event);)
    {
        const auto atom = readAt<LV2_Atom> (body + at + offsetof (LV2_Atom_Event, body));
        const auto* atomBody = body + at + sizeof (LV2_Atom_Event);
        // An event running past the sequence hides where the next one starts.
        if (atom.size > size - at - sizeof (LV2_Atom_Event))
            break;
        // The size test has to precede the read of the object's header. Once known is set it stays
        // set: a later malformed position leaves the last good one in force.
        if ((atom.type == uris.object || atom.type == uris.blank) && atom.size >= sizeof (LV2_Atom_Object_Body) && readAt<LV2_Atom_Object_Body> (atomBody).otype == uris.position && readPosition (atomBody, atom.size))
            known = true;
        // A 20-byte atom moves on by 16 + 24 bytes. Padding may carry the offset past the end,
        // which the loop condition catches.
        at += sizeof (LV2_Atom_Event) + padded (atom.size);
    }
    // Also true in a run without a new position; publish() then rebuilds the same info.
    if (known)
        publish();
}

bool TransportPlayHead::readPosition (const std::uint8_t* body, std::uint64_t size) noexcept
{
    // Hosts send whichever number type they like.
    const auto number = [this] (const LV2_Atom& atom, const std::uint8_t* value) -> std::optional<double>
    {
        double result;
        if (atom.type == uris.floatType && atom.size >= sizeof (float))
            result = readAt<float> (value);
        else if (atom.type == uris.doubleType && atom.size >= sizeof (double))
            result = readAt<double> (value);
        else if (atom.type == uris.intType && atom.size >= sizeof (std::int32_t))
            result = readAt<std::int32_t> (value);
        else if (atom.type == uris.longType && atom.size >= sizeof (std::int64_t))
            result = (double) readAt<std::int64_t> (value);
        else
            return std::nullopt;
        // A NaN or infinity counts as no value, so it cannot spread into the position that
        // advance() accumulates.
        return std::isfinite (result) ? std::optional<double> (result) : std::nullopt;
    };

    // Read whole before any of it is taken; the first of a key counts, as with the
    // atom utilities.
    enum Field
    {
        barField,
        barBeatField,
        beatUnitField,
        beatsPerBarField,
        bpmField,
        frameField,
        speedField,
        numFields
    };
    // The order must match the Field enum, since one index serves keys, values and seen.
    const LV2_URID keys[numFields] = {uris.bar, uris.barBeat, uris.beatUnit, uris.beatsPerBar, uris.beatsPerMinute, uris.frame, uris.speed};
    std::optional<double> values[numFields];
    bool seen[numFields] = {};

    for (std::uint64_t at = sizeof (LV2_Atom_Object_Body); at <= size && size - at >= sizeof (LV2_Atom_Property_Body);)
    {
        const auto property = readAt<LV2_Atom_Property_Body> (body + at);
        // No member has been changed yet, so returning here drops the position as a whole.
        if (property.value.size > size - at - sizeof (LV2_Atom_Property_Body))
            return false;
        for (int i = 0; i < numFields; ++i)
            if (keys[i] != 0 && property.key == keys[i] && !seen[i])
            {
                seen[i] = true;
                values[i] = number (property.value, body + at + sizeof (LV2_Atom_Property_Body));
                break;
            }
        at += sizeof (LV2_Atom_Property_Body) + padded (property.value.size);
    }

    // Fields that are missing or out of range keep their earlier value. advance() divides by
    // beatsPerBar and publish() by beatUnit, so zero must never be stored in either.
    if (const auto& value = values[bpmField]; value.has_value() && *value > 0.0)
        beatsPerMinute = value;
    if (const auto& value = values[beatsPerBarField]; value.has_value() && *value > 0.0)
        beatsPerBar = value;
    if (const auto& value = values[beatUnitField]; value.has_value() && *value >= 1.0)
        beatUnit = value;
    const auto take = [] (std::optional<double>& field, const std::optional<double>& value)
    {
        if (value.has_value())
            field = value;
    };
    take (frame, values[frameField]);
    take (speed, values[speedField]);
    take (bar, values[barField]);
    take (barBeat, values[barBeatField]);
    return true;
}

void TransportPlayHead::advance (int numSamples) noexcept
{
    if (!known || numSamples <= 0)
        return;
    // A host that never sent a speed is taken to be playing at normal speed. At speed 0 nothing
    // below moves.
    const auto rate = speed.value_or (1.0);
    if (frame.has_value())
        frame = *frame + rate * numSamples;
    if (barBeat.has_value() && beatsPerMinute.has_value())
    {
        // At 120 beats per minute and 48000 Hz, 24000 samples add 24000 * 120 / (60 * 48000) = 1
        // beat.
        barBeat = *barBeat + rate * numSamples * *beatsPerMinute / (60.0 * sampleRate);
        if (beatsPerBar.has_value())
        {
            // Beat 4.5 in a bar of 4 becomes beat 0.5 of the next bar. The floor also serves
            // reverse play: -0.5 becomes 3.5 of the bar before.
            const auto bars = std::floor (*barBeat / *beatsPerBar);
            barBeat = *barBeat - bars * *beatsPerBar;
            if (bar.has_value())
                bar = *bar + bars;
        }
    }
    publish();
}

void TransportPlayHead::publish() noexcept
{
    // Starting from empty leaves each field the host has not given unset, rather than stale.
    info = {};
    if (beatsPerMinute.has_value())
        info.setBpm (*beatsPerMinute);
    if (beatsPerBar.has_value() && beatUnit.has_value())
        info.setTimeSignature (TimeSignature{(int) std::lround (*beatsPerBar), (int) std::lround (*beatUnit)});
    if (frame.has_value())
    {
        info.setTimeInSamples ((std::int64_t) std::llround (*frame));
        info.setTimeInSeconds (*frame / sampleRate);
    }
    // Reverse play, with a negative speed, counts as playing.
    if (speed.has_value())
        info.setIsPlaying (*speed != 0.0);
    if (bar.has_value() && barBeat.has_value() && beatsPerBar.has_value())
    {
        // Quarter notes: a beat is a quarter at a beat unit of 4.
        const auto quarters = 4.0 / beatUnit.value_or (4.0);
        // In 6/8, bar 2 at beat 3 has 0.5 quarters to the beat, so the bar starts at 2 * 6 * 0.5 =
        // 6 and the position is 7.5. This takes all earlier bars to have the present length.
        const auto barStart = *bar * *beatsPerBar * quarters;
        info.setBarCount ((std::int64_t) std::llround (*bar));
        info.setPpqPositionOfLastBarStart (barStart);
        info.setPpqPosition (barStart + *barBeat * quarters);
    }
}

juce::Optional<juce::AudioPlayHead::PositionInfo> TransportPlayHead::getPosition() const
{
    if (!known)
        return {};
    return info;
}
} // namespace kelo::lv2
