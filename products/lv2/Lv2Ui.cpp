#include "products/lv2/Lv2Ui.h"

#include "products/lv2/Lv2Instance.h"

#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

#include <lv2/instance-access/instance-access.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace kelo::lv2
{
namespace
{
const void* findFeature (const LV2_Feature* const* features, const char* uri, bool* present = nullptr)
{
    if (features != nullptr)
        for (auto* const* f = features; *f != nullptr; ++f)
            if (std::strcmp ((*f)->URI, uri) == 0)
            {
                if (present != nullptr)
                    *present = true;
                return (*f)->data;
            }
    return nullptr;
}

bool onMessageThread() noexcept
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

/** Runs f on JUCE's message thread: at once when this is it, else waiting for it. */
void onMessageThreadNow (const std::function<void()>& f)
{
    if (onMessageThread())
        f();
    else
        juce::MessageManager::getInstance()->callFunctionOnMessageThread (
            [] (void* context) -> void*
            {
                (*static_cast<const std::function<void()>*> (context))();
                return nullptr;
            },
            const_cast<std::function<void()>*> (&f));
}

/** The editor of one Instance in the host's parent window, with the host's
    controls in step both ways. Lives on JUCE's message thread: the host's GUI
    thread when the host drives it through idle calls, JUCE's own thread when it
    gives none.

    Editor to host: a parameter that moves on the message thread is written to
    its port at once; a timer catches whatever moved elsewhere (a preset loaded
    on a background thread, a value set by another), comparing each parameter's
    port value with the last one the host was told or told us. Host to editor:
    port_event sets the parameter when the host's value is a change. */
class UiInstance final : public Instance::EditorClient,
                         private juce::Component,
                         private juce::ComponentListener,
                         private juce::AudioProcessorListener,
                         private juce::Timer
{
public:
    static constexpr int syncIntervalMs = 30;

    UiInstance (Instance& plugin, LV2UI_Write_Function writeFn, LV2UI_Controller ctl, void* parent, const LV2UI_Resize* hostResize,
                const LV2UI_Touch* hostTouch)
        : instance (&plugin)
        , processor (&plugin.getProcessor())
        , ports (plugin.getPorts())
        , write (writeFn)
        , controller (ctl)
        , resizeFeature (hostResize)
        , touchFeature (hostTouch)
        , incoming (ports.getControls().size())
    {
        for (auto& value : incoming)
            value.store (std::numeric_limits<float>::quiet_NaN());

        const auto count = ports.getControls().size();
        known.resize (count);
        lastHost.resize (count);
        for (size_t i = 0; i < count; ++i)
        {
            lastHost[i] = plugin.getHostPortValue (i);
            // An unconnected port is taken to agree with its parameter.
            known[i] = std::isnan (lastHost[i]) ? portValueOf (i) : lastHost[i];
        }

        editor.reset (processor->createEditorIfNeeded());
        if (editor == nullptr)
            return;

        setOpaque (true);
        addAndMakeVisible (*editor);
        setSize (editor->getWidth(), editor->getHeight());
        editor->addComponentListener (this);
        addToDesktop (0, parent);
        setVisible (true);

        processor->addListener (this);
        startTimer (syncIntervalMs);
        reportSize();
    }

    ~UiInstance() override { destroyEditor(); }

    bool hasEditor() const noexcept { return editor != nullptr; }
    void* getWidget() { return getWindowHandle(); }

    void pluginClosing() override
    {
        pluginGone = true;
        onMessageThreadNow ([this]
                            { destroyEditor(); });
        instance = nullptr;
    }

    void forgetInstance()
    {
        if (instance != nullptr)
            instance->detachEditor (this);
        instance = nullptr;
    }

    void portEvent (std::uint32_t portIndex, std::uint32_t size, std::uint32_t format, const void* buffer)
    {
        if (pluginGone)
            return;
        const auto* port = ports.controlForPort (portIndex);
        if (port == nullptr || format != 0 || size != sizeof (float) || buffer == nullptr)
            return;
        float value;
        std::memcpy (&value, buffer, sizeof (value));
        if (std::isnan (value))
            return;
        incoming[portIndex - PortLayout::firstControl].store (value);
        if (onMessageThread())
            applyIncoming();
    }

    /** The host asks for a size: an editor sized by its host follows it, within its
        proportions; one at a fixed scale keeps its size. */
    int hostResized (int width, int height)
    {
        if (editor == nullptr || width <= 0 || height <= 0)
            return 1;
        if (editor->isResizable())
        {
            const juce::ScopedValueSetter<bool> scope (resizingForHost, true);
            editor->setBoundsConstrained ({0, 0, width, height});
            setSize (editor->getWidth(), editor->getHeight());
        }
        if (editor->getWidth() != width || editor->getHeight() != height)
            reportSize();
        return 0;
    }

private:
    void destroyEditor()
    {
        stopTimer();
        if (editor != nullptr)
        {
            processor->removeListener (this);
            editor->removeComponentListener (this);
            removeChildComponent (editor.get());
            editor.reset();
            removeFromDesktop();
        }
        processor = nullptr;
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    void componentMovedOrResized (juce::Component& component, bool, bool wasResized) override
    {
        if (&component != editor.get() || !wasResized || resizingForHost)
            return;
        setSize (editor->getWidth(), editor->getHeight());
        reportSize();
    }

    void reportSize()
    {
        if (editor != nullptr && resizeFeature != nullptr && resizeFeature->ui_resize != nullptr)
            resizeFeature->ui_resize (resizeFeature->handle, editor->getWidth(), editor->getHeight());
    }

    float portValueOf (size_t control) const
    {
        const auto& port = ports.getControls()[control];
        return port.fromNormalised (processor->getParameters()[port.parameterIndex]->getValue());
    }

    /** Whether a port value stands for the parameter's value (a value snapped to
        the parameter's steps still does). */
    bool parameterShows (size_t control, float portValue) const
    {
        const auto& port = ports.getControls()[control];
        const auto normalised = port.toNormalised (portValue);
        return normalised.has_value() && std::abs (*normalised - processor->getParameters()[port.parameterIndex]->getValue()) <= 1.0e-6f;
    }

    void applyIncoming()
    {
        if (processor == nullptr)
            return;
        for (size_t i = 0; i < incoming.size(); ++i)
        {
            const auto value = incoming[i].exchange (std::numeric_limits<float>::quiet_NaN());
            // A host repeats every value when the UI opens: only a change moves the parameter.
            if (std::isnan (value) || value == known[i])
                continue;
            known[i] = value;
            if (parameterShows (i, value))
                continue;
            const auto& port = ports.getControls()[i];
            if (const auto normalised = port.toNormalised (value))
                processor->getParameters()[port.parameterIndex]->setValueNotifyingHost (*normalised);
        }
    }

    void sync (size_t control)
    {
        if (instance != nullptr)
        {
            // A value the host's port took by itself (no port_event) is the host's word too.
            const auto host = instance->getHostPortValue (control);
            if (!std::isnan (host) && host != lastHost[control])
            {
                lastHost[control] = host;
                known[control] = host;
            }
        }
        if (parameterShows (control, known[control]))
            return;
        const auto value = portValueOf (control);
        known[control] = value;
        write (controller, PortLayout::firstControl + (std::uint32_t) control, sizeof (float), 0, &value);
    }

    void syncAll()
    {
        if (processor == nullptr)
            return;
        applyIncoming();
        for (size_t i = 0; i < known.size(); ++i)
            sync (i);
    }

    void timerCallback() override { syncAll(); }

    int controlOf (int parameterIndex) const noexcept
    {
        const auto port = ports.portForParameter (parameterIndex);
        return port < 0 ? -1 : port - (int) PortLayout::firstControl;
    }

    // Called on whatever thread moved the parameter: the audio thread's moves (the
    // host's own values) are left to the timer.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float) override
    {
        if (processor == nullptr || !onMessageThread())
            return;
        if (const auto control = controlOf (parameterIndex); control >= 0)
            sync ((size_t) control);
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override
    {
        touch (parameterIndex, true);
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override
    {
        touch (parameterIndex, false);
    }

    void touch (int parameterIndex, bool grabbed)
    {
        if (processor == nullptr || !onMessageThread())
            return;
        const auto control = controlOf (parameterIndex);
        if (control < 0)
            return;
        // The last value of a gesture reaches the host before its end.
        if (!grabbed)
            sync ((size_t) control);
        if (touchFeature != nullptr && touchFeature->touch != nullptr)
            touchFeature->touch (touchFeature->handle, PortLayout::firstControl + (std::uint32_t) control, grabbed);
    }

    Instance* instance;
    juce::AudioProcessor* processor;
    const PortLayout& ports;
    const LV2UI_Write_Function write;
    const LV2UI_Controller controller;
    const LV2UI_Resize* const resizeFeature;
    const LV2UI_Touch* const touchFeature;

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::vector<std::atomic<float>> incoming; // from port_event off the message thread, NaN for none
    std::vector<float> known;                 // the value the host and the editor last agreed on, per control
    std::vector<float> lastHost;              // the host's port as last read
    bool resizingForHost = false;
    std::atomic<bool> pluginGone{false}; // the port layout went with the instance
};

/** A UI and how its events are run: through the host's idle calls, or, for a host
    that gives none, on JUCE's own message thread. */
struct UiHandle
{
    std::unique_ptr<juce::SharedResourcePointer<juce::HostDrivenEventLoop>> hostLoop;
    std::unique_ptr<UiInstance> ui;
};

LV2UI_Handle instantiate (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write, LV2UI_Controller controller,
                          LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    auto* instance = static_cast<Instance*> (const_cast<void*> (findFeature (features, LV2_INSTANCE_ACCESS_URI)));
    auto* parent = const_cast<void*> (findFeature (features, LV2_UI__parent));
    if (instance == nullptr || parent == nullptr || write == nullptr || widget == nullptr)
        return nullptr;
    const auto* resize = static_cast<const LV2UI_Resize*> (findFeature (features, LV2_UI__resize));
    const auto* touch = static_cast<const LV2UI_Touch*> (findFeature (features, LV2_UI__touch));
    bool hostIdles = false;
    findFeature (features, LV2_UI__idleInterface, &hostIdles);

    auto handle = std::make_unique<UiHandle>();
    if (hostIdles)
        handle->hostLoop = std::make_unique<juce::SharedResourcePointer<juce::HostDrivenEventLoop>>();

    onMessageThreadNow (
        [&]
        {
            // One editor per processor: a second UI of the same instance is refused.
            if (instance->getProcessor().getActiveEditor() == nullptr)
                handle->ui = std::make_unique<UiInstance> (*instance, write, controller, parent, resize, touch);
        });
    if (handle->ui == nullptr || !handle->ui->hasEditor())
    {
        onMessageThreadNow ([&]
                            { handle->ui.reset(); });
        return nullptr;
    }
    instance->attachEditor (handle->ui.get());
    *widget = handle->ui->getWidget();
    return handle.release();
}

void cleanup (LV2UI_Handle h)
{
    std::unique_ptr<UiHandle> handle (static_cast<UiHandle*> (h));
    handle->ui->forgetInstance();
    onMessageThreadNow ([&]
                        { handle->ui.reset(); });
    // The host loop goes last: its end hands the events back to JUCE's own thread.
}

void portEvent (LV2UI_Handle h, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
{
    static_cast<UiHandle*> (h)->ui->portEvent (port, size, format, buffer);
}

int idle (LV2UI_Handle h)
{
    if (auto* handle = static_cast<UiHandle*> (h); handle->hostLoop != nullptr)
        (*handle->hostLoop)->processPendingEvents();
    return 0;
}

int resizeFromHost (LV2UI_Feature_Handle h, int width, int height)
{
    auto* handle = static_cast<UiHandle*> (h);
    int result = 1;
    onMessageThreadNow ([&]
                        { result = handle->ui->hostResized (width, height); });
    return result;
}

const LV2UI_Idle_Interface idleInterface{idle};
const LV2UI_Resize resizeInterface{nullptr, resizeFromHost};

const void* extensionData (const char* uri)
{
    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;
    if (std::strcmp (uri, LV2_UI__resize) == 0)
        return &resizeInterface;
    return nullptr;
}
} // namespace

const LV2UI_Descriptor* Ui::descriptor (const char* uri)
{
    static const juce::String uiUri (uri);
    static const LV2UI_Descriptor d{uiUri.toRawUTF8(), instantiate, cleanup, portEvent, extensionData};
    return &d;
}
} // namespace kelo::lv2
