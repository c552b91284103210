// lv2uihost <module.so> <check> [options]: a small LV2 host for a Kelo bundle's X11
// UI. Loads the module, makes the plug-in and its UI with instance-access in an X
// window of its own, runs the plug-in on a second thread as audio does, and records
// what the UI writes to the ports.
//
//   click --at X,Y --expect SYMBOL=VALUE   a real (XTest) click in the UI gives the port that value
//   port-event --set SYMBOL=VALUE --state-has TEXT
//                                           a host value reaches the parameter (the saved state
//                                           shows it) and is not written back
//   host-moves --set SYMBOL=VALUE          the host moves the port every block between its value and
//                                           VALUE while audio runs, telling the UI after the runs
//                                           (an idle call may come first): the UI writes none of it back
//   cycles --rounds N                      opens and closes the UI N times while the plug-in runs,
//                                           keeping no more than 1 MiB and never forking; prints the run() times
//                                           while the UI opens and closes and, for as long, without it
//   unload                                  deletes the plug-in with its UI open, then closes the UI
//   uncover --rounds N                      another client's window over the editor, then gone, N
//                                           times: the editor shows again what it showed before
//   open --size WxH                         the UI opens at that size while the plug-in runs, and closes;
//                                           the turtle's defaults left every parameter at its default
//   drag --at X,Y --by DX,DY --port SYMBOL [--also SYMBOL]...
//                                           a real drag writes the port inside one touch of it (and
//                                           the others the plug-in moves with it)
//   type --at X,Y --text TEXT --port SYMBOL --expect SYMBOL=VALUE
//                                           text typed into the value field (a double-click, the
//                                           text, Return) writes the port that value, inside one touch
//   preset --preset NAME --value ID=VALUE... --at X,Y --choose X,Y
//                                           a user preset of the present state with those
//                                           parameters changed, chosen in the editor's browser
//                                           (opened at --at, the entry at --choose), writes them
//   --initial SYMBOL=VALUE                  the host's port value before the plug-in activates
//   --no-idle                               the host offers no idle calls
// After a drag, typed text or preset the host's ports must hold every parameter: a second
// instance made from the ports' values alone has the same parameters.
//
// Conditions are waited for up to a generous limit; the time taken decides nothing.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/port-props/port-props.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr std::uint32_t blockLength = 256;
constexpr double sampleRate = 48000.0;

struct Port
{
    std::uint32_t index = 0;
    std::string symbol;
    float defaultValue = 0.0f;
    bool audio = false, control = false, optional = false, onGui = true;
};

/** The ports as lilv reads the bundle beside the module, as hosts read it. */
std::vector<Port> readPorts (const std::string& modulePath, const char* uri, std::string& productName)
{
    std::vector<Port> ports;
    auto* world = lilv_world_new();
    auto* bundleUri = lilv_new_file_uri (world, nullptr, (modulePath.substr (0, modulePath.rfind ('/') + 1)).c_str());
    lilv_world_load_bundle (world, bundleUri);
    auto* pluginUri = lilv_new_uri (world, uri);
    if (const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri))
    {
        auto* name = lilv_plugin_get_name (plugin);
        productName = lilv_node_as_string (name);
        lilv_node_free (name);
        const auto count = lilv_plugin_get_num_ports (plugin);
        std::vector<float> defaults (count);
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
        auto* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
        auto* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
        auto* optional = lilv_new_uri (world, LV2_CORE__connectionOptional);
        auto* notOnGui = lilv_new_uri (world, LV2_PORT_PROPS__notOnGUI);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const auto* p = lilv_plugin_get_port_by_index (plugin, i);
            Port port;
            port.index = i;
            port.symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, p));
            port.defaultValue = std::isnan (defaults[i]) ? 0.0f : defaults[i];
            port.audio = lilv_port_is_a (plugin, p, audioClass);
            port.control = lilv_port_is_a (plugin, p, controlClass);
            port.optional = lilv_port_has_property (plugin, p, optional);
            port.onGui = port.control && !lilv_port_has_property (plugin, p, notOnGui);
            ports.push_back (port);
        }
        for (auto* node : {audioClass, controlClass, optional, notOnGui})
            lilv_node_free (node);
    }
    lilv_node_free (pluginUri);
    lilv_node_free (bundleUri);
    lilv_world_free (world);
    return ports;
}

struct UridMap
{
    std::map<std::string, LV2_URID> ids;
    std::mutex lock;

    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& self = *static_cast<UridMap*> (handle);
        const std::lock_guard<std::mutex> guard (self.lock);
        auto [it, added] = self.ids.emplace (uri, (LV2_URID) self.ids.size() + 1);
        return it->second;
    }
};

/** Forks of this process while the plug-in runs: each one turns the audio thread's
    memory copy-on-write, and its faults stall the thread for milliseconds. */
std::atomic<bool> audioRunning{false};
std::atomic<int> forksWhileRunning{0};

void noteFork()
{
    if (audioRunning)
        ++forksWhileRunning;
}

struct Host
{
    std::vector<Port> ports;
    std::string productName;
    std::vector<float> values; // the port buffers the plug-in reads
    std::vector<float> audio[4];
    LV2_Atom_Sequence emptySequence{};
    UridMap uridMap;
    LV2_URID_Map map{&uridMap, UridMap::map};

    const LV2_Descriptor* plugin = nullptr;
    const LV2UI_Descriptor* uiDescriptor = nullptr;
    LV2_Handle instance = nullptr;

    Display* display = nullptr;
    Window parent = 0;

    std::mutex writesLock;
    std::vector<std::pair<std::uint32_t, float>> writes;
    std::vector<std::pair<std::uint32_t, bool>> touches;
    /** Writes and touches in the order they came: 'w' a write, 'g' a grab, 'r' a release. */
    struct Event
    {
        char kind;
        std::uint32_t port;
        float value;
    };
    std::vector<Event> events;
    int uiWidth = 0, uiHeight = 0;

