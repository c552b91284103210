// lv2_first_run <bundle folder> <uri> [SYMBOL=VALUE ...] [then SYMBOL=VALUE ...]...
// The first run() a host calls on a new thread allocates nothing, and nor do the runs
// after it. A bare lilv host (no JUCE) activates the plug-in and calls run() in real time
// from a thread started for it, counting every allocation that thread makes (malloc and
// its kin, tools/allocprobe), the system's own on the thread's behalf included: dynamic
// thread-local storage a module sets up on first use is one. Each stage's settings reach
// the ports before the first run on a thread of its own; a host's transport, where the
// plug-in takes one, brings a position every run.
#include "UridMap.h"
#include "tools/allocprobe/AllocationProbe.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Serves as the announced maximum, the size of the audio buffers and the length of each run, so
// these agree by construction.
constexpr std::uint32_t blockLength = 256;
constexpr double rate = 48000.0;
constexpr int runsAfterFirst = 400; // about two seconds of sound

// Counted on the main thread only, through check(), and turned into the exit code at the end.
int failures = 0;

// Reports and carries on, so one call of the program can show several failures. It builds and
// prints strings, so it has no place inside the counted runs.
void check (bool condition, const std::string& what)
{
    if (!condition)
    {
        ++failures;
        std::cout << "FAIL: " << what << std::endl;
    }
}

using Stage = std::vector<std::pair<std::string, float>>;

