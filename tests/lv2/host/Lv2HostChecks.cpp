// lv2_host_checks <bundle folder> <uri> [--start SYMBOL=VALUE] [--tempo SYMBOL=VALUE,...] [--khz SYMBOL]... [--case NAME]...
//                 [--repeat-within LIMIT] [SYMBOL=VALUE ... [then SYMBOL=VALUE ...]]
// One LV2 plug-in as a bare host drives it (lilv, no JUCE), in every order of calls a
// host may legally use. The bundle is read through lilv as hosts read it: ports,
// indices, ranges and defaults. The settings are applied stage by stage ("then"
// between stages, a run in between), so that the plug-in may move a parameter itself.
// --start is the setting of the start cases (a port value given before the first run);
// --tempo SYMBOL=VALUE,... sets a delay synced at a quarter note for the case of the host's
// tempo reaching it; --khz SYMBOL names a port that must be in kHz; --repeat-within how far
// offline renders in a row may lie apart (0 unless given).
//
// Each case runs in a child process of its own, with a time limit, so that a crash or a
// hang fails that case by name; old port buffers are made unreadable (PROT_NONE pages),
// so a plug-in that reads them outside run() crashes its case.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/port-props/port-props.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>

#include "../TransportAtoms.h"
#include "UridMap.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace
{
int failures = 0;

void check (bool condition, const std::string& what)
{
    if (!condition)
    {
        ++failures;
        std::cout << "FAIL: " << what << std::endl;
    }
}

constexpr int maxBlock = 256;
constexpr double rate = 48000.0;
constexpr unsigned caseSeconds = 120;

/** Floats on pages of their own, which can be made unreadable as a host frees them. */
class GuardedFloats
{
public:
    explicit GuardedFloats (size_t count)
    {
        const auto page = (size_t) sysconf (_SC_PAGESIZE);
        bytes = std::max<size_t> (page, (count * sizeof (float) + page - 1) / page * page);
        auto* memory = mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        data = memory == MAP_FAILED ? nullptr : static_cast<float*> (memory);
    }
    ~GuardedFloats()
    {
        if (data != nullptr)
            munmap (data, bytes);
    }
    GuardedFloats (const GuardedFloats&) = delete;
    GuardedFloats& operator= (const GuardedFloats&) = delete;

    void forbid() { mprotect (data, bytes, PROT_NONE); }

    float* data = nullptr;

private:
    size_t bytes = 0;
};

struct Port
{
    std::uint32_t index = 0;
    std::string symbol, unit;
    bool audio = false, control = false, atom = false, input = false, optional = false, tempo = false;
    float minimum = 0.0f, maximum = 0.0f, defaultValue = 0.0f;
};

/** The plug-in as lilv reads its bundle. */
struct Bundle
{
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    std::vector<Port> ports;
    std::uint32_t audioIn[2]{}, audioOut[2]{};

    Bundle (const std::string& folder, const std::string& uri)
    {
        world = lilv_world_new();
        auto* bundleUri = lilv_new_file_uri (world, nullptr, (folder + "/").c_str());
        lilv_world_load_bundle (world, bundleUri);
        lilv_node_free (bundleUri);
        auto* pluginUri = lilv_new_uri (world, uri.c_str());
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri);
        lilv_node_free (pluginUri);
        if (plugin == nullptr)
            return;

        const auto count = lilv_plugin_get_num_ports (plugin);
        std::vector<float> minima (count), maxima (count), defaults (count);
        lilv_plugin_get_port_ranges_float (plugin, minima.data(), maxima.data(), defaults.data());
        auto* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
        auto* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
        auto* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
        auto* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
        auto* optional = lilv_new_uri (world, LV2_CORE__connectionOptional);
        auto* supports = lilv_new_uri (world, LV2_ATOM__supports);
        auto* position = lilv_new_uri (world, LV2_TIME__Position);
        auto* unitKey = lilv_new_uri (world, LV2_UNITS__unit);
        int ins = 0, outs = 0;
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const auto* p = lilv_plugin_get_port_by_index (plugin, i);
            Port port;
            port.index = i;
            port.symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, p));
            port.audio = lilv_port_is_a (plugin, p, audioClass);
            port.control = lilv_port_is_a (plugin, p, controlClass);
            port.atom = lilv_port_is_a (plugin, p, atomClass);
            port.input = lilv_port_is_a (plugin, p, inputClass);
            port.optional = lilv_port_has_property (plugin, p, optional);
            port.tempo = port.atom && lilv_port_supports_event (plugin, p, position);
            if (auto* unit = lilv_port_get (plugin, p, unitKey))
            {
                port.unit = lilv_node_is_uri (unit) ? lilv_node_as_uri (unit) : "";
                lilv_node_free (unit);
            }
            port.minimum = std::isnan (minima[i]) ? 0.0f : minima[i];
            port.maximum = std::isnan (maxima[i]) ? 1.0f : maxima[i];
            port.defaultValue = std::isnan (defaults[i]) ? port.minimum : defaults[i];
            if (port.audio && port.input && ins < 2)
                audioIn[ins++] = i;
            if (port.audio && !port.input && outs < 2)
                audioOut[outs++] = i;
            ports.push_back (port);
        }
        for (auto* node : {audioClass, controlClass, atomClass, inputClass, optional, supports, position, unitKey})
            lilv_node_free (node);
        if (ins < 2 || outs < 2)
            plugin = nullptr;
    }

    ~Bundle() { lilv_world_free (world); }

    const Port* find (const std::string& symbol) const
    {
        for (const auto& port : ports)
            if (port.symbol == symbol)
                return &port;
        return nullptr;
    }

    const Port* tempoPort() const
    {
        for (const auto& port : ports)
            if (port.tempo && port.input)
                return &port;
        return nullptr;
    }
};

/** The properties a host stores for a plug-in. */
struct StoredState
{
    struct Value
    {
        std::vector<char> data;
        std::uint32_t type = 0;
    };
    std::map<std::uint32_t, Value> values;

    static LV2_State_Status store (LV2_State_Handle handle, std::uint32_t key, const void* value, size_t size, std::uint32_t type, std::uint32_t)
    {
        auto& v = static_cast<StoredState*> (handle)->values[key];
        v.data.assign (static_cast<const char*> (value), static_cast<const char*> (value) + size);
        v.type = type;
        return LV2_STATE_SUCCESS;
    }

    static const void* retrieve (LV2_State_Handle handle, std::uint32_t key, size_t* size, std::uint32_t* type, std::uint32_t* flags)
    {
        auto& values = static_cast<StoredState*> (handle)->values;
        const auto found = values.find (key);
        if (found == values.end())
            return nullptr;
        *size = found->second.data.size();
        *type = found->second.type;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return found->second.data.data();
    }
};

/** The parameters a saved chunk holds (its XML's PARAM entries), by id. */
std::map<std::string, std::string> parametersOf (const StoredState& state)
{
    std::map<std::string, std::string> values;
    for (const auto& [key, value] : state.values)
    {
        const std::string text (value.data.begin(), value.data.end());
        const std::regex entry (R"re(<PARAM id="([^"]+)" value="([^"]*)"/>)re");
        for (std::sregex_iterator i (text.begin(), text.end(), entry), end; i != end; ++i)
            values[(*i)[1]] = (*i)[2];
    }
    return values;
}

/** How two sets of parameters differ, a line each: empty when they are the same. */
std::string parameterDifferences (const std::map<std::string, std::string>& got, const std::map<std::string, std::string>& expected)
{
    std::string lines;
    if (expected.empty() || got.size() != expected.size())
        lines += "  " + std::to_string (got.size()) + " parameters, expected " + std::to_string (expected.size()) + "\n";
    for (const auto& [id, value] : expected)
        if (got.count (id) == 0 || got.at (id) != value)
            lines += "  " + id + ": " + (got.count (id) != 0 ? got.at (id) : "missing") + ", expected " + value + "\n";
    return lines;
}

