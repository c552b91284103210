/*
 * Loads LV2 bundles into a lilv world and runs one plug-in from it block by block. The world owns
 * the URI-to-number table and the feature structs, and a peer borrows them by reference, so the
 * world must outlive its peers. Constructing a peer finds the plug-in, instantiates it, connects
 * its non-audio ports to memory the peer owns and activates it. A caller then checks isReady(),
 * writes controls with set() and calls run() per block, which connects the audio ports to the
 * caller's buffers. A failed lookup or instantiation leaves a peer that is constructed but not
 * ready.
 */
#pragma once

// An open LV2 plug-in hosted in-process with lilv, the peers' own format, so
// that a benchmark can take turns with it: stereo audio in place, every control
// at its default unless set, atom ports given empty sequences.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kelobench
{
// Must stay at the address where it was built: the map handles and feature data set in the
// constructor point back into this object.
class Lv2World
{
public:
    Lv2World()
        : Lv2World (std::vector<std::string>{})
    {
    }

    /** A world with only the given bundles (their URIs) loaded, as a host that
        knows where its plug-ins lie loads them; every installed one when empty. */
    explicit Lv2World (const std::vector<std::string>& bundleUris)
    {
        world = lilv_world_new();
        // With an empty list the loop below has nothing to do, so just one of the two ways of
        // loading runs.
        if (bundleUris.empty())
            lilv_world_load_all (world);
        for (const auto& uri : bundleUris)
        {
            // lilv expects a bundle URI to end in a slash, which the caller must include.
            auto* node = lilv_new_uri (world, uri.c_str());
            lilv_world_load_bundle (world, node);
            lilv_node_free (node);
        }
        mapFeature.URI = LV2_URID__map;
        mapFeature.data = &map;
        map.handle = this;
        // lilv's C interface takes plain function pointers, so the lambda captures nothing and
        // gets this object back through the handle.
        map.map = [] (LV2_URID_Map_Handle h, const char* uri) -> LV2_URID
        {
            auto& ids = static_cast<Lv2World*> (h)->ids;
            const auto found = ids.find (uri);
            if (found != ids.end())
                return found->second;
            // Numbers start at 1 because LV2 reserves 0 for "no URID": the first URI gets 1, the
            // second 2. Nothing here erases entries, so a number is not reused and stays valid for
            // the world's life.
            const auto id = (LV2_URID) ids.size() + 1;
            ids.emplace (uri, id);
            return id;
        };
        unmapFeature.URI = LV2_URID__unmap;
        unmapFeature.data = &unmap;
        unmap.handle = this;
        unmap.unmap = [] (LV2_URID_Unmap_Handle h, LV2_URID id) -> const char*
        {
            // A linear search by value, since the table is keyed by URI. The returned text stays
            // valid because std::map does not move its entries when it grows.
            for (const auto& entry : static_cast<Lv2World*> (h)->ids)
                if (entry.second == id)
                    return entry.first.c_str();
            return nullptr;
        };
        // Carries no data: the URI alone promises bounded blocks, and the bounds themselves travel
        // in the peer's options.
        boundedFeature.URI = LV2_BUF_SIZE__boundedBlockLength;
    }

    ~Lv2World() { lilv_world_free (world); }

    bool has (const char* uri) const { return find (uri) != nullptr; }

    /** The URI of the bundle that holds the plug-in; empty when it is not installed. */
    std::string bundleOf (const char* uri) const
    {
        const auto* plugin = find (uri);
        return plugin != nullptr ? lilv_node_as_uri (lilv_plugin_get_bundle_uri (plugin)) : std::string();
    }

    const LilvPlugin* find (const char* uri) const
    {
        // The node serves only the lookup and can be freed at once; the plug-in found belongs to
        // the world and must not be freed by the caller. Null when the URI is not loaded.
        auto* node = lilv_new_uri (world, uri);
        const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node);
        lilv_node_free (node);
        return plugin;
    }

    LilvWorld* world = nullptr;
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map{};
    LV2_URID_Unmap unmap{};
    LV2_Feature mapFeature{}, unmapFeature{}, boundedFeature{}, optionsFeature{};
};