    // The host moving one port every block (host-moves): the value is set before each
    // run, and the newest one waits for the UI's port_event (NaN once sent).
    int movedPort = -1;
    float moveFrom = 0.0f, moveTo = 0.0f;
    std::atomic<long> blocksMoved{0};
    std::atomic<float> movedValue{std::numeric_limits<float>::quiet_NaN()};

    std::atomic<bool> running{false};
    std::thread audioThread;
    bool realtime = false;

    /** Each run()'s wall and CPU time, by what the UI was doing then, kept without
        allocating on the audio thread. */
    struct RunTimes
    {
        std::vector<float> wallMs, cpuMs;
        std::atomic<size_t> count{0};
    };
    enum Phase
    {
        withoutUi,
        withUi,
        numPhases
    };
    RunTimes runTimes[numPhases];
    std::atomic<int> phase{withoutUi};

    int portOf (const std::string& symbol) const
    {
        for (const auto& port : ports)
            if (port.symbol == symbol)
                return (int) port.index;
        return -1;
    }

    static double nowMs (clockid_t clock)
    {
        timespec t;
        clock_gettime (clock, &t);
        return (double) t.tv_sec * 1.0e3 + (double) t.tv_nsec * 1.0e-6;
    }

    /** run() once a period, as an audio device calls it, at real-time priority
        where the system allows it. */
    void startAudio()
    {
        for (auto& times : runTimes)
        {
            times.wallMs.assign (1 << 18, 0.0f);
            times.cpuMs.assign (1 << 18, 0.0f);
            times.count = 0;
        }
        running = true;
        audioRunning = true;
        audioThread = std::thread (
            [this]
            {
                const sched_param priority{70};
                realtime = pthread_setschedparam (pthread_self(), SCHED_FIFO, &priority) == 0;
                const auto periodNs = (long long) (1.0e9 * blockLength / sampleRate);
                timespec next;
                clock_gettime (CLOCK_MONOTONIC, &next);
                while (running)
                {
                    auto& times = runTimes[phase.load()];
                    const auto wallStart = nowMs (CLOCK_MONOTONIC);
                    const auto cpuStart = nowMs (CLOCK_THREAD_CPUTIME_ID);
                    if (movedPort >= 0)
                    {
                        // Up and back over 100 blocks each way.
                        const auto step = (float) (blocksMoved.load() % 200) / 100.0f;
                        values[(size_t) movedPort] = moveFrom + (moveTo - moveFrom) * (step <= 1.0f ? step : 2.0f - step);
                    }
                    plugin->run (instance, blockLength);
                    if (movedPort >= 0)
                    {
                        movedValue.store (values[(size_t) movedPort]);
                        ++blocksMoved;
                    }
                    const auto n = times.count.load();
                    if (n < times.wallMs.size())
                    {
                        times.wallMs[n] = (float) (nowMs (CLOCK_MONOTONIC) - wallStart);
                        times.cpuMs[n] = (float) (nowMs (CLOCK_THREAD_CPUTIME_ID) - cpuStart);
                        times.count = n + 1;
                    }
                    const auto nextNs = (long long) next.tv_nsec + periodNs;
                    next.tv_sec += (time_t) (nextNs / 1000000000);
                    next.tv_nsec = (long) (nextNs % 1000000000);
                    // A late run starts the next period from now rather than catching up.
                    timespec now;
                    clock_gettime (CLOCK_MONOTONIC, &now);
                    if (now.tv_sec > next.tv_sec || (now.tv_sec == next.tv_sec && now.tv_nsec > next.tv_nsec))
                        next = now;
                    clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
                }
            });
    }

    void stopAudio()
    {
        running = false;
        if (audioThread.joinable())
            audioThread.join();
        audioRunning = false;
    }

    /** The run() times of one phase: how many, their spread, and how many took
        longer than half a period. Figures to read; they decide nothing. */
    void printRunTimes (Phase which, const char* label) const
    {
        const auto& times = runTimes[which];
        const auto n = times.count.load();
        if (n == 0)
            return;
        std::vector<float> wall (times.wallMs.begin(), times.wallMs.begin() + (long) n);
        std::vector<float> cpu (times.cpuMs.begin(), times.cpuMs.begin() + (long) n);
        const auto periodMs = 1000.0 * blockLength / sampleRate;
        size_t overHalf = 0, overHalfCpu = 0;
        for (size_t i = 0; i < n; ++i)
        {
            overHalf += wall[i] > periodMs / 2 ? 1 : 0;
            overHalfCpu += cpu[i] > periodMs / 2 ? 1 : 0;
        }
        std::sort (wall.begin(), wall.end());
        std::sort (cpu.begin(), cpu.end());
        const auto at = [n] (const std::vector<float>& v, double q)
        { return v[std::min (n - 1, (size_t) (q * (double) n))]; };
        std::printf ("%-11s %6zu runs; wall ms: median %.3f p99 %.3f p99.9 %.3f max %.3f; cpu ms max %.3f; "
                     "over half the period (%.2f ms): %zu by wall, %zu by cpu\n",
                     label, n, at (wall, 0.5), at (wall, 0.99), at (wall, 0.999), wall.back(), cpu.back(), periodMs / 2, overHalf,
                     overHalfCpu);
    }
};

struct Ui
{
    LV2UI_Handle handle = nullptr;
    Window widget = 0;
    const LV2UI_Idle_Interface* idle = nullptr;
};

void writeFunction (LV2UI_Controller controller, std::uint32_t port, std::uint32_t size, std::uint32_t protocol, const void* buffer)
{
    auto& host = *static_cast<Host*> (controller);
    if (protocol != 0 || size != sizeof (float) || port >= host.values.size())
    {
        std::cerr << "unexpected write: port " << port << " protocol " << protocol << " size " << size << "\n";
        return;
    }
    float value;
    std::memcpy (&value, buffer, sizeof (value));
    const std::lock_guard<std::mutex> guard (host.writesLock);
    host.writes.emplace_back (port, value);
    host.events.push_back ({'w', port, value});
    host.values[port] = value;
}

