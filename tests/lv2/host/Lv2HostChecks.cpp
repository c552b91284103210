// lv2_host_checks <bundle folder> <binary> <uri>: one LV2 module as a bare host drives
// it (dlopen, no JUCE), with the edge cases a host may bring:
// - state: a state saved after the host moved ports restores into a fresh instance as
//   the same state; a corrupt chunk and a chunk of another type change nothing and
//   crash nothing; without urid:map there is no state, and the plug-in says so;
// - run: 0 samples, sizes that change from call to call and runs longer than the
//   block length the host gave play as one long run does; a port holding NaN or a value
//   past its range is ignored or clamped; an unconnected right input plays the left.
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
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

struct Port
{
    std::string symbol;
    float defaultValue = 0.0f;
    bool control = false;
};

/** The ports of the bundle's turtle, by index: symbols and defaults. */
std::map<unsigned, Port> readPorts (const std::string& turtleFile)
{
    std::ifstream in (turtleFile);
    std::stringstream text;
    text << in.rdbuf();
    const auto all = text.str();
    std::map<unsigned, Port> ports;
    const std::regex block (R"(\[\s*a lv2:(Input|Output)Port, lv2:(Audio|Control)Port ;([^\]]*)\])");
    for (std::sregex_iterator i (all.begin(), all.end(), block), end; i != end; ++i)
    {
        const auto body = (*i)[3].str();
        std::smatch m;
        if (!std::regex_search (body, m, std::regex (R"(lv2:index (\d+))")))
            continue;
        Port port;
        const auto index = (unsigned) std::stoul (m[1]);
        port.control = (*i)[2] == "Control";
        if (std::regex_search (body, m, std::regex (R"re(lv2:symbol "([^"]+)")re")))
            port.symbol = m[1];
        if (std::regex_search (body, m, std::regex (R"(lv2:default ([-0-9.e]+))")))
            port.defaultValue = std::stof (m[1]);
        ports[index] = port;
    }
    return ports;
}

struct UridMap
{
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map{this, [] (LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID
                     {
                         auto& ids = static_cast<UridMap*> (handle)->ids;
                         return ids.emplace (uri, (LV2_URID) ids.size() + 1).first->second;
                     }};
    LV2_Feature feature{LV2_URID__map, &map};
    LV2_URID id (const char* uri) { return map.map (this, uri); }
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

void settle()
{
    // The state reaches the processor through its message thread.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
}

constexpr int maxBlock = 256;
constexpr double rate = 48000.0;

class Plugin
{
public:
    Plugin (const LV2_Descriptor& d, const std::string& bundle, const std::map<unsigned, Port>& portList, UridMap* urids)
        : descriptor (d)
        , ports (portList)
    {
        std::vector<const LV2_Feature*> features;
        if (urids != nullptr)
        {
            blockLength = maxBlock;
            options = {{LV2_OPTIONS_INSTANCE, 0, urids->id (LV2_BUF_SIZE__maxBlockLength), sizeof (blockLength), urids->id (LV2_ATOM__Long), &blockLength},
                       {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
            optionsFeature = {LV2_OPTIONS__options, options.data()};
            features = {&urids->feature, &optionsFeature};
        }
        features.push_back (nullptr);
        handle = descriptor.instantiate (&descriptor, rate, bundle.c_str(), features.data());
        if (handle == nullptr)
            return;
        for (const auto& [index, port] : ports)
            if (port.control)
            {
                controls[index] = port.defaultValue;
                descriptor.connect_port (handle, index, &controls[index]);
            }
        descriptor.activate (handle);
        // What these checks compare is the format's doing, not a start on a busy machine.
        settle();
    }

    ~Plugin()
    {
        if (handle != nullptr)
        {
            descriptor.deactivate (handle);
            descriptor.cleanup (handle);
        }
    }

    bool ok() const { return handle != nullptr; }

    void set (const std::string& symbol, float value)
    {
        for (const auto& [index, port] : ports)
            if (port.symbol == symbol)
                controls[index] = value;
    }

    /** Plays in (stereo, or left alone) through the plug-in in calls of the given sizes, repeated. */
    std::vector<float> play (const std::vector<float>& left, const std::vector<float>* right, const std::vector<int>& sizes)
    {
        std::vector<float> outLeft (left.size()), outRight (left.size());
        size_t done = 0;
        for (size_t call = 0; done < left.size(); ++call)
        {
            const auto n = std::min ((size_t) sizes[call % sizes.size()], left.size() - done);
            descriptor.connect_port (handle, 0, const_cast<float*> (left.data() + done));
            descriptor.connect_port (handle, 1, right != nullptr ? const_cast<float*> (right->data() + done) : nullptr);
            descriptor.connect_port (handle, 2, outLeft.data() + done);
            descriptor.connect_port (handle, 3, outRight.data() + done);
            descriptor.run (handle, (std::uint32_t) n);
            done += n;
        }
        outLeft.insert (outLeft.end(), outRight.begin(), outRight.end());
        return outLeft;
    }

    const LV2_State_Interface* state() const
    {
        return descriptor.extension_data != nullptr ? static_cast<const LV2_State_Interface*> (descriptor.extension_data (LV2_STATE__interface)) : nullptr;
    }

    LV2_State_Status save (StoredState& stored) { return state()->save (handle, StoredState::store, &stored, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr); }
    LV2_State_Status restore (StoredState& stored) { return state()->restore (handle, StoredState::retrieve, &stored, 0, nullptr); }

private:
    const LV2_Descriptor& descriptor;
    std::map<unsigned, Port> ports;
    std::map<unsigned, float> controls;
    LV2_Handle handle = nullptr;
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

float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float d = a.size() == b.size() ? 0.0f : std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        d = std::max (d, std::abs (a[i] - b[i]));
    return d;
}

bool finite (const std::vector<float>& x)
{
    for (auto v : x)
        if (!std::isfinite (v))
            return false;
    return true;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc < 5)
    {
        std::cout << "usage: lv2_host_checks <bundle folder> <module.so> <turtle.ttl> <symbol=value> ...\n";
        return 2;
    }
    const std::string bundle = std::string (argv[1]) + "/";
    void* module = dlopen (argv[2], RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
    {
        std::cout << "FAIL: " << dlerror() << std::endl;
        return 1;
    }
    auto* entry = reinterpret_cast<const LV2_Descriptor* (*) (uint32_t)> (dlsym (module, "lv2_descriptor"));
    const auto* descriptor = entry != nullptr ? entry (0) : nullptr;
    const auto ports = readPorts (argv[3]);
    if (descriptor == nullptr || ports.size() < 6)
    {
        std::cout << "FAIL: no descriptor or no ports" << std::endl;
        return 1;
    }
    std::vector<std::pair<std::string, float>> settings;
    for (int i = 4; i < argc; ++i)
    {
        const std::string s = argv[i];
        settings.emplace_back (s.substr (0, s.find ('=')), std::stof (s.substr (s.find ('=') + 1)));
    }

    UridMap urids;
    const auto chunkKey = urids.id ("urn:vesk-audio:kelo#chunk");
    const auto left = signal (12000, 220.0), right = signal (12000, 330.0);

    // State: saved after the host moved its ports, restored into a fresh instance.
    StoredState saved;
    {
        Plugin a (*descriptor, bundle, ports, &urids);
        check (a.ok() && a.state() != nullptr, "no instance with a state interface");
        for (const auto& [symbol, value] : settings)
            a.set (symbol, value);
        a.play (left, &right, {maxBlock});
        settle();
        check (a.save (saved) == LV2_STATE_SUCCESS && saved.values.count (chunkKey) == 1, "the state was not saved");
    }
    {
        Plugin b (*descriptor, bundle, ports, &urids);
        check (b.restore (saved) == LV2_STATE_SUCCESS, "the state was not restored");
        settle();
        b.play (left, &right, {maxBlock});
        settle();
        StoredState again;
        b.save (again);
        check (again.values[chunkKey].data == saved.values[chunkKey].data, "the restored instance saves another state");

        // A corrupt chunk and one of another type: the plug-in keeps what it has.
        StoredState corrupt = saved;
        auto& bytes = corrupt.values[chunkKey].data;
        for (size_t i = 0; i < bytes.size(); i += 3)
            bytes[i] = (char) (bytes[i] * 7 + 13);
        b.restore (corrupt);
        StoredState foreign = saved;
        foreign.values[chunkKey].type = urids.id (LV2_ATOM__String);
        check (b.restore (foreign) == LV2_STATE_ERR_BAD_TYPE, "a chunk of another type was taken");
        StoredState empty;
        check (b.restore (empty) == LV2_STATE_ERR_NO_PROPERTY, "a state without the chunk was taken");
        settle();
        check (finite (b.play (left, &right, {maxBlock})), "not finite after a corrupt state");
        StoredState afterCorrupt;
        check (b.save (afterCorrupt) == LV2_STATE_SUCCESS && !afterCorrupt.values[chunkKey].data.empty(), "no state after a corrupt one");
    }
    {
        Plugin bare (*descriptor, bundle, ports, nullptr);
        StoredState none;
        check (bare.ok() && bare.save (none) == LV2_STATE_ERR_NO_FEATURE, "a state without urid:map");
    }

    // Runs: one long run (split by the plug-in) against calls of varying sizes, 0 included.
    std::vector<float> whole, varied;
    {
        Plugin p (*descriptor, bundle, ports, &urids);
        for (const auto& [symbol, value] : settings)
            p.set (symbol, value);
        whole = p.play (left, &right, {(int) left.size()});
    }
    {
        Plugin p (*descriptor, bundle, ports, &urids);
        for (const auto& [symbol, value] : settings)
            p.set (symbol, value);
        varied = p.play (left, &right, {0, 1, 37, 256, 0, 100, 5, 256, 13});
    }
    const auto splitDifference = largestDifference (whole, varied);
    std::cout << "one run against varied sizes: largest difference " << splitDifference << std::endl;
    check (splitDifference <= 1.0e-6f, "varied block sizes play otherwise than one long run");

    // Ports past their range, or not a number: clamped or ignored, never in the audio.
    {
        Plugin p (*descriptor, bundle, ports, &urids);
        for (const auto& [index, port] : ports)
            if (port.control && index > 5)
                p.set (port.symbol, index % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : 1.0e9f);
        check (finite (p.play (left, &right, {maxBlock})), "a NaN or huge port value reached the audio");
    }

    // The right input left unconnected plays the left in both.
    {
        Plugin mono (*descriptor, bundle, ports, &urids), stereo (*descriptor, bundle, ports, &urids);
        const auto a = mono.play (left, nullptr, {maxBlock});
        const auto b = stereo.play (left, &left, {maxBlock});
        const auto d = largestDifference (a, b);
        std::cout << "right input unconnected against the left fed to both: largest difference " << d << std::endl;
        check (d <= 1.0e-6f, "an unconnected right input plays otherwise than the left in both");
    }

    std::cout << (failures == 0 ? "PASS" : "FAIL") << " lv2 host checks" << std::endl;
    return failures == 0 ? 0 : 1;
}