// The plug-in holds raw pointers into controls, atoms and scratch from construction on, so those
// buffers must not be reallocated while the instance lives.
class Lv2Peer
{
public:
    Lv2Peer (Lv2World& w, const char* uri, double rate, int maxBlock)
        : world (w)
    {
        plugin = world.find (uri);
        if (plugin == nullptr)
            return;

        minBlock = 1;
        maxBlockValue = maxBlock;
        const auto atomInt = world.map.map (world.map.handle, LV2_ATOM__Int);
        // The entries point at members, not locals, so the values outlive the constructor. With
        // maxBlock 512 the plug-in is told to expect 1 to 512 samples. The zeroed entry ends the
        // list.
        options = {{LV2_OPTIONS_INSTANCE, 0, world.map.map (world.map.handle, LV2_BUF_SIZE__minBlockLength), sizeof (int), atomInt, &minBlock},
                   {LV2_OPTIONS_INSTANCE, 0, world.map.map (world.map.handle, LV2_BUF_SIZE__maxBlockLength), sizeof (int), atomInt, &maxBlockValue},
                   {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        optionsFeature.URI = LV2_OPTIONS__options;
        optionsFeature.data = options.data();
        const LV2_Feature* features[] = {&world.mapFeature, &world.unmapFeature, &world.boundedFeature, &optionsFeature, nullptr};
        instance = lilv_plugin_instantiate (plugin, rate, features);
        if (instance == nullptr)
            return;

        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        // Sized once, before any port is connected: a later resize would leave the plug-in reading
        // freed memory.
        controls.assign (numPorts, 0.0f);
        auto* audioClass = lilv_new_uri (world.world, LILV_URI_AUDIO_PORT);
        auto* controlClass = lilv_new_uri (world.world, LILV_URI_CONTROL_PORT);
        auto* inputClass = lilv_new_uri (world.world, LILV_URI_INPUT_PORT);
        auto* atomClass = lilv_new_uri (world.world, LV2_ATOM__AtomPort);
        std::vector<float> defaults (numPorts, 0.0f), minima (numPorts, 0.0f), maxima (numPorts, 0.0f);
        lilv_plugin_get_port_ranges_float (plugin, minima.data(), maxima.data(), defaults.data());

        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);
            const bool input = lilv_port_is_a (plugin, port, inputClass);
            if (lilv_port_is_a (plugin, port, audioClass))
            {
                // Audio ports are only noted here, in port order; run() connects them.
                auto& list = input ? audioIns : audioOuts;
                list.push_back (i);
            }
            else if (lilv_port_is_a (plugin, port, controlClass))
            {
                // lilv reports a missing value as NaN. A port with no default starts at its
                // minimum, say -12, and one with neither starts at 0.
                controls[i] = std::isnan (defaults[i]) ? (std::isnan (minima[i]) ? 0.0f : minima[i]) : defaults[i];
                symbols[lilv_node_as_string (lilv_port_get_symbol (plugin, port))] = i;
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
            else if (lilv_port_is_a (plugin, port, atomClass))
            {
                atoms.emplace_back (std::make_unique<AtomBuffer>());
                auto& sequence = atoms.back()->sequence;
                sequence.atom.type = world.map.map (world.map.handle, LV2_ATOM__Sequence);
                // An input is an empty sequence, so its size covers the body header alone; an
                // output announces how much room the plug-in may fill.
                sequence.atom.size = input ? (uint32_t) sizeof (LV2_Atom_Sequence_Body) : (uint32_t) sizeof (AtomBuffer::space);
                atoms.back()->input = input;
                lilv_instance_connect_port (instance, i, &sequence);
            }
            else
            {
                // Any other port type gets a block's worth of floats, enough for one value per
                // sample.
                scratch.emplace_back ((size_t) maxBlock, 0.0f);
                lilv_instance_connect_port (instance, i, scratch.back().data());
            }
        }
        for (auto* node : {audioClass, controlClass, inputClass, atomClass})
            lilv_node_free (node);
        lilv_instance_activate (instance);
    }

    ~Lv2Peer()
    {
        // Runs before the members are destroyed, so the port buffers still exist while the plug-in
        // shuts down.
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    // run() uses the first two audio ports each way, so a mono plug-in counts as not ready.
    bool isReady() const { return instance != nullptr && audioIns.size() >= 2 && audioOuts.size() >= 2; }

    void set (const char* symbol, float value)
    {
        // Writes the float the port is connected to, so the plug-in sees it at the next run(). An
        // unknown symbol is ignored.
        const auto found = symbols.find (symbol);
        if (found != symbols.end())
            controls[found->second] = value;
    }

    /** Runs one block; out may be in. */
    void run (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n)
    {
        // Needs isReady() and n no larger than maxBlock. The pointers are connected anew for each
        // block, as the caller may pass other buffers.
        lilv_instance_connect_port (instance, audioIns[0], const_cast<float*> (inLeft));
        lilv_instance_connect_port (instance, audioIns[1], const_cast<float*> (inRight));
        lilv_instance_connect_port (instance, audioOuts[0], outLeft);
        lilv_instance_connect_port (instance, audioOuts[1], outRight);
        // A plug-in overwrites an output's size with what it wrote; without this reset the next
        // block would offer it only that much room.
        for (auto& atom : atoms)
            atom->sequence.atom.size = atom->input ? (uint32_t) sizeof (LV2_Atom_Sequence_Body) : (uint32_t) sizeof (AtomBuffer::space);
        lilv_instance_run (instance, (uint32_t) n);
    }

private:
    // The events of a sequence follow its header in memory, so space must stay directly behind
    // sequence.
    struct AtomBuffer
    {
        LV2_Atom_Sequence sequence{};
        char space[8192]{};
        bool input = true;
    };

    Lv2World& world;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    int minBlock = 1, maxBlockValue = 512;
    std::vector<LV2_Options_Option> options;
    LV2_Feature optionsFeature{};
    std::vector<float> controls;
    std::map<std::string, uint32_t> symbols;
    std::vector<uint32_t> audioIns, audioOuts;
    std::vector<std::unique_ptr<AtomBuffer>> atoms;
    std::vector<std::vector<float>> scratch;
};
} // namespace kelobench