/** One plug-in, its ports connected to buffers of the host's, playing a sine. */
class Player
{
public:
    // Does all the setting up that may allocate: instance, URIDs, buffers and port connections. If
    // the plug-in does not instantiate it returns early with a null instance, which ready()
    // reports.
    Player (LilvWorld* world, const LilvPlugin* p)
        : plugin (p)
    {
        const auto count = lilv_plugin_get_num_ports (plugin);
        std::vector<float> minima (count), maxima (count), defaults (count);
        lilv_plugin_get_port_ranges_float (plugin, minima.data(), maxima.data(), defaults.data());
        auto* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
        auto* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
        auto* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
        auto* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
        auto* position = lilv_new_uri (world, LV2_TIME__Position);

        // Sized once, before any port is connected: the plug-in is given pointers into these
        // vectors, and a later resize would leave them dangling.
        controls.assign (count, 0.0f);
        audio.resize (count);
        maxBlock = (std::int32_t) blockLength;
        // The option points at the member maxBlock, and the feature at this member vector, so both
        // stay valid as long as the instance. The entry with key 0 ends the list.
        options = {{LV2_OPTIONS_INSTANCE, 0, urids.id (LV2_BUF_SIZE__maxBlockLength), sizeof (maxBlock), urids.id (LV2_ATOM__Int), &maxBlock},
                   {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        optionsFeature = {LV2_OPTIONS__options, options.data()};
        const LV2_Feature* features[] = {&urids.mapFeature, &urids.unmapFeature, &optionsFeature, nullptr};
        instance = lilv_plugin_instantiate (plugin, rate, features);
        check (instance != nullptr, "the plug-in does not instantiate");
        if (instance == nullptr)
            return;

        // Looks up the atom types' URIDs now, so that writing a position during a run needs no
        // mapping.
        lv2_atom_forge_init (&forge, &urids.map);
        // forgePosition() picks these by number, time[0] to time[5], so the order here and there
        // must match.
        for (const auto* uri : {LV2_TIME__Position, LV2_TIME__frame, LV2_TIME__speed, LV2_TIME__beatsPerMinute, LV2_TIME__beatsPerBar, LV2_TIME__beatUnit})
            time.push_back (urids.id (uri));
        transport.resize (4096 / sizeof (std::uint64_t));
        // An atom's size leaves out its own header, so a size of just the sequence body means a
        // sequence with no events.
        emptySequence.atom = {sizeof (LV2_Atom_Sequence_Body), urids.id (LV2_ATOM__Sequence)};
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);
            const auto input = lilv_port_is_a (plugin, port, inputClass);
            symbols[lilv_node_as_string (lilv_port_get_symbol (plugin, port))] = i;
            if (lilv_port_is_a (plugin, port, audioClass))
            {
                // A filled buffer also marks the port as audio; set() relies on that to refuse it.
                audio[i].assign (blockLength, 0.0f);
                (input ? inputs : outputs).push_back (i);
                lilv_instance_connect_port (instance, i, audio[i].data());
            }
            else if (lilv_port_is_a (plugin, port, controlClass))
            {
                // lilv gives NaN where a port states no default; such a port starts at 0.
                controls[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
            else if (lilv_port_is_a (plugin, port, atomClass) && input)
            {
                // An input that understands time:Position gets the buffer written before each run;
                // another atom input always reads the empty sequence.
                const bool tempo = lilv_port_supports_event (plugin, port, position);
                if (tempo)
                    transportPort = i;
                lilv_instance_connect_port (instance, i, tempo ? (void*) transport.data() : (void*) &emptySequence);
            }
        }
        for (auto* node : {audioClass, controlClass, atomClass, inputClass, position})
            lilv_node_free (node);
    }

    // LV2 wants an active instance deactivated before it is freed, and one that was never
    // activated left without that call.
    ~Player()
    {
        if (instance == nullptr)
            return;
        if (active)
            lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }

    // The plug-in holds pointers into this object, and a copy would free the same instance a
    // second time.
    Player (const Player&) = delete;
    Player& operator= (const Player&) = delete;

    bool ready() const { return instance != nullptr && !inputs.empty() && !outputs.empty(); }

    void activate()
    {
        lilv_instance_activate (instance);
        active = true;
    }

    // Stores a value the plug-in reads from its connected port at the next run. Returns false for
    // an unknown symbol or an audio port. There is no lock, so call it only while no thread is in
    // play().
    bool set (const std::string& symbol, float value)
    {
        const auto found = symbols.find (symbol);
        if (found == symbols.end() || !audio[found->second].empty())
            return false;
        controls[found->second] = value;
        return true;
    }

    /** Plays numRuns blocks; allocates nothing itself. */
    void play (int numRuns)
    {
        for (int r = 0; r < numRuns; ++r)
        {
            // The phase comes from the running frame count, so the sine goes on unbroken across
            // blocks and stages. A step of 0.13 radians a frame is about 993 Hz at 48 kHz.
            for (const auto i : inputs)
                for (std::uint32_t n = 0; n < blockLength; ++n)
                    audio[i][n] = 0.25f * (float) std::sin (0.13 * (double) (frame + n));
            if (transportPort >= 0)
                forgePosition();
            lilv_instance_run (instance, blockLength);
            // Moves on only after the run, so the sine and the forged position both refer to the
            // frame where the block starts.
            frame += blockLength;
            // Only notes the result in a flag, which stays false once a sample is infinite or NaN.
            // Reporting it here would add allocations to the count.
            for (const auto i : outputs)
                for (const auto x : audio[i])
                    finite = finite && std::isfinite (x);
        }
    }

    // Written by the audio thread and read by main once that thread has been joined.
    bool finite = true;

private:
    /** The host's transport: playing at 120 bpm, where the run starts. */
    void forgePosition()
    {
        // Starts over at the front of the buffer, so each run replaces the last position. The size
        // is in bytes: 512 words of 8 make 4096.
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (transport.data()), transport.size() * sizeof (std::uint64_t));
        LV2_Atom_Forge_Frame sequenceFrame, objectFrame;
        // Unit 0 means the event times count frames; the single event below sits at frame 0 of the
        // block.
        lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &objectFrame, 0, time[0]);
        lv2_atom_forge_key (&forge, time[1]);
        lv2_atom_forge_long (&forge, (std::int64_t) frame);
        lv2_atom_forge_key (&forge, time[2]);
        lv2_atom_forge_float (&forge, 1.0f);
        lv2_atom_forge_key (&forge, time[3]);
        lv2_atom_forge_float (&forge, 120.0f);
        lv2_atom_forge_key (&forge, time[4]);
        lv2_atom_forge_float (&forge, 4.0f);
        lv2_atom_forge_key (&forge, time[5]);
        lv2_atom_forge_int (&forge, 4);
        // The object was opened inside the sequence, so it has to be closed first.
        lv2_atom_forge_pop (&forge, &objectFrame);
        lv2_atom_forge_pop (&forge, &sequenceFrame);
    }

