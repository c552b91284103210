#include "products/lv2/Lv2ParameterSync.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace kelo::lv2
{
namespace
{
constexpr float none = std::numeric_limits<float>::quiet_NaN();
}

ParameterSync::ParameterSync (juce::AudioProcessor& processorToFollow, const PortLayout& portLayout, std::shared_ptr<HostPortRecord> hostRecord,
                              LV2UI_Write_Function writeFunction, LV2UI_Controller hostController, const LV2UI_Touch* touch)
    : processor (&processorToFollow)
    , ports (portLayout)
    , record (std::move (hostRecord))
    , write (writeFunction)
    , controller (hostController)
    , touchFeature (touch)
    , controls (std::make_unique<Control[]> (portLayout.getControls().size()))
{
    const auto& parameters = processor->getParameters();
    for (size_t i = 0; i < ports.getControls().size(); ++i)
    {
        auto& control = controls[i];
        control.incoming.store (none);
        control.taken = none;
        control.written = none;
        control.recordAtWrite = none;
        auto& parameter = *parameters[ports.getControls()[i].parameterIndex];
        parameter.addListener (this);
        // What the plug-in set while no UI was open goes to the host at the first drain.
        if (const auto held = record->get (i); !std::isnan (held) && !ports.getControls()[i].standsFor (held, parameter.getValue()))
        {
            control.moved.store (true);
            queue (control);
        }
    }
}

ParameterSync::~ParameterSync()
{
    detach();
}

void ParameterSync::detach()
{
    if (processor == nullptr)
        return;
    const auto& parameters = processor->getParameters();
    for (const auto& port : ports.getControls())
        parameters[port.parameterIndex]->removeListener (this);
    processor = nullptr;
}

// Lock-free, for the audio thread: a control goes on the list once until drained,
// so its link is free whenever it is pushed.
void ParameterSync::queue (Control& control) noexcept
{
    if (control.queued.exchange (true))
        return;
    control.next = pending.load();
    while (!pending.compare_exchange_weak (control.next, &control))
    {
    }
}

ParameterSync::Control* ParameterSync::controlOfParameter (int parameterIndex) noexcept
{
    const auto port = ports.portForParameter (parameterIndex);
    return port < 0 ? nullptr : &controls[(size_t) port - PortLayout::firstControl];
}

void ParameterSync::parameterValueChanged (int parameterIndex, float)
{
    if (auto* control = controlOfParameter (parameterIndex))
    {
        control->moved.store (true);
        queue (*control);
    }
}

void ParameterSync::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    if (auto* control = controlOfParameter (parameterIndex))
    {
        (gestureIsStarting ? control->begun : control->ended).fetch_add (1);
        queue (*control);
    }
}

void ParameterSync::portEvent (std::uint32_t portIndex, std::uint32_t size, std::uint32_t format, const void* buffer) noexcept
{
    if (ports.controlForPort (portIndex) == nullptr || format != 0 || size != sizeof (float) || buffer == nullptr)
        return;
    float value;
    std::memcpy (&value, buffer, sizeof (value));
    if (std::isnan (value))
        return;
    auto& control = controls[portIndex - PortLayout::firstControl];
    control.incoming.store (value);
    queue (control);
}

void ParameterSync::drain()
{
    // The list comes newest first: turned round, controls go out in the order noted
    // (a high-pass before the low-pass it pushed).
    Control* newestFirst = pending.exchange (nullptr);
    Control* oldestFirst = nullptr;
    while (newestFirst != nullptr)
    {
        auto* next = newestFirst->next;
        newestFirst->next = oldestFirst;
        oldestFirst = newestFirst;
        newestFirst = next;
    }
    while (oldestFirst != nullptr)
    {
        auto* control = oldestFirst;
        oldestFirst = control->next;
        // Off the list before its flags are read: a change from now on queues it again.
        control->queued.store (false);
        if (processor != nullptr)
            drain ((size_t) (control - controls.get()));
    }
}

float ParameterSync::hostValue (size_t index)
{
    auto& control = controls[index];
    const auto recorded = record->get (index);
    // Until the record moves on, the host holds the last value written to it, or is
    // about to.
    if (!std::isnan (control.written) && !HostPortRecord::isMove (recorded, control.recordAtWrite))
        return control.written;
    control.written = none;
    return recorded;
}

void ParameterSync::drain (size_t index)
{
    auto& control = controls[index];
    const auto& port = ports.getControls()[index];
    auto& parameter = *processor->getParameters()[port.parameterIndex];

    // The host's word on its port is news only where run() has not taken it in (the
    // plug-in is not running, or the host told the UI first).
    if (const auto incoming = control.incoming.exchange (none); !std::isnan (incoming) && HostPortRecord::isMove (incoming, record->get (index)))
    {
        control.taken = none;
        // During the user's gesture the editor has the control: a host's late echo of
        // an earlier write does not pull it back.
        if (!control.touched && !port.standsFor (incoming, parameter.getValue()))
            if (const auto normalised = port.toNormalised (incoming))
            {
                parameter.setValueNotifyingHost (*normalised);
                control.taken = parameter.getValue();
            }
        record->set (index, incoming);
    }

    const auto begun = control.begun.load();
    const auto ended = control.ended.load();
    if (begun != control.begunSeen && !control.touched)
        touch (index, true);
    control.begunSeen = begun;

    auto deferred = false;
    if (control.moved.exchange (false))
    {
        const auto takings = record->getTakings();
        const auto normalised = parameter.getValue();
        const auto host = hostValue (index);
        if (takings % 2 != 0 || record->getTakings() != takings)
        {
            // run() took the host's values in meanwhile and the record may not have
            // followed the parameter yet: the next drain tells a host's move from ours.
            deferred = true;
            control.moved.store (true);
            queue (control);
        }
        // A port whose value is not known (a restore that did not name it) plays the
        // host's value next: nothing of ours to write over it.
        else if (!std::isnan (host) && normalised != control.taken && !port.standsFor (host, normalised))
        {
            const auto value = port.fromNormalised (normalised);
            control.written = value;
            control.recordAtWrite = record->get (index);
            control.taken = none;
            write (controller, PortLayout::firstControl + (std::uint32_t) index, sizeof (float), 0, &value);
        }
    }

    // The last value of a gesture reaches the host before its end.
    if (control.touched && !deferred && (std::int32_t) (begun - ended) <= 0)
        touch (index, false);
}

void ParameterSync::touch (size_t index, bool grabbed)
{
    controls[index].touched = grabbed;
    if (touchFeature != nullptr && touchFeature->touch != nullptr)
        touchFeature->touch (touchFeature->handle, PortLayout::firstControl + (std::uint32_t) index, grabbed);
}
} // namespace kelo::lv2