int uiResize (LV2UI_Feature_Handle handle, int width, int height)
{
    auto& host = *static_cast<Host*> (handle);
    const std::lock_guard<std::mutex> guard (host.writesLock);
    host.uiWidth = width;
    host.uiHeight = height;
    return 0;
}

void uiTouch (LV2UI_Feature_Handle handle, std::uint32_t port, bool grabbed)
{
    auto& host = *static_cast<Host*> (handle);
    const std::lock_guard<std::mutex> guard (host.writesLock);
    host.touches.emplace_back (port, grabbed);
    host.events.push_back ({grabbed ? 'g' : 'r', port, 0.0f});
}

struct Options
{
    std::string check;
    bool idle = true;
    int clickX = -1, clickY = -1;
    std::string expectSymbol, setSymbol, stateHas;
    float expectValue = 0.0f, setValue = 0.0f;
    int rounds = 50;
    int byX = 0, byY = 0, chooseX = -1, chooseY = -1, width = 0, height = 0;
    std::string portSymbol, text, presetName;
    std::vector<std::string> alsoSymbols, presetValues, initialValues;
};

class Session
{
public:
    Session (Host& h, const Options& o)
        : host (h)
        , options (o)
    {
    }

    Ui open()
    {
        // The resize and touch structs outlive instantiate: the UI keeps them.
        const LV2_Feature instanceAccess{LV2_INSTANCE_ACCESS_URI, host.instance};
        const LV2_Feature parentFeature{LV2_UI__parent, (void*) host.parent};
        const LV2_Feature resizeFeature{LV2_UI__resize, &resizeStore};
        const LV2_Feature touchFeature{LV2_UI__touch, &touchStore};
        const LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
        const LV2_Feature mapFeature{LV2_URID__map, &host.map};
        std::vector<const LV2_Feature*> features{&instanceAccess, &parentFeature, &resizeFeature, &touchFeature, &mapFeature};
        if (options.idle)
            features.push_back (&idleFeature);
        features.push_back (nullptr);

        Ui ui;
        LV2UI_Widget widget = nullptr;
        ui.handle = host.uiDescriptor->instantiate (host.uiDescriptor, host.plugin->URI, "", writeFunction, &host, &widget, features.data());
        if (ui.handle == nullptr)
            return ui;
        ui.widget = (Window) (uintptr_t) widget;
        if (host.uiDescriptor->extension_data != nullptr)
            ui.idle = static_cast<const LV2UI_Idle_Interface*> (host.uiDescriptor->extension_data (LV2_UI__idleInterface));
        // Every port's value, as a host sends them when a UI opens.
        for (const auto& port : host.ports)
            if (port.onGui)
                host.uiDescriptor->port_event (ui.handle, port.index, sizeof (float), 0, &host.values[port.index]);
        return ui;
    }

    void close (Ui& ui)
    {
        if (ui.handle != nullptr)
            host.uiDescriptor->cleanup (ui.handle);
        ui = {};
    }