    const LilvPlugin* plugin;
    LilvInstance* instance = nullptr;
    UridMap urids;              // filled before the first run: mapping allocates
    std::vector<LV2_URID> time; // Position, then its frame, speed, tempo, bar and beat unit
    std::int32_t maxBlock = 0;
    std::vector<LV2_Options_Option> options;
    LV2_Feature optionsFeature{};
    std::map<std::string, std::uint32_t> symbols;
    std::vector<float> controls;
    std::vector<std::vector<float>> audio;
    std::vector<std::uint32_t> inputs, outputs;
    std::vector<std::uint64_t> transport; // 8-byte aligned, as atoms are
    // A port index, or -1 where the plug-in takes no transport.
    long transportPort = -1;
    LV2_Atom_Sequence emptySequence{};
    LV2_Atom_Forge forge{};
    std::uint64_t frame = 0;
    bool active = false;
};
} // namespace

// Returns 2 for arguments it cannot use, 1 for a failed check and 0 for a pass.
int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cout << "usage: lv2_first_run <bundle folder> <uri> [SYMBOL=VALUE ...] [then SYMBOL=VALUE ...]..." << std::endl;
        return 2;
    }
    // Begins with one stage, so settings before the first "then" have a place, and a call without
    // settings still plays once at the defaults. For example, "a=1 then a=2 b=3" makes two stages,
    // the first with one setting and the second with two.
    std::vector<Stage> stages (1);
    for (int i = 3; i < argc; ++i)
    {
        const std::string text = argv[i];
        const auto equals = text.find ('=');
        if (text == "then")
            stages.emplace_back();
        else if (equals != std::string::npos && equals > 0)
            stages.back().emplace_back (text.substr (0, equals), std::stof (text.substr (equals + 1)));
        else
        {
            std::cout << "not a setting: " << text << std::endl;
            return 2;
        }
    }

    // Comes before any measurement: with an allocation function the probe does not see, a count of
    // zero would prove nothing.
    if (const auto uncounted = kelo::allocprobe::uncountedAllocations(); !uncounted.empty())
    {
        std::cout << "FAIL: the allocation probe does not count " << uncounted << std::endl;
        return 1;
    }

    auto* world = lilv_world_new();
    // lilv expects a bundle's URI to end with a slash, as it names a folder.
    auto* bundleUri = lilv_new_file_uri (world, nullptr, (std::string (argv[1]) + "/").c_str());
    lilv_world_load_bundle (world, bundleUri);
    lilv_node_free (bundleUri);
    auto* pluginUri = lilv_new_uri (world, argv[2]);
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri);
    lilv_node_free (pluginUri);
    check (plugin != nullptr, std::string ("no plug-in ") + argv[2] + " in " + argv[1]);

    if (plugin != nullptr)
    {
        Player player (world, plugin);
        check (player.ready(), "no instance with audio in and out");
        if (player.ready())
        {
            player.activate();
            // The stages share one instance, so a setting stays in force until a later stage
            // changes it; only the thread is new each time.
            for (size_t s = 0; s < stages.size(); ++s)
            {
                for (const auto& [symbol, value] : stages[s])
                    check (player.set (symbol, value), "no control port " + symbol);
                long first = 0, after = 0;
                // Counting starts inside the thread, so what main spends on creating it stays out.
                // The first run is counted apart from the 400 after it, because one-time set-up
                // for a new thread would show there. The counts are plain variables, read only
                // after join().
                std::thread audioThread ([&]
                                         {
                                             kelo::allocprobe::startCounting();
                                             player.play (1);
                                             first = kelo::allocprobe::stopCounting();
                                             kelo::allocprobe::startCounting();
                                             player.play (runsAfterFirst);
                                             after = kelo::allocprobe::stopCounting(); });
                audioThread.join();
                const auto what = "stage " + std::to_string (s + 1) + ": ";
                std::cout << what << first << " allocations in the first run() on a fresh thread, " << after << " in the " << runsAfterFirst << " runs after it" << std::endl;
                check (first == 0, what + std::to_string (first) + " allocations in the first run() on a fresh thread");
                check (after == 0, what + std::to_string (after) + " allocations in the runs after the first");
            }
            check (player.finite, "non-finite output");
        }
    }
    // The player's block has ended by now, so the instance is gone before the world that its
    // plug-in belongs to.
    lilv_world_free (world);

    std::cout << (failures == 0 ? "PASS" : "FAIL") << std::endl;
    return failures == 0 ? 0 : 1;
}
