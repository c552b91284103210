#include "products/lv2/Lv2Ui.h"

#include "products/lv2/Lv2EditorSize.h"
#include "products/lv2/Lv2Instance.h"
#include "products/lv2/Lv2ParameterSync.h"

#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <lv2/instance-access/instance-access.h>

#include <cstring>
#include <functional>
#include <memory>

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

/** Hands JUCE the X events that wait in Xlib's queue. JUCE reads its X connection when
    the connection's descriptor becomes readable; a round trip made elsewhere on the
    message thread (a timer's work) can take events off the socket first, and those then
    wait for the next event to arrive - an expose among them leaves what another window
    uncovered unpainted. The count is of events already read: no I/O. */
void dispatchWaitingXEvents()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    auto* x11 = juce::X11Symbols::getInstance();
    int waiting = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        waiting = x11->xEventsQueued (display, QueuedAlready);
    }
    if (waiting > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x11->xConnectionNumber (display));
}

/** The editor of one Instance in the host's parent window. Lives on JUCE's message
    thread: the host's GUI thread when the host drives it through idle calls, JUCE's
    own thread when it gives none, where a timer stands in for the idle calls. The
    parameters and the host's ports are kept in step by a ParameterSync drained on
    each of those calls, the editor's size by an EditorSize. */
class UiInstance final : public Instance::EditorClient,
                         private juce::Component,
                         private juce::Timer
{
public:
    static constexpr int drainIntervalMs = 30;

    UiInstance (Instance& plugin, LV2UI_Write_Function write, LV2UI_Controller controller, void* parent, const LV2UI_Resize* resize,
                const LV2UI_Touch* touch, bool hostIdles)
        : instance (&plugin)
        , processor (&plugin.getProcessor())
        , sync (plugin.getProcessor(), plugin.getPorts(), plugin.getHostPortRecord(), write, controller, touch)
    {
        editor.reset (processor->createEditorIfNeeded());
        if (editor == nullptr)
            return;

        setOpaque (true);
        addAndMakeVisible (*editor);
        size = std::make_unique<EditorSize> (static_cast<juce::Component&> (*this), *editor, resize);
        addToDesktop (0, parent);
        setVisible (true);

        if (!hostIdles)
            startTimer (drainIntervalMs);
        size->report();
    }

    ~UiInstance() override { destroyEditor(); }

    bool hasEditor() const noexcept { return editor != nullptr; }
    void* getWidget() { return getWindowHandle(); }

    void pluginClosing() override
    {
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

    /** From the host's GUI thread, which need not be the message thread. */
    void portEvent (std::uint32_t portIndex, std::uint32_t bufferSize, std::uint32_t format, const void* buffer)
    {
        sync.portEvent (portIndex, bufferSize, format, buffer);
    }

    /** The host's idle call, after the events it let run. */
    void idle()
    {
        if (onMessageThread())
        {
            dispatchWaitingXEvents();
            sync.drain();
        }
    }

    int hostResized (int width, int height) { return size != nullptr ? size->hostResized (width, height) : 1; }

private:
    void destroyEditor()
    {
        stopTimer();
        sync.detach();
        if (editor != nullptr)
        {
            size.reset();
            removeChildComponent (editor.get());
            editor.reset();
            removeFromDesktop();
        }
        processor = nullptr;
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    void timerCallback() override
    {
        dispatchWaitingXEvents();
        sync.drain();
    }

    Instance* instance;
    juce::AudioProcessor* processor;
    ParameterSync sync;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<EditorSize> size;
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
                handle->ui = std::make_unique<UiInstance> (*instance, write, controller, parent, resize, touch, hostIdles);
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
    auto* handle = static_cast<UiHandle*> (h);
    if (handle->hostLoop != nullptr)
        (*handle->hostLoop)->processPendingEvents();
    handle->ui->idle();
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