    /** Gives the UI idle calls (where offered) and drains the host's own X events,
        until done() or the limit. */
    bool pump (const Ui& ui, const std::function<bool()>& done, double limitSeconds = 20.0)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (limitSeconds);
        for (;;)
        {
            if (options.idle && ui.idle != nullptr && ui.handle != nullptr)
                ui.idle->idle (ui.handle);
            while (XPending (host.display) > 0)
            {
                XEvent event;
                XNextEvent (host.display, &event);
            }
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    void pumpFor (const Ui& ui, double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
        pump (
            ui, [&]
            { return std::chrono::steady_clock::now() > end; },
            seconds + 1.0);
    }

    bool viewable (const Ui& ui)
    {
        XWindowAttributes attributes;
        return ui.widget != 0 && XGetWindowAttributes (host.display, ui.widget, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    std::vector<std::pair<std::uint32_t, float>> writes()
    {
        const std::lock_guard<std::mutex> guard (host.writesLock);
        return host.writes;
    }

    void clearWrites()
    {
        const std::lock_guard<std::mutex> guard (host.writesLock);
        host.writes.clear();
        host.touches.clear();
        host.events.clear();
    }

    Host& host;
    const Options& options;
    LV2UI_Resize resizeStore{&host, uiResize};
    LV2UI_Touch touchStore{&host, uiTouch};
};

/** What the screen shows where the window is: its pixels as the user sees them, covered
    parts included. */
std::vector<unsigned long> screenPixels (Display* display, Window window)
{
    XWindowAttributes attributes;
    if (XGetWindowAttributes (display, window, &attributes) == 0)
        return {};
    int x = 0, y = 0;
    Window child;
    const auto root = DefaultRootWindow (display);
    XTranslateCoordinates (display, window, root, 0, 0, &x, &y, &child);
    auto* image = XGetImage (display, root, x, y, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};
    std::vector<unsigned long> pixels;
    pixels.reserve ((size_t) attributes.width * (size_t) attributes.height);
    for (int row = 0; row < attributes.height; ++row)
        for (int column = 0; column < attributes.width; ++column)
            pixels.push_back (XGetPixel (image, column, row));
    XDestroyImage (image);
    return pixels;
}

size_t differingPixels (const std::vector<unsigned long>& a, const std::vector<unsigned long>& b)
{
    if (a.size() != b.size())
        return std::max (a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i] ? 1 : 0;
    return n;
}

/** The XML of the chunk an instance saves (its other properties left out). */
std::string stateText (Host& host, LV2_Handle instance)
{
    const auto* state = static_cast<const LV2_State_Interface*> (host.plugin->extension_data (LV2_STATE__interface));
    if (state == nullptr)
        return {};
    struct Saved
    {
        LV2_URID chunkKey;
        std::string text;
    } saved{host.map.map (host.map.handle, "urn:vesk-audio:kelo#chunk"), {}};
    auto store = [] (LV2_State_Handle handle, std::uint32_t key, const void* value, size_t size, std::uint32_t, std::uint32_t) -> LV2_State_Status
    {
        // The chunk: an 8-byte header, then the XML text.
        auto& into = *static_cast<Saved*> (handle);
        if (key == into.chunkKey && size > 8)
            into.text.assign (static_cast<const char*> (value) + 8, ::strnlen (static_cast<const char*> (value) + 8, size - 8));
        return LV2_STATE_SUCCESS;
    };
    state->save (instance, store, &saved, 0, nullptr);
    return saved.text;
}

std::string stateText (Host& host)
{
    return stateText (host, host.instance);
}

/** The parameter entries of a state, by id. */
std::map<std::string, std::string> parametersOf (const std::string& state)
{
    std::map<std::string, std::string> values;
    const std::regex entry (R"re(<PARAM id="([^"]+)" value="([^"]*)"/>)re");
    for (auto it = std::sregex_iterator (state.begin(), state.end(), entry); it != std::sregex_iterator(); ++it)
        values[(*it)[1]] = (*it)[2];
    return values;
}

/** Whether the host's ports hold all the plug-in's parameters: a second instance made
    from nothing but the ports' values has the same parameters. Prints those that differ. */
bool hostAgrees (Host& host)
{
    std::vector<float> values;
    {
        const std::lock_guard<std::mutex> guard (host.writesLock);
        values = host.values;
    }
    const LV2_Feature mapFeature{LV2_URID__map, &host.map};
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    auto* other = host.plugin->instantiate (host.plugin, sampleRate, "", features);
    if (other == nullptr)
        return false;
    std::vector<float> audio (blockLength, 0.0f);
    for (const auto& port : host.ports)
        host.plugin->connect_port (other, port.index, port.audio ? (void*) audio.data() : port.control ? (void*) &values[port.index]
                                                                                                       : (port.optional ? nullptr : (void*) &host.emptySequence));
    host.plugin->activate (other);
    host.plugin->run (other, blockLength);
    const auto fromPorts = parametersOf (stateText (host, other));
    host.plugin->deactivate (other);
    host.plugin->cleanup (other);

    // Numbers agree to float precision: a port holds the value in its own units.
    const auto equal = [] (const std::string& a, const std::string& b)
    {
        char *endA = nullptr, *endB = nullptr;
        const auto x = std::strtod (a.c_str(), &endA), y = std::strtod (b.c_str(), &endB);
        if (a.empty() || b.empty() || *endA != 0 || *endB != 0)
            return a == b;
        return std::abs (x - y) <= 1.0e-6 * std::max (1.0, std::max (std::abs (x), std::abs (y)));
    };
    const auto own = parametersOf (stateText (host));
    bool same = !own.empty();
    for (const auto& [id, value] : own)
        if (fromPorts.count (id) == 0 || !equal (fromPorts.at (id), value))
        {
            std::cout << "the host's ports give " << id << " = " << (fromPorts.count (id) != 0 ? fromPorts.at (id) : "nothing")
                      << ", the plug-in has " << value << "\n";
            same = false;
        }
    return same;
}

long residentKiB()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stol (line.substr (6));
    return -1;
}

int fail (const std::string& why)
{
    std::cerr << "FAIL: " << why << "\n";
    return 1;
}

void click (Display* display, int x, int y)
{
    XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
    XFlush (display);
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XFlush (display);
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XFlush (display);
}

/** Presses at x,y, moves by dx,dy in steps and releases; wait (the host's idling)
    runs between the steps, as a host keeps running its UI during a drag. */
void drag (Display* display, int x, int y, int dx, int dy, const std::function<void()>& wait)
{
    XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
    XFlush (display);
    wait();
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XFlush (display);
    constexpr int steps = 12;
    for (int i = 1; i <= steps; ++i)
    {
        wait();
        XTestFakeMotionEvent (display, -1, x + dx * i / steps, y + dy * i / steps, CurrentTime);
        XFlush (display);
    }
    wait();
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XFlush (display);
}

void key (Display* display, KeySym symbol, bool shifted = false)
{
    const auto code = XKeysymToKeycode (display, symbol);
    const auto shift = XKeysymToKeycode (display, XK_Shift_L);
    if (shifted)
        XTestFakeKeyEvent (display, shift, True, CurrentTime);
    XTestFakeKeyEvent (display, code, True, CurrentTime);
    XTestFakeKeyEvent (display, code, False, CurrentTime);
    if (shifted)
        XTestFakeKeyEvent (display, shift, False, CurrentTime);
    XFlush (display);
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
}

/** Types letters, digits, spaces, points and minus signs, then Return. */
void type (Display* display, const std::string& text)
{
    for (const char c : text)
    {
        const char name[2] = {(char) std::tolower ((unsigned char) c), 0};
        const KeySym symbol = c == '.' ? XK_period : c == '-' ? XK_minus
                                                 : c == ' '   ? XK_space
                                                              : XStringToKeysym (name);
        key (display, symbol, std::isupper ((unsigned char) c) != 0);
    }
    key (display, XK_Return);
}

bool parsePoint (const char* text, int& x, int& y)
{
    return std::sscanf (text, "%d,%d", &x, &y) == 2;
}

bool parseAssignment (const std::string& text, std::string& symbol, float& value)
{
    const auto eq = text.find ('=');
    if (eq == std::string::npos)
        return false;
    symbol = text.substr (0, eq);
    value = std::stof (text.substr (eq + 1));
    return true;
}

/** Writes the plug-in's present state as a user preset of its own name, with the
    parameters given ("id=value", as the state shows them) changed. */
bool writeUserPreset (Host& host, const std::string& productName, const Options& options)
{
    auto text = stateText (host);
    for (const auto& assignment : options.presetValues)
    {
        const auto eq = assignment.find ('=');
        const std::regex entry ("<PARAM id=\"" + assignment.substr (0, eq) + "\" value=\"[^\"]*\"/>");
        if (eq == std::string::npos || !std::regex_search (text, entry))
            return false;
        text = std::regex_replace (text, entry, "<PARAM id=\"" + assignment.substr (0, eq) + "\" value=\"" + assignment.substr (eq + 1) + "\"/>");
    }
    const char* configHome = std::getenv ("XDG_CONFIG_HOME");
    const std::string folder = std::string (configHome != nullptr ? configHome : (std::string (std::getenv ("HOME")) + "/.config").c_str()) + "/Vesk Audio/" + productName + "/User Presets";
    if (std::system (("mkdir -p '" + folder + "'").c_str()) != 0)
        return false;
    std::ofstream file (folder + "/" + options.presetName + ".Kelopr");
    file << text;
    return file.good();
}

/** A drag, typed text or a preset chosen in the editor's browser, through real X events
    while the plug-in runs; then the host's ports must hold every parameter the plug-in has. */
int driveCheck (Host& host, const Options& options, Session& session)
{
    if (options.clickX < 0)
        return fail (options.check + " needs --at X,Y");
    const int port = host.portOf (options.portSymbol);
    if (options.check != "preset" && port < 0)
        return fail (options.check + " needs --port SYMBOL of a port");
    if (options.check == "preset" && (options.presetName.empty() || options.chooseX < 0))
        return fail ("preset needs --preset NAME and --choose X,Y");
    if (options.check == "preset" && !writeUserPreset (host, host.productName, options))
        return fail ("could not write the preset (are its parameters in the state?)");

    host.startAudio();
    auto ui = session.open();
    if (ui.handle == nullptr)
        return fail ("the UI did not open");
    if (!session.pump (ui, [&]
                       { return session.viewable (ui); }))
        return fail ("the UI's window was never shown");
    session.pumpFor (ui, 1.0);
    XResizeWindow (host.display, host.parent, (unsigned) host.uiWidth, (unsigned) host.uiHeight);
    session.pumpFor (ui, 0.5);
    const auto before = host.values;
    session.clearWrites();

    if (options.check == "drag")
        drag (host.display, options.clickX, options.clickY, options.byX, options.byY, [&]
              { session.pumpFor (ui, 0.04); });
    else if (options.check == "type")
    {
        // A double-click opens the field for typing.
        click (host.display, options.clickX, options.clickY);
        std::this_thread::sleep_for (std::chrono::milliseconds (60));
        click (host.display, options.clickX, options.clickY);
        session.pumpFor (ui, 0.3);
        type (host.display, options.text);
    }
    else
    {
        click (host.display, options.clickX, options.clickY);
        session.pumpFor (ui, 0.5);
        click (host.display, options.chooseX, options.chooseY);
    }

    // Until the writes stop: a preset's values come after its fade.
    size_t seen = 0;
    auto lastChange = std::chrono::steady_clock::now();
    session.pump (
        ui, [&]
        {
            const auto n = session.writes().size();
            if (n != seen)
            {
                seen = n;
                lastChange = std::chrono::steady_clock::now();
            }
            return n > 0 && std::chrono::steady_clock::now() - lastChange > std::chrono::milliseconds (600); });

    std::vector<Host::Event> events;
    {
        const std::lock_guard<std::mutex> guard (host.writesLock);
        events = host.events;
    }
    std::map<std::uint32_t, float> last;
    for (const auto& event : events)
    {
        if (event.kind == 'w')
            last[event.port] = event.value;
        std::cout << (event.kind == 'w' ? "written: " : event.kind == 'g' ? "grabbed: "
                                                                          : "released: ")
                  << host.ports[event.port].symbol;
        if (event.kind == 'w')
            std::cout << " = " << event.value;
        std::cout << "\n";
    }
    const bool agrees = hostAgrees (host);
    session.close (ui);
    host.stopAudio();

    int failures = 0;
    auto check = [&] (bool ok, const std::string& why)
    {
        if (!ok)
        {
            std::cerr << "FAIL: " << why << "\n";
            ++failures;
        }
    };
    if (options.check == "drag" || options.check == "type")
    {
        // One gesture around every write of the port, so a host recording touch automation keeps it.
        int grabs = 0, releases = 0, writesOutside = 0;
        bool grabbed = false;
        for (const auto& event : events)
        {
            if (event.port != (std::uint32_t) port)
                continue;
            grabs += event.kind == 'g' ? 1 : 0;
            releases += event.kind == 'r' ? 1 : 0;
            if (event.kind != 'w')
                grabbed = event.kind == 'g';
            else if (!grabbed)
                ++writesOutside;
        }
        const auto what = options.check == "drag" ? std::string ("the drag") : std::string ("the typed text");
        if (options.check == "drag")
            check (last.count ((std::uint32_t) port) != 0 && last[(std::uint32_t) port] != before[(size_t) port],
                   "the drag did not move " + options.portSymbol);
        else
            check (last.count ((std::uint32_t) port) != 0 && last[(std::uint32_t) port] == options.expectValue,
                   "the typed text did not write " + options.portSymbol + " = " + std::to_string (options.expectValue));
        // The double-click before typed text touches the port twice more, moving nothing.
        check (grabs == releases && (options.check == "type" || grabs == 1), what + " was not one touch of " + options.portSymbol + " (" + std::to_string (grabs) + " grabs, " + std::to_string (releases) + " releases)");
        check (writesOutside == 0, std::to_string (writesOutside) + " writes of " + options.portSymbol + " outside its touch");
    }
    for (const auto& symbol : options.alsoSymbols)
    {
        const int other = host.portOf (symbol);
        check (other >= 0 && last.count ((std::uint32_t) other) != 0 && last[(std::uint32_t) other] != before[(size_t) other],
               "the host's " + symbol + " port was not moved");
    }
    if (options.check == "preset")
        for (const auto& assignment : options.presetValues)
        {
            const auto symbol = assignment.substr (0, assignment.find ('='));
            const int other = host.portOf (symbol);
            check (other >= 0 && last.count ((std::uint32_t) other) != 0, "the preset's " + symbol + " was not written");
        }
    check (agrees, "the host's ports and the plug-in's parameters differ");
    return failures == 0 ? 0 : 1;
}

int runCheck (Host& host, const Options& options)
{
    Session session (host, options);

    if (options.check == "click")
    {
        const int port = host.portOf (options.expectSymbol);
        if (port < 0 || options.clickX < 0)
            return fail ("click needs --at X,Y and --expect SYMBOL=VALUE of a port");
        host.startAudio();
        auto ui = session.open();
        if (ui.handle == nullptr)
            return fail ("the UI did not open");
        if (!session.pump (ui, [&]
                           { return session.viewable (ui); }))
            return fail ("the UI's window was never shown");
        session.pumpFor (ui, 1.0);
        std::cout << "UI size reported: " << host.uiWidth << "x" << host.uiHeight << "\n";
        if (host.uiWidth <= 0 || host.uiHeight <= 0)
            return fail ("the UI reported no size through ui:resize");
        XResizeWindow (host.display, host.parent, (unsigned) host.uiWidth, (unsigned) host.uiHeight);
        session.pumpFor (ui, 0.5);
        session.clearWrites();
        click (host.display, options.clickX, options.clickY);
        const auto written = [&]
        {
            for (const auto& [p, v] : session.writes())
                if ((int) p == port && v == options.expectValue)
                    return true;
            return false;
        };
        const bool ok = session.pump (ui, written);
        for (const auto& [p, v] : session.writes())
            std::cout << "written: port " << p << " = " << v << "\n";
        // The plug-in takes the written value from its port like any host value.
        session.pumpFor (ui, 0.3);
        session.close (ui);
        host.stopAudio();
        if (!ok)
            return fail ("the click did not write " + options.expectSymbol + " = " + std::to_string (options.expectValue));
        return 0;
    }

    if (options.check == "drag" || options.check == "type" || options.check == "preset")
        return driveCheck (host, options, session);

    if (options.check == "open")
    {
        host.startAudio();
        auto ui = session.open();
        if (ui.handle == nullptr)
            return fail ("the UI did not open");
        const bool shown = session.pump (ui, [&]
                                         { return session.viewable (ui); });
        session.pumpFor (ui, 0.3);
        session.close (ui);
        session.pumpFor (ui, 0.1);
        host.stopAudio();
        std::cout << "UI size reported: " << host.uiWidth << "x" << host.uiHeight << "\n";
        if (!shown)
            return fail ("the UI's window was never shown");
        if (host.uiWidth != options.width || host.uiHeight != options.height)
            return fail ("the UI reported " + std::to_string (host.uiWidth) + "x" + std::to_string (host.uiHeight) + ", not " + std::to_string (options.width) + "x" + std::to_string (options.height));
        if (forksWhileRunning > 0)
            return fail ("the process forked while audio ran");

        // The turtle's defaults at the ports leave each parameter exactly at its default,
        // as an instance whose controls no host connected has them.
        const LV2_Feature mapFeature{LV2_URID__map, &host.map};
        const LV2_Feature* features[] = {&mapFeature, nullptr};
        auto* other = host.plugin->instantiate (host.plugin, sampleRate, "", features);
        if (other == nullptr)
            return fail ("a second instance did not instantiate");
        host.plugin->activate (other);
        const auto defaults = parametersOf (stateText (host, other));
        host.plugin->deactivate (other);
        host.plugin->cleanup (other);
        for (const auto& [id, value] : parametersOf (stateText (host)))
            if (defaults.count (id) == 0 || defaults.at (id) != value)
                return fail ("the ports' defaults set " + id + " to " + value + ", not its default " + (defaults.count (id) != 0 ? defaults.at (id) : std::string ("(none)")));
        return 0;
    }

    if (options.check == "uncover")
    {
        // Nothing plays and the pointer stays away, so the editor rests on one picture.
        XWarpPointer (host.display, None, DefaultRootWindow (host.display), 0, 0, 0, 0, DisplayWidth (host.display, 0) - 1,
                      DisplayHeight (host.display, 0) - 1);
        auto ui = session.open();
        if (ui.handle == nullptr)
            return fail ("the UI did not open");
        if (!session.pump (ui, [&]
                           { return session.viewable (ui); }))
            return fail ("the UI's window was never shown");
        // The editor painted (the host's black window no longer shows alone) and at rest:
        // the picture held for a second.
        std::vector<unsigned long> before;
        auto heldSince = std::chrono::steady_clock::now();
        const bool settled = session.pump (
            ui, [&]
            {
                auto now = screenPixels (host.display, ui.widget);
                if (now.empty() || now != before)
                {
                    before = std::move (now);
                    heldSince = std::chrono::steady_clock::now();
                }
                const bool painted = std::any_of (before.begin(), before.end(), [&] (unsigned long pixel)
                                                  { return pixel != before.front(); });
                return painted && std::chrono::steady_clock::now() - heldSince > std::chrono::seconds (1); });
        if (!settled)
            return fail ("the editor's picture never held still");

        // Another client's window, as a host's menu, over most of the editor, and then gone,
        // --rounds times.
        XWindowAttributes attributes;
        XGetWindowAttributes (host.display, ui.widget, &attributes);
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates (host.display, ui.widget, DefaultRootWindow (host.display), 0, 0, &x, &y, &child);
        XSetWindowAttributes coverAttributes{};
        coverAttributes.override_redirect = True;
        coverAttributes.background_pixel = WhitePixel (host.display, 0);
        auto* other = XOpenDisplay (nullptr);
        if (other == nullptr)
            return fail ("no second X connection");
        const auto cover = XCreateWindow (other, DefaultRootWindow (other), x + 10, y + 10, (unsigned) attributes.width * 2 / 3,
                                          (unsigned) attributes.height * 2 / 3, 0, CopyFromParent, InputOutput, CopyFromParent,
                                          CWOverrideRedirect | CWBackPixel, &coverAttributes);
        size_t differing = 0;
        std::vector<unsigned long> after;
        bool covered = true, repainted = true;
        for (int round = 0; round < options.rounds && covered && repainted; ++round)
        {
            XMapWindow (other, cover);
            XSync (other, False);
            covered = session.pump (ui, [&]
                                    { return differingPixels (screenPixels (host.display, ui.widget), before) > 0; });
            XUnmapWindow (other, cover);
            XSync (other, False);
            // The uncovered part is the editor's again once it has repainted it.
            repainted = covered && session.pump (ui, [&]
                                                 {
                                                     after = screenPixels (host.display, ui.widget);
                                                     return (differing = differingPixels (after, before)) == 0; });
            if (!repainted)
                std::cout << "round " << round + 1 << " of " << options.rounds << "\n";
        }
        XDestroyWindow (other, cover);
        XCloseDisplay (other);
        session.close (ui);
        if (!covered)
            return fail ("the covering window never showed over the editor");
        std::cout << "after the covering window went: " << differing << " pixels differ from before\n";
        if (!repainted)
            return fail ("the editor did not repaint what the covering window uncovered");
        return 0;
    }

    if (options.check == "port-event")
    {
        const int port = host.portOf (options.setSymbol);
        if (port < 0)
            return fail ("port-event needs --set SYMBOL=VALUE of a port");
        auto ui = session.open();
        if (ui.handle == nullptr)
            return fail ("the UI did not open");
        session.pump (ui, [&]
                      { return session.viewable (ui); });
        session.pumpFor (ui, 0.5);
        session.clearWrites();
        if (stateText (host).find (options.stateHas) != std::string::npos)
            return fail ("the state shows '" + options.stateHas + "' before the host set it");
        // The host's value arrives as port_event; the port itself is left alone, so only
        // the UI can have moved the parameter.
        host.uiDescriptor->port_event (ui.handle, (std::uint32_t) port, sizeof (float), 0, &options.setValue);
        const bool shown = session.pump (ui, [&]
                                         { return stateText (host).find (options.stateHas) != std::string::npos; });
        session.pumpFor (ui, 0.3);
        const auto echoed = session.writes();
        session.close (ui);
        if (!shown)
            return fail ("the parameter did not take the host's value; state: " + stateText (host).substr (0, 400));
        for (const auto& [p, v] : echoed)
            if ((int) p == port)
                return fail ("the host's value was written back: " + std::to_string (v));
        return 0;
    }

    if (options.check == "host-moves")
    {
        const int port = host.portOf (options.setSymbol);
        if (port < 0)
            return fail ("host-moves needs --set SYMBOL=VALUE of a port");
        auto ui = session.open();
        if (ui.handle == nullptr)
            return fail ("the UI did not open");
        session.pump (ui, [&]
                      { return session.viewable (ui); });
        session.pumpFor (ui, 0.3);
        session.clearWrites();
        host.movedPort = port;
        host.moveFrom = host.values[(size_t) port];
        host.moveTo = options.setValue;
        host.startAudio();
        // The host's GUI thread tells the UI its newest value between idle calls, so
        // that an idle call may come between a run() and the port_event of its value.
        long events = 0;
        const auto tell = [&]
        {
            if (const auto value = host.movedValue.exchange (std::numeric_limits<float>::quiet_NaN()); !std::isnan (value))
            {
                host.uiDescriptor->port_event (ui.handle, (std::uint32_t) port, sizeof (float), 0, &value);
                ++events;
            }
        };
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (2);
        session.pump (
            ui, [&]
            {
                tell();
                return std::chrono::steady_clock::now() > end; },
            10.0);
        host.stopAudio();
        tell();
        session.pumpFor (ui, 0.3);
        long echoed = 0;
        for (const auto& [p, v] : session.writes())
            echoed += (int) p == port ? 1 : 0;
        session.close (ui);
        std::cout << "the host moved " << options.setSymbol << " in " << host.blocksMoved.load() << " blocks and told the UI " << events
                  << " times; the UI wrote it back " << echoed << " times\n";
        if (host.blocksMoved.load() < 10 || events == 0)
            return fail ("the host hardly moved the port");
        if (echoed > 0)
            return fail ("the UI wrote the host's own values back");
        return 0;
    }

    if (options.check == "cycles")
    {
        host.startAudio();
        long afterWarmUp = -1;
        for (int round = 0; round < options.rounds; ++round)
        {
            // Each round with the UI is followed by as long without it, so that both
            // phases see the same machine.
            const auto roundStart = std::chrono::steady_clock::now();
            host.phase = Host::withUi;
            auto ui = session.open();
            if (ui.handle == nullptr)
                return fail ("the UI did not open in round " + std::to_string (round));
            if (!session.pump (ui, [&]
                               { return session.viewable (ui); }))
                return fail ("the UI was never shown in round " + std::to_string (round));
            session.pumpFor (ui, 0.02);
            session.close (ui);
            session.pumpFor (ui, 0.01);
            host.phase = Host::withoutUi;
            session.pumpFor (ui, std::chrono::duration<double> (std::chrono::steady_clock::now() - roundStart).count());
            if (round == 4)
                afterWarmUp = residentKiB();
        }
        host.stopAudio();
        const auto growth = residentKiB() - afterWarmUp;
        std::cout << options.rounds << " rounds; resident growth after the first five: " << growth << " KiB; audio thread at "
                  << (host.realtime ? "real-time" : "normal") << " priority\n";
        host.printRunTimes (Host::withUi, "UI opening:");
        host.printRunTimes (Host::withoutUi, "no UI:");
        if (forksWhileRunning > 0)
            return fail ("the process forked " + std::to_string (forksWhileRunning.load()) + " times while audio ran");
        if (growth > 1024)
            return fail ("opening and closing the UI kept " + std::to_string (growth) + " KiB");
        return 0;
    }

    if (options.check == "unload")
    {
        host.startAudio();
        auto ui = session.open();
        if (ui.handle == nullptr)
            return fail ("the UI did not open");
        session.pump (ui, [&]
                      { return session.viewable (ui); });
        session.pumpFor (ui, 0.3);
        host.stopAudio();
        host.plugin->deactivate (host.instance);
        host.plugin->cleanup (host.instance);
        host.instance = nullptr;
        // The UI stays until the host closes it, and answers idle and port events meanwhile.
        const float value = 1.0f;
        for (const auto& port : host.ports)
            if (port.onGui)
            {
                host.uiDescriptor->port_event (ui.handle, port.index, sizeof (float), 0, &value);
                break;
            }
        session.pumpFor (ui, 0.3);
        session.close (ui);
        return 0;
    }

    return fail ("unknown check " + options.check);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: lv2uihost <module.so> click|port-event|host-moves|cycles|unload|open|uncover|drag|type|preset [options]\n";
        return 2;
    }
    Options options;
    options.check = argv[2];
    for (int i = 3; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--no-idle")
            options.idle = false;
        else if (arg == "--at" && hasValue && std::sscanf (argv[++i], "%d,%d", &options.clickX, &options.clickY) == 2)
            continue;
        else if (arg == "--expect" && hasValue && parseAssignment (argv[++i], options.expectSymbol, options.expectValue))
            continue;
        else if (arg == "--set" && hasValue && parseAssignment (argv[++i], options.setSymbol, options.setValue))
            continue;
        else if (arg == "--state-has" && hasValue)
            options.stateHas = argv[++i];
        else if (arg == "--by" && hasValue && parsePoint (argv[++i], options.byX, options.byY))
            continue;
        else if (arg == "--choose" && hasValue && parsePoint (argv[++i], options.chooseX, options.chooseY))
            continue;
        else if (arg == "--port" && hasValue)
            options.portSymbol = argv[++i];
        else if (arg == "--also" && hasValue)
            options.alsoSymbols.push_back (argv[++i]);
        else if (arg == "--text" && hasValue)
            options.text = argv[++i];
        else if (arg == "--preset" && hasValue)
            options.presetName = argv[++i];
        else if (arg == "--size" && hasValue && std::sscanf (argv[++i], "%dx%d", &options.width, &options.height) == 2)
            continue;
        else if (arg == "--initial" && hasValue)
            options.initialValues.push_back (argv[++i]);
        else if (arg == "--value" && hasValue)
            options.presetValues.push_back (argv[++i]);
        else if (arg == "--rounds" && hasValue)
            options.rounds = std::max (1, std::atoi (argv[++i]));
        else
        {
            std::cerr << "lv2uihost: bad option " << arg << "\n";
            return 2;
        }
    }

    pthread_atfork (noteFork, nullptr, nullptr);

    Host host;
    void* module = dlopen (argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        return fail (dlerror());
    auto* pluginEntry = reinterpret_cast<const LV2_Descriptor* (*) (std::uint32_t)> (dlsym (module, "lv2_descriptor"));
    auto* uiEntry = reinterpret_cast<const LV2UI_Descriptor* (*) (std::uint32_t)> (dlsym (module, "lv2ui_descriptor"));
    if (pluginEntry == nullptr || uiEntry == nullptr || pluginEntry (0) == nullptr || uiEntry (0) == nullptr)
        return fail ("the module has no plug-in or no UI");
    host.plugin = pluginEntry (0);
    host.uiDescriptor = uiEntry (0);
    host.ports = readPorts (argv[1], host.plugin->URI, host.productName);
    if (host.ports.size() < 7)
        return fail ("lilv reads no ports of the plug-in from its bundle");

    host.display = XOpenDisplay (nullptr);
    if (host.display == nullptr)
        return fail ("no X display");
    // The atoms a desktop's window manager would have made: the UI's toolkit looks
    // them up without creating them.
    for (const char* atom : {"WM_PROTOCOLS", "WM_STATE", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "_NET_WM_PING",
                             "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_PID"})
        XInternAtom (host.display, atom, False);
    host.parent = XCreateSimpleWindow (host.display, DefaultRootWindow (host.display), 0, 0, 800, 800, 0, 0, 0);
    XMapWindow (host.display, host.parent);
    XSync (host.display, False);

    const LV2_Feature mapFeature{LV2_URID__map, &host.map};
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    host.instance = host.plugin->instantiate (host.plugin, sampleRate, "", features);
    if (host.instance == nullptr)
        return fail ("the plug-in did not instantiate");

    host.values.assign (host.ports.size(), 0.0f);
    // A tone at the inputs, repeated every block, so that run() does its usual work.
    for (auto& buffer : host.audio)
        buffer.assign (blockLength, 0.0f);
    for (std::uint32_t i = 0; i < blockLength; ++i)
        host.audio[0][i] = host.audio[1][i] = 0.25f * (float) std::sin (2.0 * M_PI * 3.0 * i / blockLength);
    host.emptySequence.atom = {sizeof (LV2_Atom_Sequence_Body), host.map.map (host.map.handle, LV2_ATOM__Sequence)};
    size_t audioPorts = 0;
    for (const auto& port : host.ports)
    {
        host.values[port.index] = port.defaultValue;
        if (port.audio && audioPorts < 4)
            host.plugin->connect_port (host.instance, port.index, host.audio[audioPorts++].data());
        else if (port.control)
            host.plugin->connect_port (host.instance, port.index, &host.values[port.index]);
        else
            // An event input this host does not feed (the transport): left out where optional.
            host.plugin->connect_port (host.instance, port.index, port.optional ? nullptr : &host.emptySequence);
    }
    for (const auto& assignment : options.initialValues)
    {
        std::string symbol;
        float value = 0.0f;
        if (!parseAssignment (assignment, symbol, value) || host.portOf (symbol) < 0)
            return fail ("--initial needs SYMBOL=VALUE of a port");
        host.values[(size_t) host.portOf (symbol)] = value;
    }
    host.plugin->activate (host.instance);

    const auto result = runCheck (host, options);

    if (host.instance != nullptr)
    {
        host.stopAudio();
        host.plugin->deactivate (host.instance);
        host.plugin->cleanup (host.instance);
    }
    XDestroyWindow (host.display, host.parent);
    XCloseDisplay (host.display);
    // The module's static objects (JUCE's) are torn down at exit, not by dlclose.
    if (result == 0)
        std::cout << "OK\n";
    return result;
}
