#pragma once

// Transport atoms for the LV2 tests, written field by field so that any size in them
// can be a lie, and placed to end where an unreadable page starts.
#include <lv2/atom/atom.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace transportatoms
{
/** Two pages, the second one unreadable: bytes placed to end at the boundary make
    any read past them fail at once. */
struct PageEnd
{
    const size_t page = (size_t) sysconf (_SC_PAGESIZE);
    std::uint8_t* pages = static_cast<std::uint8_t*> (mmap (nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));

    PageEnd() { mprotect (pages + page, page, PROT_NONE); }
    ~PageEnd() { munmap (pages, 2 * page); }
    PageEnd (const PageEnd&) = delete;
    PageEnd& operator= (const PageEnd&) = delete;

    LV2_Atom_Sequence* place (const std::vector<std::uint8_t>& bytes)
    {
        std::memset (pages, 0, page);
        auto* start = pages + page - bytes.size();
        std::memcpy (start, bytes.data(), bytes.size());
        return reinterpret_cast<LV2_Atom_Sequence*> (start);
    }
};

struct Bytes
{
    std::vector<std::uint8_t> data;

    template <typename T>
    Bytes& put (T value)
    {
        const auto* p = reinterpret_cast<const std::uint8_t*> (&value);
        data.insert (data.end(), p, p + sizeof (T));
        return *this;
    }
    Bytes& atom (std::uint32_t size, LV2_URID type) { return put (size).put (type); }
    Bytes& pad()
    {
        data.resize ((data.size() + 7) / 8 * 8, 0);
        return *this;
    }
    Bytes& append (const Bytes& other)
    {
        data.insert (data.end(), other.data.begin(), other.data.end());
        return *this;
    }
    std::uint32_t size() const { return (std::uint32_t) data.size(); }
};

/** Builds the atoms of a transport port: properties, time:Position objects and the
    events and sequences holding them. */
struct Forge
{
    LV2_URID_Map& map;

    LV2_URID uri (const char* name) { return map.map (map.handle, name); }

    Bytes floatProperty (const char* key, float value, std::uint32_t size = sizeof (float))
    {
        return std::move (Bytes().put (uri (key)).put (std::uint32_t{0}).atom (size, uri (LV2_ATOM__Float)).put (value).pad());
    }
    /** A property's header alone, claiming a value of size bytes. */
    Bytes propertyHead (const char* key, std::uint32_t size, const char* type = LV2_ATOM__Float)
    {
        return std::move (Bytes().put (uri (key)).put (std::uint32_t{0}).atom (size, uri (type)));
    }
    /** The object's body: its id and type, then the properties. */
    Bytes positionBody (const Bytes& properties)
    {
        return std::move (Bytes().put (std::uint32_t{0}).put (uri (LV2_TIME__Position)).append (properties));
    }
    Bytes event (const Bytes& objectBody, std::uint32_t size)
    {
        return std::move (Bytes().put (std::int64_t{0}).atom (size, uri (LV2_ATOM__Object)).append (objectBody).pad());
    }
    Bytes event (const Bytes& objectBody) { return event (objectBody, objectBody.size()); }
    Bytes tempoEvent (float bpm) { return event (positionBody (floatProperty (LV2_TIME__beatsPerMinute, bpm))); }
    Bytes sequence (const Bytes& events, std::uint32_t size)
    {
        return std::move (Bytes().atom (size, uri (LV2_ATOM__Sequence)).put (std::uint32_t{0}).put (std::uint32_t{0}).append (events));
    }
    /** A sequence whose size covers its events exactly. */
    Bytes sequence (const Bytes& events) { return sequence (events, (std::uint32_t) sizeof (LV2_Atom_Sequence_Body) + events.size()); }
};

struct Case
{
    const char* name;
    Bytes buffer;
    /** The tempo the play head takes from it after one of 100 BPM; 100 for none. */
    double tempo;
};

/** Transport buffers, well formed and not: each is read within the sizes that enclose
    its parts, or fails with a read past the page or a walk that never ends. */
inline std::vector<Case> transportCases (LV2_URID_Map& map)
{
    Forge forge{map};
    const auto bpm = LV2_TIME__beatsPerMinute;
    const auto header = (std::uint32_t) sizeof (LV2_Atom_Sequence_Body);
    const auto eventHead = (std::uint32_t) sizeof (LV2_Atom_Event);
    const auto object = forge.uri (LV2_ATOM__Object);
    return {
        {"a tempo", forge.sequence (forge.tempoEvent (140.0f)), 140.0},
        {"a tempo as a double", forge.sequence (forge.event (forge.positionBody (Bytes (forge.propertyHead (bpm, 8, LV2_ATOM__Double)).put (96.5)))), 96.5},
        {"the last of several tempi", forge.sequence (Bytes (forge.tempoEvent (130.0f)).append (forge.tempoEvent (150.0f))), 150.0},
        {"an empty sequence", forge.sequence ({}), 100.0},
        {"a sequence smaller than its own header", Bytes().atom (4, forge.uri (LV2_ATOM__Sequence)), 100.0},
        {"a property value of 0xFFFFFFF0 bytes",
         forge.sequence (forge.event (forge.positionBody (Bytes (forge.propertyHead (bpm, 0xFFFFFFF0u)).put (140.0f).pad()))), 100.0},
        {"a tempo of size 0 at the end of the buffer", forge.sequence (forge.event (forge.positionBody (forge.propertyHead (bpm, 0)))), 100.0},
        {"a tempo, then a float of size 0 at the end of the buffer",
         forge.sequence (forge.event (forge.positionBody (Bytes (forge.floatProperty (bpm, 140.0f)).append (forge.propertyHead (LV2_TIME__speed, 0))))), 140.0},
        {"a property header cut short by its object",
         forge.sequence (forge.event (forge.positionBody (Bytes (forge.floatProperty (bpm, 140.0f)).put (forge.uri (LV2_TIME__speed)).put (std::uint32_t{0})))), 140.0},
        {"the buffer ends right after an event header", forge.sequence (Bytes().put (std::int64_t{0}).atom (0, object)), 100.0},
        {"the buffer ends right after an event header claiming an object",
         forge.sequence (Bytes().put (std::int64_t{0}).atom (16, object), header + eventHead), 100.0},
        {"an event of 4096 bytes in a shorter sequence", forge.sequence (forge.event (forge.positionBody (forge.floatProperty (bpm, 140.0f)), 4096)), 100.0},
        {"an object too small for its own header",
         forge.sequence (Bytes().put (std::int64_t{0}).atom (4, object).put (forge.uri (LV2_TIME__Position)).pad()), 100.0},
        {"a position past the sequence's declared size", forge.sequence (forge.tempoEvent (140.0f), header), 100.0},
        {"a position partly past the sequence's declared size",
         forge.sequence (forge.tempoEvent (140.0f), header + forge.tempoEvent (140.0f).size() - 8), 100.0},
        {"a tempo, then an event too large for the sequence",
         forge.sequence (Bytes (forge.tempoEvent (140.0f)).append (forge.event (forge.positionBody (forge.floatProperty (bpm, 160.0f)), 4096))), 140.0},
        {"a tempo, then a position with a property too large for it",
         forge.sequence (Bytes (forge.tempoEvent (140.0f))
                             .append (forge.event (forge.positionBody (Bytes (forge.floatProperty (bpm, 160.0f)).append (forge.propertyHead (LV2_TIME__speed, 64)).put (1.0f).pad())))),
         140.0},
        {"a position with a bad property, then a tempo",
         forge.sequence (Bytes (forge.event (forge.positionBody (Bytes (forge.floatProperty (bpm, 160.0f)).append (forge.propertyHead (LV2_TIME__speed, 0xFFFFFFFFu)).put (1.0f).pad())))
                             .append (forge.tempoEvent (150.0f))),
         150.0},
    };
}
} // namespace transportatoms
