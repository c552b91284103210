#pragma once

#include "products/lv2/Lv2HostPortRecord.h"
#include "products/lv2/Lv2Ports.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <lv2/ui/ui.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace kelo::lv2
{
/** The UI's half of keeping the processor's parameters and the host's control ports
    in step, without a window of its own.

    Parameter listeners note a value change or a gesture of a control on whatever
    thread it happens, and drain() hands the noted controls on from the message
    thread: a gesture becomes a ui:touch of the port, a value the host does not
    already hold is written to its port. What the host holds is the instance's
    record (what run() took in), shared with it, so that a value the host set and
    run() applied never goes back, whichever comes first of this UI's idle call and
    the host's port_event. A port_event that is news to the record moves its
    parameter. On opening, a parameter the plug-in set while no UI was open is
    written over the host's port. */
class ParameterSync final : private juce::AudioProcessorParameter::Listener
{
public:
    /** touch may be nullptr: the host does not follow gestures. */
    ParameterSync (juce::AudioProcessor& processor, const PortLayout& ports, std::shared_ptr<HostPortRecord> record, LV2UI_Write_Function write,
                   LV2UI_Controller controller, const LV2UI_Touch* touch);
    ~ParameterSync() override;

    /** A port_event, from any thread: a float for a control port is kept until
        the next drain(); anything else is ignored. */
    void portEvent (std::uint32_t portIndex, std::uint32_t size, std::uint32_t format, const void* buffer) noexcept;

    /** On the message thread: the host's values to their parameters, then each
        control noted since the last drain to the host. */
    void drain();

    /** Stops listening, for a processor about to go; drain() then does nothing. On
        the message thread. */
    void detach();

private:
    struct Control
    {
        // Set from any thread.
        std::atomic<float> incoming;         // the host's latest port_event, NaN for none
        std::atomic<bool> moved{false};      // the parameter's value changed
        std::atomic<std::uint32_t> begun{0}; // gestures begun, counted
        std::atomic<std::uint32_t> ended{0}; // gestures ended, counted
        std::atomic<bool> queued{false};     // in the list of controls to drain
        Control* next = nullptr;             // the list's link while queued

        // The message thread's own.
        float taken;         // the parameter as it took the host's last value (a
                             // parameter's own round trip may leave it short of
                             // standing for it), or NaN
        float written;       // the value last written to the host, NaN for none
        float recordAtWrite; // the record then: while it stays, the host may not
                             // have taken the write yet
        std::uint32_t begunSeen = 0;
        bool touched = false; // the host was told of a gesture still open
    };

    void queue (Control& control) noexcept;
    float hostValue (size_t index);
    Control* controlOfParameter (int parameterIndex) noexcept;
    void drain (size_t index);
    void touch (size_t index, bool grabbed);

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    juce::AudioProcessor* processor;
    const PortLayout ports; // a copy: a port_event may outlive the instance's own
    const std::shared_ptr<HostPortRecord> record;
    const LV2UI_Write_Function write;
    const LV2UI_Controller controller;
    const LV2UI_Touch* const touchFeature;

    std::unique_ptr<Control[]> controls;
    std::atomic<Control*> pending{nullptr}; // controls noted since the last drain, newest first
};
} // namespace kelo::lv2