bool sameParameters (const std::map<std::string, std::string>& got, const std::map<std::string, std::string>& expected)
{
    const auto differences = parameterDifferences (got, expected);
    std::cout << differences << std::flush;
    return differences.empty();
}

// As the tests' generousWaitMs: far beyond any delay a loaded machine causes, so that
// only a fault exhausts it.
constexpr auto generousWait = std::chrono::milliseconds (60000);

/** Waits until condition holds or generousWait has passed; the condition's last answer.
    A case that has failed already waits no more: its first failure is its report. */
bool waitUntil (const std::function<bool()>& condition)
{
    const auto bound = failures == 0 ? generousWait : std::chrono::milliseconds (0);
    for (const auto end = std::chrono::steady_clock::now() + bound; !condition();)
    {
        if (std::chrono::steady_clock::now() > end)
            return condition();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

/** Where the plug-in saves the port values run() took, as "symbol value" lines. */
constexpr const char* portsKeyUri = "urn:vesk-audio:kelo#ports";

using Settings = std::vector<std::vector<std::pair<std::string, float>>>;

class Host
{
public:
    struct Setup
    {
        bool map = true;
        std::int64_t blockLength = maxBlock;
        bool connectBeforeActivate = true;
        bool activate = true;
        // Free-wheeling, as a host exports: a reverb waits for a new response there
        // instead of changing to it whenever it is ready.
        bool offline = false;
    };

    Host (const Bundle& b, UridMap& u)
        : Host (b, u, Setup{})
    {
    }

    Host (const Bundle& b, UridMap& u, const Setup& setup)
        : bundle (b)
        , urids (u)
        , controls (std::make_unique<GuardedFloats> (b.ports.size()))
    {
        for (const auto& port : bundle.ports)
            controls->data[port.index] = port.defaultValue;
        if (setup.offline)
            if (const auto* freeWheel = bundle.find ("freewheel"))
                controls->data[freeWheel->index] = 1.0f;
        std::vector<const LV2_Feature*> features;
        if (setup.map)
        {
            blockLength = setup.blockLength;
            options = {{LV2_OPTIONS_INSTANCE, 0, urids.id (LV2_BUF_SIZE__maxBlockLength), sizeof (blockLength), urids.id (LV2_ATOM__Long), &blockLength},
                       {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
            optionsFeature = {LV2_OPTIONS__options, options.data()};
            features = {&urids.mapFeature, &urids.unmapFeature, &optionsFeature};
        }
        features.push_back (nullptr);
        instance = lilv_plugin_instantiate (bundle.plugin, rate, features.data());
        if (instance == nullptr)
            return;
        emptySequence.atom = {sizeof (LV2_Atom_Sequence_Body), urids.id (LV2_ATOM__Sequence)};
        // An optional atom input (the host's transport) is left unconnected, as hosts
        // without a transport leave it.
        for (const auto& port : bundle.ports)
            if (port.atom)
                connect (port.index, port.optional ? nullptr : &emptySequence);
        if (setup.connectBeforeActivate)
            connectControls();
        if (setup.activate)
            activate();
    }

    ~Host()
    {
        if (instance != nullptr)
        {
            if (active)
                lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    Host (const Host&) = delete;
    Host& operator= (const Host&) = delete;

    bool ok() const { return instance != nullptr; }

    void activate()
    {
        lilv_instance_activate (instance);
        active = true;
    }

    void deactivate()
    {
        lilv_instance_deactivate (instance);
        active = false;
    }

    void connect (std::uint32_t index, void* data) { lilv_instance_connect_port (instance, index, data); }

    void connectControls()
    {
        for (const auto& port : bundle.ports)
            if (port.control)
                connect (port.index, controls->data + port.index);
    }

    /** New control buffers holding the same values; the old ones become unreadable. */
    void moveControls()
    {
        auto moved = std::make_unique<GuardedFloats> (bundle.ports.size());
        std::memcpy (moved->data, controls->data, bundle.ports.size() * sizeof (float));
        controls->forbid();
        retired.push_back (std::move (controls));
        controls = std::move (moved);
    }

    void forbidControls() { controls->forbid(); }

    void set (const std::string& symbol, float value)
    {
        if (const auto* port = bundle.find (symbol))
            controls->data[port->index] = value;
        else
            check (false, "no port " + symbol);
    }

    float get (const std::string& symbol) const
    {
        const auto* port = bundle.find (symbol);
        return port != nullptr ? controls->data[port->index] : 0.0f;
    }

    /** Plays in (stereo, or the left alone) in calls of the given sizes, repeated. */
    std::vector<float> play (const std::vector<float>& left, const std::vector<float>* right, const std::vector<int>& sizes,
                             const std::function<void (size_t)>& beforeCall = {})
    {
        std::vector<float> outLeft (left.size()), outRight (left.size());
        size_t done = 0;
        for (size_t call = 0; done < left.size(); ++call)
        {
            const auto n = std::min ((size_t) sizes[call % sizes.size()], left.size() - done);
            if (beforeCall)
                beforeCall (done);
            connect (bundle.audioIn[0], const_cast<float*> (left.data() + done));
            connect (bundle.audioIn[1], right != nullptr ? const_cast<float*> (right->data() + done) : nullptr);
            connect (bundle.audioOut[0], outLeft.data() + done);
            connect (bundle.audioOut[1], outRight.data() + done);
            inRun = true;
            lilv_instance_run (instance, (std::uint32_t) n);
            inRun = false;
            ++runsMade;
            done += n;
        }
        outLeft.insert (outLeft.end(), outRight.begin(), outRight.end());
        return outLeft;
    }

    std::vector<float> play (const std::vector<float>& left, const std::vector<float>& right) { return play (left, &right, {maxBlock}); }

    /** Applies the settings stage by stage, with a run of silence after each that the
        plug-in has taken them in. */
    void apply (const Settings& settings, size_t samplesPerStage)
    {
        const std::vector<float> silence (samplesPerStage, 0.0f);
        for (const auto& stage : settings)
        {
            for (const auto& [symbol, value] : stage)
                set (symbol, value);
            play (silence, silence);
            awaitPortsTaken();
        }
    }

    const LV2_State_Interface* state() const
    {
        return static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    }

    LV2_State_Status save (StoredState& stored)
    {
        return state()->save (lilv_instance_get_handle (instance), StoredState::store, &stored, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    }

    LV2_State_Status restore (StoredState& stored)
    {
        return state()->restore (lilv_instance_get_handle (instance), StoredState::retrieve, &stored, 0, nullptr);
    }

    StoredState saved()
    {
        StoredState s;
        check (save (s) == LV2_STATE_SUCCESS, "save() failed");
        return s;
    }

    /** The control inputs' values, as a host keeps them beside a saved state. */
    std::map<std::string, float> portValues() const
    {
        std::map<std::string, float> values;
        for (const auto& port : bundle.ports)
            if (port.control && port.input)
                values[port.symbol] = controls->data[port.index];
        return values;
    }

    void setPorts (const std::map<std::string, float>& values)
    {
        for (const auto& [symbol, value] : values)
            set (symbol, value);
    }

    /** Whether the plug-in's saved state says that run() took every control port as the
        host holds it (the port values it saves beside its chunk, to its own tolerance). */
    bool portsTaken()
    {
        StoredState s;
        if (save (s) != LV2_STATE_SUCCESS)
            return false;
        const auto found = s.values.find (urids.id (portsKeyUri));
        if (found == s.values.end())
            return false;
        std::map<std::string, float> taken;
        const std::string text (found->second.data.begin(), found->second.data.end());
        for (size_t start = 0; start < text.size();)
        {
            const auto end = std::min (text.find ('\n', start), text.size());
            const auto line = text.substr (start, end - start);
            start = end + 1;
            if (const auto space = line.find (' '); space != std::string::npos)
                taken[line.substr (0, space)] = std::strtof (line.c_str() + space + 1, nullptr);
        }
        for (const auto& port : bundle.ports)
        {
            if (!port.control || !port.input || port.symbol == "freewheel")
                continue;
            const auto value = controls->data[port.index];
            const auto at = taken.find (port.symbol);
            if (at == taken.end() || std::abs (value - at->second) > 1.0e-6f * std::max ({1.0f, std::abs (value), std::abs (at->second)}))
                return false;
        }
        return true;
    }

    /** What a check of the plug-in's state after a run() waits for: that run() took the ports. */
    void awaitPortsTaken()
    {
        check (waitUntil ([this]
                          { return portsTaken(); }),
               "the plug-in's state never showed the host's control ports taken");
    }

    /** Waits for the parameters a state holds to be this instance's; false, with the
        differences shown, if they never were. */
    bool awaitParameters (const StoredState& expected)
    {
        const auto wanted = parametersOf (expected);
        std::string differences;
        if (waitUntil ([&]
                       {
                           StoredState now;
                           differences = save (now) == LV2_STATE_SUCCESS ? parameterDifferences (parametersOf (now), wanted) : "  save() failed\n";
                           return differences.empty(); }))
            return true;
        std::cout << differences << std::flush;
        return false;
    }

    const Bundle& bundle;
    UridMap& urids;
    LilvInstance* instance = nullptr;
    LV2_Atom_Sequence emptySequence{};
    // For a case that saves from another thread while run() plays.
    std::atomic<bool> inRun{false};
    std::atomic<long> runsMade{0};

private:
    std::unique_ptr<GuardedFloats> controls;
    std::vector<std::unique_ptr<GuardedFloats>> retired;
    bool active = false;
    std::int64_t blockLength = 0;
    std::vector<LV2_Options_Option> options;
    LV2_Feature optionsFeature{};
};

std::vector<float> signal (size_t n, double frequency)
{
    std::vector<float> x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = (float) (0.25 * std::sin (2.0 * M_PI * frequency * (double) i / rate) + 0.05 * std::sin (2.0 * M_PI * 3100.0 * (double) i / rate));
    return x;
}

size_t lastLargestAt = 0;

/** The largest difference of two renders; where it lies is kept for the report. */
float largestDifference (const std::vector<float>& a, const std::vector<float>& b, size_t from = 0, size_t to = std::numeric_limits<size_t>::max())
{
    if (a.size() != b.size())
        return std::numeric_limits<float>::infinity();
    float d = 0.0f;
    for (size_t i = from; i < std::min (to, a.size()); ++i)
        if (std::abs (a[i] - b[i]) > d)
        {
            d = std::abs (a[i] - b[i]);
            lastLargestAt = i;
        }
    return d;
}

/** Both channels' first n samples of a stereo render (left then right). */
std::vector<float> firstOfEach (const std::vector<float>& stereo, size_t n)
{
    const auto half = stereo.size() / 2;
    std::vector<float> out (stereo.begin(), stereo.begin() + (long) n);
    out.insert (out.end(), stereo.begin() + (long) half, stereo.begin() + (long) (half + n));
    return out;
}

bool finite (const std::vector<float>& x)
{
    for (auto v : x)
        if (!std::isfinite (v))
            return false;
    return true;
}

void report (const std::string& what, float difference, float limit)
{
    std::cout << "  " << what << ": largest difference " << difference;
    if (difference > 0.0f)
        std::cout << " (sample " << lastLargestAt << " of left then right)";
    std::cout << std::endl;
    check (difference <= limit, what + " differ by more than " + std::to_string (limit));
}

struct Context
{
    const Bundle& bundle;
    UridMap& urids;
    Settings settings;
    std::pair<std::string, float> start;
    LV2_URID chunkKey;
    std::vector<std::string> kilohertz;
    std::vector<std::pair<std::string, float>> tempo;
    std::vector<float> left = signal (12000, 220.0), right = signal (12000, 330.0);

    /** The first stage's settings: a state the host gave, which the plug-in keeps as given. */
    void applyAll (Host& host) const
    {
        for (const auto& [symbol, value] : settings.front())
            host.set (symbol, value);
    }
};

// The stages of a state that the plug-in may have moved itself, as a host sees it:
// silence between them, so that what a later render hears is the state, not the history.
constexpr size_t stageSamples = 4800;
constexpr size_t tailSamples = 48000;

size_t historyLength (const Context& c)
{
    return c.settings.size() * stageSamples + tailSamples;
}

struct Saved
{
    StoredState state;
    std::map<std::string, float> ports;
    std::vector<float> render;
};

/** A plug-in taken through the stages, saved with its ports, then played. */
Saved saveAfterStages (const Context& c, Host& host)
{
    host.apply (c.settings, stageSamples);
    const std::vector<float> tail (tailSamples, 0.0f);
    host.play (tail, tail);
    Saved s;
    s.state = host.saved();
    s.ports = host.portValues();
    s.render = host.play (c.left, c.right);
    return s;
}

/** A fresh plug-in given the saved state in the host's order, with the same history. */
void compareRestored (const Context& c, const Saved& s, Host& host, const std::string& order)
{
    const std::vector<float> history (historyLength (c), 0.0f);
    host.play (history, history);
    check (host.awaitParameters (s.state), order + ": the parameters are not those saved");
    // Not bit for bit: two runs of Kelo Pro's reverb may differ in a float's last bit.
    report (order + ": render against the saved plug-in's", largestDifference (host.play (c.left, c.right), s.render), 1.0e-6f);
}

// ---- the cases ----

// Renders compared sample by sample are made free-wheeling, where the plug-in promises
// the same output every time. In real time a reverb takes a new response at whatever
// block it is ready, and a gap of four blocks between runs is a stall that resets it:
// on a busy machine two real-time renders differ by chance.
Host::Setup offline()
{
    Host::Setup setup;
    setup.offline = true;
    return setup;
}

void stateRoundtrip (Context& c)
{
    // Saved while playing after the host moved its ports; restored, with those ports,
    // into a fresh instance.
    StoredState saved;
    std::map<std::string, float> ports;
    {
        Host a (c.bundle, c.urids);
        check (a.ok() && a.state() != nullptr, "no instance with a state interface");
        c.applyAll (a);
        a.play (c.left, c.right);
        a.awaitPortsTaken();
        check (a.save (saved) == LV2_STATE_SUCCESS && saved.values.count (c.chunkKey) == 1, "the state was not saved");
        ports = a.portValues();
    }
    Host b (c.bundle, c.urids);
    check (b.restore (saved) == LV2_STATE_SUCCESS, "the state was not restored");
    b.setPorts (ports);
    b.play (c.left, c.right);
    check (b.awaitParameters (saved), "the restored instance saves other parameters");
}

void stateWithoutMap (Context& c)
{
    Host::Setup setup;
    setup.map = false;
    Host bare (c.bundle, c.urids, setup);
    StoredState none;
    check (bare.ok() && bare.save (none) == LV2_STATE_ERR_NO_FEATURE, "a state without urid:map");
}

void runSizes (Context& c)
{
    Host one (c.bundle, c.urids, offline()), varied (c.bundle, c.urids, offline());
    c.applyAll (one);
    c.applyAll (varied);
    report ("one long run against calls of varying sizes (0 among them)",
            largestDifference (one.play (c.left, &c.right, {(int) c.left.size()}), varied.play (c.left, &c.right, {0, 1, 37, 256, 0, 100, 5, 256, 13})), 1.0e-6f);
}

void portValuesOutOfRange (Context& c)
{
    Host p (c.bundle, c.urids);
    for (const auto& port : c.bundle.ports)
        if (port.control && port.input && !port.audio)
            p.set (port.symbol, port.index % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : 1.0e9f);
    check (finite (p.play (c.left, c.right)), "a NaN or huge port value reached the audio");
}

void rightInputUnconnected (Context& c)
{
    Host mono (c.bundle, c.urids, offline()), stereo (c.bundle, c.urids, offline());
    c.applyAll (mono);
    c.applyAll (stereo);
    report ("the right input unconnected against the left fed to both", largestDifference (mono.play (c.left, nullptr, {maxBlock}), stereo.play (c.left, c.left)), 1.0e-6f);
}

void rightInputOptional (Context& c)
{
    // The turtle says so, or hosts that connect one input refuse the plug-in.
    const auto& in = c.bundle.ports[c.bundle.audioIn[1]];
    check (in.symbol == "in_r" && in.optional, "in_r is not lv2:connectionOptional");
    for (const auto& port : c.bundle.ports)
        if (port.index != in.index && (port.audio || port.control))
            check (!port.optional, port.symbol + " is optional");
}

/** A node lilv returns or makes, freed with it. */
struct Node
{
    explicit Node (LilvNode* n)
        : node (n)
    {
    }
    ~Node() { lilv_node_free (node); }
    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;
    std::string text() const { return node != nullptr ? lilv_node_as_string (node) : "none"; }

    LilvNode* node;
};

void portGroups (Context& c)
{
    // As hosts that make one stereo stream of the audio ports (GStreamer's) read them:
    // the main groups, each audio port's group and channel.
    auto* world = c.bundle.world;
    const auto* plugin = c.bundle.plugin;
    const auto uri = [world] (const char* text)
    { return Node (lilv_new_uri (world, text)); };
    const auto mainGroup = [&] (const char* predicate)
    {
        const auto key = uri (predicate);
        auto* values = lilv_plugin_get_value (plugin, key.node);
        auto* group = values != nullptr && lilv_nodes_size (values) == 1 ? lilv_node_duplicate (lilv_nodes_get_first (values)) : nullptr;
        lilv_nodes_free (values);
        return Node (group);
    };
    const auto in = mainGroup (LV2_PORT_GROUPS__mainInput), out = mainGroup (LV2_PORT_GROUPS__mainOutput);
    const std::string pluginUri = lilv_node_as_uri (lilv_plugin_get_uri (plugin));
    for (const auto* group : {&in, &out})
    {
        // Groups are named by URI across every bundle a host loads: ours are the plug-in's own.
        check (group->node != nullptr && lilv_node_is_uri (group->node) && group->text().rfind (pluginUri + "#", 0) == 0,
               "a main group not under the plug-in's URI: " + group->text());
        if (group->node == nullptr)
            return;
    }
    check (!lilv_node_equals (in.node, out.node), "the main input and output are one group");

    const auto type = uri (LILV_NS_RDF "type"), symbolKey = uri (LV2_CORE__symbol), source = uri (LV2_PORT_GROUPS__source);
    const auto stereo = uri (LV2_PORT_GROUPS__StereoGroup), inputGroup = uri (LV2_PORT_GROUPS__InputGroup),
               outputGroup = uri (LV2_PORT_GROUPS__OutputGroup);
    check (lilv_world_ask (world, in.node, type.node, stereo.node) && lilv_world_ask (world, in.node, type.node, inputGroup.node),
           "the main input is not a stereo input group");
    check (lilv_world_ask (world, out.node, type.node, stereo.node) && lilv_world_ask (world, out.node, type.node, outputGroup.node),
           "the main output is not a stereo output group");
    check (lilv_world_ask (world, out.node, source.node, in.node), "the main output's source is not the main input");

    // A group's symbol shares the ports' namespace.
    std::vector<std::string> symbols;
    for (const auto& port : c.bundle.ports)
        symbols.push_back (port.symbol);
    for (const auto* group : {&in, &out})
    {
        const Node symbol{lilv_world_get (world, group->node, symbolKey.node, nullptr)};
        check (symbol.node != nullptr && lilv_node_is_string (symbol.node), "group " + group->text() + " has no symbol");
        if (symbol.node == nullptr)
            continue;
        check (std::count (symbols.begin(), symbols.end(), symbol.text()) == 0, "group symbol " + symbol.text() + " is also a port's or the other group's");
        symbols.push_back (symbol.text());
    }

    const auto groupKey = uri (LV2_PORT_GROUPS__group), input = uri (LV2_CORE__InputPort),
               output = uri (LV2_CORE__OutputPort), left = uri (LV2_PORT_GROUPS__left), right = uri (LV2_PORT_GROUPS__right);
    const struct
    {
        std::uint32_t index;
        const Node& portClass;
        const Node& channel;
        const Node& group;
    } expected[] = {{c.bundle.audioIn[0], input, left, in},
                    {c.bundle.audioIn[1], input, right, in},
                    {c.bundle.audioOut[0], output, left, out},
                    {c.bundle.audioOut[1], output, right, out}};
    for (const auto& e : expected)
    {
        const auto& symbol = c.bundle.ports[e.index].symbol;
        const auto* found = lilv_plugin_get_port_by_designation (plugin, e.portClass.node, e.channel.node);
        check (found != nullptr && lilv_port_get_index (plugin, found) == e.index, symbol + " is not found by its channel, " + e.channel.text());
        const Node group{lilv_port_get (plugin, lilv_plugin_get_port_by_index (plugin, e.index), groupKey.node)};
        check (group.node != nullptr && lilv_node_equals (group.node, e.group.node), symbol + " is in group " + group.text() + ", not " + e.group.text());
    }
    for (const auto& port : c.bundle.ports)
        if (!port.audio)
        {
            const Node group{lilv_port_get (plugin, lilv_plugin_get_port_by_index (plugin, port.index), groupKey.node)};
            check (group.node == nullptr, port.symbol + " is in group " + group.text());
        }
}

void portPastTheLast (Context& c)
{
    // An index past the ports names none: a plug-in that keeps it would read this page.
    Host p (c.bundle, c.urids);
    GuardedFloats beyond (1);
    beyond.forbid();
    p.connect ((std::uint32_t) c.bundle.ports.size(), beyond.data);
    p.connect ((std::uint32_t) c.bundle.ports.size() + 7, beyond.data);
    check (finite (p.play (c.left, c.right)), "not finite");
}

/** connect, activate, run, deactivate: then the old buffers are gone. */
void buffersGoneAfterDeactivate (Context& c, bool thenSave)
{
    Host p (c.bundle, c.urids);
    c.applyAll (p);
    GuardedFloats audio (4 * maxBlock);
    for (int i = 0; i < maxBlock; ++i)
        audio.data[i] = audio.data[maxBlock + i] = c.left[(size_t) i];
    for (int k = 0; k < 2; ++k)
    {
        p.connect (c.bundle.audioIn[k], audio.data + k * maxBlock);
        p.connect (c.bundle.audioOut[k], audio.data + (2 + k) * maxBlock);
    }
    lilv_instance_run (p.instance, maxBlock);
    const auto before = p.saved();
    p.deactivate();
    audio.forbid();
    p.moveControls();
    if (thenSave)
    {
        StoredState s;
        check (p.save (s) == LV2_STATE_SUCCESS, "save() after deactivate with the buffers gone failed");
        check (sameParameters (parametersOf (s), parametersOf (before)), "save() after deactivate saved other parameters");
    }
    p.activate();
    p.connectControls();
    check (finite (p.play (c.left, c.right)), "not finite with the new buffers");
    if (!thenSave)
        check (sameParameters (parametersOf (p.saved()), parametersOf (before)), "the moved buffers changed the parameters");
}

void buffersFreedThenActivate (Context& c)
{
    buffersGoneAfterDeactivate (c, false);
}
void buffersFreedThenSave (Context& c)
{
    buffersGoneAfterDeactivate (c, true);
}

void saveDuringRun (Context& c)
{
    // LV2 lets a host save from another thread while run() plays.
    Host p (c.bundle, c.urids);
    c.applyAll (p);
    std::atomic<bool> playing{true};
    std::atomic<int> bad{0};
    std::thread audio ([&]
                       {
                           while (playing)
                               if (!finite (p.play (c.left, c.right)))
                                   ++bad; });
    // The saves start once run() plays, and go on for two seconds and until one of them
    // has met a run() under way: on a busy machine the threads may take turns instead.
    check (waitUntil ([&]
                      { return p.runsMade > 0; }),
           "run() never played");
    int saves = 0, succeeded = 0, met = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto now = start; now < start + std::chrono::seconds (2) || (met == 0 && now < start + generousWait); now = std::chrono::steady_clock::now(), ++saves)
    {
        const bool runningBefore = p.inRun;
        StoredState s;
        succeeded += p.save (s) == LV2_STATE_SUCCESS && !s.values[c.chunkKey].data.empty() ? 1 : 0;
        met += runningBefore || p.inRun ? 1 : 0;
    }
    playing = false;
    audio.join();
    std::cout << "  " << succeeded << " of " << saves << " saves during run() succeeded, " << met << " of them with a run() under way" << std::endl;
    check (met > 0, "no save met a run() under way");
    check (saves > 0 && succeeded == saves, "a save during run() failed");
    check (bad == 0, "not finite while saving");
}

void saveAfterDeactivate (Context& c)
{
    Host p (c.bundle, c.urids);
    c.applyAll (p);
    p.play (c.left, c.right);
    p.awaitPortsTaken();
    const auto before = p.saved();
    p.deactivate();
    StoredState after;
    check (p.save (after) == LV2_STATE_SUCCESS, "save() after deactivate failed");
    check (sameParameters (parametersOf (after), parametersOf (before)), "save() after deactivate saved other parameters");
}

void restoreEmpty (Context& c)
{
    // "This allows the host to reset the plugin state with an empty map." The ports stay
    // the host's values: the next run plays them, as a plug-in given them alone does.
    StoredState expected;
    {
        Host fresh (c.bundle, c.urids);
        c.applyAll (fresh);
        fresh.play (c.left, c.right);
        fresh.awaitPortsTaken();
        expected = fresh.saved();
    }
    Host p (c.bundle, c.urids);
    c.applyAll (p);
    p.play (c.left, c.right);
    p.awaitPortsTaken();
    StoredState empty;
    const auto status = p.restore (empty);
    check (status == LV2_STATE_SUCCESS, "restore() of an empty map returned " + std::to_string (status));
    p.play (c.left, c.right);
    check (p.awaitParameters (expected), "after an empty map the parameters are not the ports'");
}

void restoreUnreadable (Context& c)
{
    Host p (c.bundle, c.urids);
    c.applyAll (p);
    p.play (c.left, c.right);
    p.awaitPortsTaken();
    const auto before = p.saved();
    auto garbage = before, truncated = before, huge = before;
    auto& bytes = garbage.values[c.chunkKey].data;
    for (size_t i = 0; i < bytes.size(); i += 3)
        bytes[i] = (char) (bytes[i] * 7 + 13);
    truncated.values[c.chunkKey].data.resize (before.values.at (c.chunkKey).data.size() / 2);
    const std::string xml = "<?xml version=\"1.0\"?><KELO>" + std::string (10 << 20, ' ');
    huge.values[c.chunkKey].data.assign (xml.begin(), xml.end());
    for (const auto& [state, name] : {std::pair{&garbage, "a garbled chunk"}, std::pair{&truncated, "half a chunk"}, std::pair{&huge, "10 MB of XML"}})
    {
        const auto status = p.restore (*state);
        check (status != LV2_STATE_SUCCESS, std::string (name) + " restored with success");
        // The run after it is where a change would show: a refused state makes none.
        check (finite (p.play (c.left, c.right)), std::string ("not finite after ") + name);
        check (sameParameters (parametersOf (p.saved()), parametersOf (before)), std::string (name) + " changed the parameters");
    }
}

void restoreForeign (Context& c)
{
    Host p (c.bundle, c.urids);
    c.applyAll (p);
    p.play (c.left, c.right);
    p.awaitPortsTaken();
    const auto before = p.saved();
    auto foreign = before;
    foreign.values[c.chunkKey].type = c.urids.id (LV2_ATOM__String);
    check (p.restore (foreign) == LV2_STATE_ERR_BAD_TYPE, "a chunk of another type was taken");
    // The run after it is where a change would show: a refused state makes none.
    p.play (c.left, c.right);
    check (sameParameters (parametersOf (p.saved()), parametersOf (before)), "a chunk of another type changed the parameters");
}

void chunkThenPorts (Context& c)
{
    Saved s;
    {
        Host a (c.bundle, c.urids, offline());
        s = saveAfterStages (c, a);
    }
    // lilv, Ardour and Qtractor: the chunk, then the saved port values.
    Host b (c.bundle, c.urids, offline());
    check (b.restore (s.state) == LV2_STATE_SUCCESS, "restore() failed");
    b.setPorts (s.ports);
    compareRestored (c, s, b, "chunk then ports");
}

void portsThenChunk (Context& c)
{
    Saved s;
    {
        Host a (c.bundle, c.urids, offline());
        s = saveAfterStages (c, a);
    }
    Host b (c.bundle, c.urids, offline());
    b.setPorts (s.ports);
    check (b.restore (s.state) == LV2_STATE_SUCCESS, "restore() failed");
    compareRestored (c, s, b, "ports then chunk");
}

/** The host's state of an instance through lilv, as Turtle text (jalv's way). */
std::string lilvStateText (Context& c, Host& host)
{
    const LV2_Feature* features[] = {&c.urids.mapFeature, &c.urids.unmapFeature, nullptr};
    auto* state = lilv_state_new_from_instance (
        c.bundle.plugin, host.instance, &c.urids.map, nullptr, nullptr, nullptr, nullptr,
        [] (const char* symbol, void* h, std::uint32_t* size, std::uint32_t* type) -> const void*
        {
            auto& from = *static_cast<Host*> (h);
            static float value;
            value = from.get (symbol);
            *size = sizeof (float);
            *type = from.urids.id (LV2_ATOM__Float);
            return &value;
        },
        &host, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
    check (state != nullptr, "lilv_state_new_from_instance failed");
    if (state == nullptr)
        return {};
    auto* turtle = lilv_state_to_string (c.bundle.world, &c.urids.map, &c.urids.unmap, state, "urn:kelo-test:state", "file:///tmp/");
    std::string text = turtle != nullptr ? turtle : "";
    lilv_free (turtle);
    lilv_state_free (state);
    return text;
}

/** Turtle text from lilvStateText restored through lilv, its port values included. */
void lilvRestore (Context& c, Host& host, const std::string& text)
{
    auto* state = lilv_state_new_from_string (c.bundle.world, &c.urids.map, text.c_str());
    check (state != nullptr, "lilv_state_new_from_string failed");
    if (state == nullptr)
        return;
    const LV2_Feature* features[] = {&c.urids.mapFeature, &c.urids.unmapFeature, nullptr};
    lilv_state_restore (
        state, host.instance,
        [] (const char* symbol, void* h, const void* value, std::uint32_t size, std::uint32_t)
        {
            float v;
            if (size == sizeof (float))
            {
                std::memcpy (&v, value, sizeof (v));
                static_cast<Host*> (h)->set (symbol, v);
            }
        },
        &host, 0, features);
    lilv_state_free (state);
}

void lilvState (Context& c)
{
    // lilv's own save and load, through Turtle text, as jalv does.
    Saved s;
    std::string text;
    {
        Host a (c.bundle, c.urids, offline());
        s = saveAfterStages (c, a);
        text = lilvStateText (c, a);
    }
    Host b (c.bundle, c.urids, offline());
    lilvRestore (c, b, text);
    compareRestored (c, s, b, "lilv state through Turtle");
}

// How far offline renders in a row may lie apart (--repeat-within): none unless named.
float repeatWithin = 0.0f;

void savedAtOnce (Context& c)
{
    // Every control port at 65 % of its range (Kelo Tone's and Kelo Pro's filter knobs
    // then push each other), a second played offline, the state saved through lilv
    // straight after the last run and restored into a fresh instance before it starts:
    // that plays what the first did, whenever the first one's message thread had its turn.
    const auto left = signal ((size_t) rate, 220.0), right = signal ((size_t) rate, 330.0);
    constexpr int tries = 20;
    int apart = 0;
    float largest = 0.0f;
    for (int attempt = 0; attempt < tries; ++attempt)
    {
        auto setup = offline();
        std::vector<float> heard;
        std::string text;
        {
            Host a (c.bundle, c.urids, setup);
            for (const auto& port : c.bundle.ports)
                if (port.control && port.input && port.symbol != "freewheel")
                    a.set (port.symbol, port.minimum + 0.65f * (port.maximum - port.minimum));
            heard = a.play (left, right);
            text = lilvStateText (c, a);
        }
        setup.activate = false;
        Host b (c.bundle, c.urids, setup);
        lilvRestore (c, b, text);
        b.activate();
        const auto difference = largestDifference (b.play (left, right), heard);
        apart += difference > repeatWithin ? 1 : 0;
        largest = std::max (largest, difference);
    }
    std::cout << "  saved at once: " << apart << " of " << tries << " restored instances played otherwise" << std::endl;
    report ("saved at once, restored, played", largest, repeatWithin);
}

/** A session entry without a chunk, in MusE's order: the ports set, an empty state
    restored through lilv (lilv_state_new_from_world, lilv_state_restore with no
    properties), then activate() and run(). Offline, against the same ports without
    the restore: the ports are the host's values, heard from the first sample. */
void portsThenEmptyState (Context& c)
{
    const auto setPorts = [&] (Host& host)
    {
        c.applyAll (host);
        if (c.bundle.find ("output_gain") != nullptr)
            host.set ("output_gain", -12.0f);
    };
    auto setup = offline();
    setup.activate = false;
    std::vector<float> reference;
    {
        Host r (c.bundle, c.urids, setup);
        setPorts (r);
        r.activate();
        reference = r.play (c.left, c.right);
    }
    Host p (c.bundle, c.urids, setup);
    setPorts (p);
    auto* state = lilv_state_new_from_world (c.bundle.world, &c.urids.map, lilv_plugin_get_uri (c.bundle.plugin));
    check (state != nullptr, "lilv_state_new_from_world gave no state");
    if (state == nullptr)
        return;
    const LV2_Feature* features[] = {&c.urids.mapFeature, &c.urids.unmapFeature, nullptr};
    lilv_state_restore (state, p.instance, nullptr, nullptr, 0, features);
    lilv_state_free (state);
    p.activate();
    report ("ports set, an empty state restored, then run, against no restore", largestDifference (p.play (c.left, c.right), reference), 1.0e-6f);
}

/** The start setting given before the first run, against the same plug-in settled. */
void startAgainstSettled (Context& c, bool connectAfterActivate)
{
    const auto& [symbol, value] = c.start;
    if (c.bundle.find (symbol) == nullptr)
    {
        check (false, "no port " + symbol + " for the start (--start)");
        return;
    }
    std::vector<float> settled;
    {
        Host r (c.bundle, c.urids, offline());
        r.set (symbol, value);
        const std::vector<float> silence (tailSamples, 0.0f);
        r.play (silence, silence);
        r.awaitPortsTaken();
        settled = r.play (c.left, c.right);
    }
    auto start = [&] (bool free)
    {
        auto setup = free ? offline() : Host::Setup{};
        setup.connectBeforeActivate = !connectAfterActivate;
        setup.activate = false;
        Host p (c.bundle, c.urids, setup);
        p.set (symbol, value);
        p.activate();
        if (connectAfterActivate)
            p.connectControls();
        return p.play (c.left, c.right);
    };
    const auto first = start (true);
    const auto tenMs = (size_t) (rate / 100.0);
    report ("the first 10 ms with " + symbol + " = " + std::to_string (value) + " against the settled plug-in",
            largestDifference (firstOfEach (first, tenMs), firstOfEach (settled, tenMs)), 1.0e-6f);
    report ("the whole render against the settled plug-in", largestDifference (first, settled), 1.0e-6f);
    check (finite (start (false)), "the same start in real time is not finite");
}

void portsConnectedAfterActivate (Context& c)
{
    startAgainstSettled (c, true);
}
void valuesSetBeforeActivate (Context& c)
{
    startAgainstSettled (c, false);
}

void firstRunLate (Context& c)
{
    // In real time both must play (a response made elsewhere is taken when ready);
    // free-wheeling, both play the same. The pause is what the case gives, not a wait:
    // nothing is expected within it, and any length must play the same.
    constexpr auto pause = std::chrono::milliseconds (300);
    for (const bool free : {true, false})
    {
        auto setup = free ? offline() : Host::Setup{};
        setup.activate = false;
        Host now (c.bundle, c.urids, setup), later (c.bundle, c.urids, setup);
        c.applyAll (now);
        c.applyAll (later);
        now.activate();
        const auto atOnce = now.play (c.left, c.right);
        later.activate();
        std::this_thread::sleep_for (pause);
        const auto late = later.play (c.left, c.right);
        if (free)
            report ("the first run at once against 300 ms after activate()", largestDifference (atOnce, late), 1.0e-6f);
        else
            check (finite (atOnce) && finite (late), "the first run in real time is not finite");
    }
}

void zeroMaxBlockLength (Context& c)
{
    // A zero block length falls back to the default: one long run still plays (no hang).
    auto setup = offline();
    setup.blockLength = 0;
    Host zero (c.bundle, c.urids, setup), usual (c.bundle, c.urids, offline());
    c.applyAll (zero);
    c.applyAll (usual);
    report ("a run of 12000 with a zero maxBlockLength against runs of 256",
            largestDifference (zero.play (c.left, &c.right, {(int) c.left.size()}), usual.play (c.left, c.right)), 1.0e-6f);
}

void freeWheel (Context& c)
{
    // Free-wheel off for the middle third plays as free-wheeling throughout, once
    // nothing is pending: the switch neither clicks nor resets. Prepared for blocks of
    // a second, so that only a gap of four seconds between two runs is a stall: a busy
    // machine does not reset the third played in real time.
    auto setup = offline();
    setup.blockLength = (std::int64_t) rate;
    Host reference (c.bundle, c.urids, setup), switched (c.bundle, c.urids, setup);
    const std::vector<float> silence (tailSamples, 0.0f);
    for (auto* host : {&reference, &switched})
    {
        c.applyAll (*host);
        host->play (silence, silence);
    }
    const auto expected = reference.play (c.left, c.right);
    const auto got = switched.play (c.left, &c.right, {maxBlock},
                                    [&] (size_t done)
                                    { switched.set ("freewheel", done >= c.left.size() / 3 && done < 2 * c.left.size() / 3 ? 0.0f : 1.0f); });
    report ("free-wheel off for the middle third against free-wheeling throughout", largestDifference (got, expected), 1.0e-6f);
}

double rms (const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) (x.size() - from));
}

void gainPort (Context& c)
{
    // The dB port's mapping through the bundle, not only in-process.
    if (c.bundle.find ("output_gain") == nullptr)
    {
        check (false, "no output_gain port");
        return;
    }
    Host unity (c.bundle, c.urids, offline()), lower (c.bundle, c.urids, offline());
    lower.set ("output_gain", -12.0f);
    const auto a = unity.play (c.left, c.right), b = lower.play (c.left, c.right);
    const auto db = 20.0 * std::log10 (rms (b, b.size() / 4) / rms (a, a.size() / 4));
    std::cout << "  output_gain -12 against 0: " << db << " dB" << std::endl;
    check (std::abs (db + 12.0) < 0.005, "output_gain -12 measured " + std::to_string (db) + " dB");
}

/** A sequence holding one time:Position at frame 0. */
struct PositionEvent
{
    alignas (8) std::uint8_t buffer[512]{};

    PositionEvent (UridMap& u, float bpm)
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &u.map);
        lv2_atom_forge_set_buffer (&forge, buffer, sizeof (buffer));
        LV2_Atom_Forge_Frame sequenceFrame, objectFrame;
        lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &objectFrame, 0, u.id (LV2_TIME__Position));
        lv2_atom_forge_key (&forge, u.id (LV2_TIME__frame));
        lv2_atom_forge_long (&forge, 0);
        lv2_atom_forge_key (&forge, u.id (LV2_TIME__speed));
        lv2_atom_forge_float (&forge, 1.0f);
        lv2_atom_forge_key (&forge, u.id (LV2_TIME__bar));
        lv2_atom_forge_long (&forge, 0);
        lv2_atom_forge_key (&forge, u.id (LV2_TIME__barBeat));
        lv2_atom_forge_float (&forge, 0.0f);
        lv2_atom_forge_key (&forge, u.id (LV2_TIME__beatUnit));
        lv2_atom_forge_int (&forge, 4);
        lv2_atom_forge_key (&forge, u.id (LV2_TIME__beatsPerBar));
        lv2_atom_forge_float (&forge, 4.0f);
        lv2_atom_forge_key (&forge, u.id (LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float (&forge, bpm);
        lv2_atom_forge_pop (&forge, &objectFrame);
        lv2_atom_forge_pop (&forge, &sequenceFrame);
    }
};

/** Where the synced delay's first echo of a click lands, with the host at that tempo. */
long echoAt (Context& c, float bpm)
{
    const auto* port = c.bundle.tempoPort();
    Host p (c.bundle, c.urids, offline());
    for (const auto& [symbol, value] : c.tempo)
        p.set (symbol, value);
    PositionEvent position (c.urids, bpm);
    std::vector<float> click (48000 * 3 / 2, 0.0f);
    click[0] = 1.0f;
    const auto out = p.play (click, &click, {maxBlock},
                             [&] (size_t done)
                             {
                                 // The position in every run, as hosts send it while they play.
                                 auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (done == 0 ? position.buffer : nullptr);
                                 p.connect (port->index, sequence != nullptr ? (void*) sequence : (void*) &p.emptySequence);
                             });
    // Past the dry click and its first few milliseconds: the loudest sample is the echo.
    long best = -1;
    float peak = 0.0f;
    for (size_t i = 2400; i < click.size(); ++i)
        if (std::abs (out[i]) > peak)
        {
            peak = std::abs (out[i]);
            best = (long) i;
        }
    return best;
}

void hostTempo (Context& c)
{
    if (c.bundle.tempoPort() == nullptr)
    {
        check (false, "no atom input that supports time:Position");
        return;
    }
    const auto at120 = echoAt (c, 120.0f);
    for (const float bpm : {90.0f, 140.0f})
    {
        const auto at = echoAt (c, bpm);
        const auto expected = at120 + std::lround (rate * 60.0 / bpm) - std::lround (rate * 60.0 / 120.0);
        std::cout << "  " << bpm << " BPM: the echo at " << at << " samples (at 120 BPM " << at120 << "), expected " << expected << std::endl;
        check (std::abs (at - expected) <= 2, "the echo at " + std::to_string (bpm) + " BPM is not a quarter note of that tempo");
    }
}

/** A click played offline with the synced delay set, the host's position at bpm in the
    first run; later runs get what later gives (the empty sequence for nullptr). */
std::vector<float> clickRender (Context& c, float bpm, size_t length, const std::function<LV2_Atom_Sequence*()>& later = {})
{
    const auto* port = c.bundle.tempoPort();
    Host p (c.bundle, c.urids, offline());
    for (const auto& [symbol, value] : c.tempo)
        p.set (symbol, value);
    PositionEvent position (c.urids, bpm);
    std::vector<float> click (length, 0.0f);
    click[0] = 1.0f;
    return p.play (click, &click, {maxBlock},
                   [&] (size_t done)
                   {
                       auto* sequence = done == 0 ? reinterpret_cast<LV2_Atom_Sequence*> (position.buffer) : later ? later()
                                                                                                                   : nullptr;
                       p.connect (port->index, sequence != nullptr ? (void*) sequence : (void*) &p.emptySequence);
                   });
}

/** The first sample, from from on, where two stereo renders differ; -1 for none. */
long firstDifference (const std::vector<float>& a, const std::vector<float>& b, size_t from = 0)
{
    const auto half = std::min (a.size(), b.size()) / 2;
    for (size_t i = from; i < half; ++i)
        if (a[i] != b[i] || a[a.size() / 2 + i] != b[b.size() / 2 + i])
            return (long) i;
    return -1;
}

void hostTempoLimits (Context& c)
{
    if (c.bundle.tempoPort() == nullptr)
    {
        check (false, "no atom input that supports time:Position");
        return;
    }
    // The delay's range is one sample to the line's total - 3 (25 s of line + 2). Until
    // the slowest echo, a render at 0.001 BPM is the path without the echo, so where
    // another departs from it is where its echo starts, on the path's own offset (from
    // a quarter at 120 BPM).
    const auto longest = (long) std::ceil (25.0 * rate) - 1;
    const size_t margin = 4800;
    const auto slow = clickRender (c, 0.001f, (size_t) longest + margin);
    const auto offset = firstDifference (clickRender (c, 120.0f, 24000 + margin), slow) - 24000;
    const auto fast = firstDifference (clickRender (c, 1.0e9f, margin), slow);
    // The slow echo: the first sound after the click's own has died away (a second).
    long slowEcho = -1;
    for (size_t i = (size_t) rate; i < slow.size() / 2 && slowEcho < 0; ++i)
        if (slow[i] != 0.0f || slow[slow.size() / 2 + i] != 0.0f)
            slowEcho = (long) i;
    std::cout << "  the echo at 1e9 BPM after " << fast - offset << " samples, at 0.001 BPM after " << slowEcho - offset
              << " (the path's own offset " << offset << ")" << std::endl;
    check (fast - offset == 1, "the echo at 1e9 BPM is not one sample on");
    check (slowEcho - offset == longest, "the echo at 0.001 BPM is not at the longest delay");
    // Tempi further out give the same.
    report ("FLT_MAX BPM against 1e9", largestDifference (clickRender (c, std::numeric_limits<float>::max(), margin), clickRender (c, 1.0e9f, margin)), 0.0f);
    report ("1e-30 BPM against 0.001", largestDifference (clickRender (c, 1.0e-30f, (size_t) longest + margin), slow), 0.0f);
}

void hostileTransport (Context& c)
{
    // Each of the cases in every run after a position at 100 BPM, ending where an
    // unreadable page starts: each plays as the valid position of the tempo it holds
    // does (100 BPM for those that hold none that fits).
    if (c.bundle.tempoPort() == nullptr)
    {
        check (false, "no atom input that supports time:Position");
        return;
    }
    transportatoms::PageEnd pageEnd;
    transportatoms::Forge forge{c.urids.map};
    const size_t length = 36000; // the first echo of a quarter at 96.5 BPM and more
    std::map<double, std::vector<float>> expected;
    for (const auto& test : transportatoms::transportCases (c.urids.map))
    {
        if (expected.count (test.tempo) == 0)
        {
            const auto valid = forge.sequence (forge.tempoEvent ((float) test.tempo));
            expected[test.tempo] = clickRender (c, 100.0f, length, [&]
                                                { return pageEnd.place (valid.data); });
        }
        const auto out = clickRender (c, 100.0f, length, [&]
                                      { return pageEnd.place (test.buffer.data); });
        check (finite (out), std::string (test.name) + ": output not finite");
        report (test.name, largestDifference (out, expected[test.tempo]), 0.0f);
    }
}

void kilohertzUnits (Context& c)
{
    // Hosts show and automate these in kHz: a unit of Hz would scale them by 1000.
    for (const auto& symbol : c.kilohertz)
    {
        const auto* port = c.bundle.find (symbol);
        check (port != nullptr && port->unit == LV2_UNITS__khz, symbol + " is not in units:khz but in " + (port != nullptr ? port->unit : "no port"));
    }
}

void offlineRendersInARow (Context& c)
{
    // Offline, the same settings play the same every time, wherever among the blocks
    // the plug-in's message thread does its part: the write of a knob another one
    // pushed (Kelo Tone's and Kelo Pro's filters, given together), say. A second long,
    // so that the message thread's turn falls inside the render.
    const auto left = signal ((size_t) rate, 220.0), right = signal ((size_t) rate, 330.0);
    std::vector<float> first;
    float largest = 0.0f;
    for (int render = 0; render < 10; ++render)
    {
        auto setup = offline();
        setup.activate = false;
        Host h (c.bundle, c.urids, setup);
        for (const auto& stage : c.settings)
            for (const auto& [symbol, value] : stage)
                h.set (symbol, value);
        h.activate();
        const auto out = h.play (left, right);
        if (render == 0)
            first = out;
        else
            largest = std::max (largest, largestDifference (out, first));
    }
    report ("ten offline renders in a row, every setting given before the first run", largest, repeatWithin);
}

struct Case
{
    const char* name;
    void (*run) (Context&);
};

const Case cases[] = {
    {"state-roundtrip", stateRoundtrip},
    {"state-without-map", stateWithoutMap},
    {"run-sizes", runSizes},
    {"port-values-out-of-range", portValuesOutOfRange},
    {"right-input-unconnected", rightInputUnconnected},
    {"right-input-optional", rightInputOptional},
    {"port-groups", portGroups},
    {"port-past-the-last", portPastTheLast},
    {"buffers-freed-then-activate", buffersFreedThenActivate},
    {"buffers-freed-then-save", buffersFreedThenSave},
    {"save-during-run", saveDuringRun},
    {"save-after-deactivate", saveAfterDeactivate},
    {"restore-empty", restoreEmpty},
    {"restore-unreadable", restoreUnreadable},
    {"restore-foreign", restoreForeign},
    {"chunk-then-ports", chunkThenPorts},
    {"ports-then-chunk", portsThenChunk},
    {"lilv-state", lilvState},
    {"saved-at-once", savedAtOnce},
    {"ports-then-empty-state", portsThenEmptyState},
    {"ports-connected-after-activate", portsConnectedAfterActivate},
    {"values-set-before-activate", valuesSetBeforeActivate},
    {"first-run-late", firstRunLate},
    {"zero-max-block-length", zeroMaxBlockLength},
    {"free-wheel", freeWheel},
    {"gain-port", gainPort},
    {"kilohertz-units", kilohertzUnits},
    {"host-tempo", hostTempo},
    {"host-tempo-limits", hostTempoLimits},
    {"hostile-transport", hostileTransport},
    {"offline-renders-in-a-row", offlineRendersInARow},
};

bool parseSetting (const std::string& text, std::pair<std::string, float>& setting)
{
    const auto eq = text.find ('=');
    if (eq == std::string::npos || eq == 0)
        return false;
    char* end = nullptr;
    setting = {text.substr (0, eq), std::strtof (text.c_str() + eq + 1, &end)};
    return end != nullptr && *end == 0;
}

/** Runs one case in a child process with a time limit; a crash or hang fails it by name. */
bool runIsolated (const Case& test, Context& c)
{
    std::cout << "[ RUN  ] " << test.name << std::endl;
    const auto child = fork();
    if (child == 0)
    {
        alarm (caseSeconds);
        test.run (c);
        std::cout.flush();
        _exit (failures == 0 ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid (child, &status, 0) != child)
    {
        std::cout << "[ FAIL ] " << test.name << ": no child process" << std::endl;
        return false;
    }
    if (WIFSIGNALED (status))
    {
        const auto sig = WTERMSIG (status);
        std::cout << "[ FAIL ] " << test.name << ": " << (sig == SIGALRM ? "no end within the time limit" : strsignal (sig)) << std::endl;
        return false;
    }
    const bool passed = WIFEXITED (status) && WEXITSTATUS (status) == 0;
    std::cout << (passed ? "[  OK  ] " : "[ FAIL ] ") << test.name << std::endl;
    return passed;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cout << "usage: lv2_host_checks <bundle folder> <uri> [--start SYMBOL=VALUE] [--tempo SYMBOL=VALUE,...] [--khz SYMBOL]... [--case NAME]... [--repeat-within LIMIT] [SYMBOL=VALUE ... then ...]\n";
        return 2;
    }
    Bundle bundle (argv[1], argv[2]);
    if (bundle.plugin == nullptr)
    {
        std::cout << "FAIL: lilv finds no plug-in " << argv[2] << " with stereo audio in " << argv[1] << std::endl;
        return 1;
    }
    UridMap urids;
    Context context{bundle, urids, {{}}, {"output_gain", -12.0f}, urids.id ("urn:vesk-audio:kelo#chunk")};
    std::vector<std::string> only;
    for (int i = 3; i < argc; ++i)
    {
        const std::string arg = argv[i];
        std::pair<std::string, float> setting;
        if (arg == "--tempo" && i + 1 < argc)
        {
            // A synced delay's settings, comma-separated.
            std::string list = argv[++i];
            for (size_t from = 0; from <= list.size();)
            {
                const auto to = std::min (list.find (',', from), list.size());
                if (!parseSetting (list.substr (from, to - from), setting))
                {
                    std::cout << "lv2_host_checks: bad --tempo setting in " << list << "\n";
                    return 2;
                }
                context.tempo.push_back (setting);
                from = to + 1;
            }
        }
        else if (arg == "--khz" && i + 1 < argc)
            context.kilohertz.emplace_back (argv[++i]);
        else if (arg == "--case" && i + 1 < argc)
            only.emplace_back (argv[++i]);
        else if (arg == "--repeat-within" && i + 1 < argc)
            repeatWithin = std::strtof (argv[++i], nullptr);
        else if (arg == "--start" && i + 1 < argc && parseSetting (argv[i + 1], setting))
        {
            context.start = setting;
            ++i;
        }
        else if (arg == "then")
            context.settings.emplace_back();
        else if (parseSetting (arg, setting) && bundle.find (setting.first) != nullptr)
            context.settings.back().push_back (setting);
        else
        {
            std::cout << "lv2_host_checks: bad argument " << arg << "\n";
            return 2;
        }
    }
    std::vector<std::string> failed;
    int ran = 0;
    for (const auto& test : cases)
    {
        const std::string name = test.name;
        const bool chosen = only.empty() ? !((name == "host-tempo" || name == "host-tempo-limits") && context.tempo.empty()) && !(name == "gain-port" && bundle.find ("output_gain") == nullptr) && !(name == "kilohertz-units" && context.kilohertz.empty())
                                         : std::find (only.begin(), only.end(), name) != only.end();
        if (!chosen)
            continue;
        ++ran;
        if (!runIsolated (test, context))
            failed.push_back (name);
    }
    if (ran != (only.empty() ? ran : (int) only.size()) || ran == 0)
    {
        std::cout << "FAIL: not every case named was found" << std::endl;
        return 1;
    }
    for (const auto& name : failed)
        std::cout << "FAILED: " << name << std::endl;
    std::cout << (failed.empty() ? "PASS" : "FAIL") << " lv2 host checks (" << ran - (int) failed.size() << " of " << ran << " cases)" << std::endl;
    return failed.empty() ? 0 : 1;
}
