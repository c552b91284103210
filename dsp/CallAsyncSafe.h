#pragma once

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <type_traits>
#include <utility>

// Hand-over of work to the message thread that is dropped, rather than run on
// a deleted object, when the target has gone in the meantime.
//
// A target is a class with a juce::WeakReference master
// (JUCE_DECLARE_WEAK_REFERENCEABLE). A class whose derived classes post with
// `this` declares `using WeakReferenceTarget = TheClass;` so that the weak
// reference is taken on the class that owns the master.
//
// The master creates its shared holder on first use without a lock, so two
// threads posting for the first time at once could each make one and the
// loser's calls would outlive the target. Every target therefore calls
// createWeakReferenceHolder (this) in its constructor.

namespace kelo
{
namespace detail
{
template <typename T, typename = void>
struct WeakTargetOf
{
    using type = T;
};

template <typename T>
struct WeakTargetOf<T, std::void_t<typename T::WeakReferenceTarget>>
{
    using type = typename T::WeakReferenceTarget;
};

template <typename T>
using WeakTarget = typename WeakTargetOf<std::remove_cv_t<T>>::type;

template <typename T, typename Function>
std::function<void()> makeGuardedCall (T* target, Function&& function)
{
    juce::WeakReference<WeakTarget<T>> reference (target);
    return [reference, fn = std::forward<Function> (function)]() mutable
    {
        if (auto* alive = reference.get())
            fn (static_cast<T*> (alive));
    };
}
} // namespace detail

/** Creates the target's weak-reference holder; call it from the target's constructor. */
template <typename T>
void createWeakReferenceHolder (T* target)
{
    juce::WeakReference<detail::WeakTarget<T>> reference (target);
}
} // namespace kelo

/** Runs function (target) later on the message thread, only if target still exists. */
template <typename T, typename Function>
void callAsyncSafe (T* target, Function&& function)
{
    juce::MessageManager::callAsync (kelo::detail::makeGuardedCall (target, std::forward<Function> (function)));
}

/** Like callAsyncSafe, after the given delay, through a one-shot timer on the message thread. */
template <typename T, typename Function>
void callDelayedSafe (int milliseconds, T* target, Function&& function)
{
    juce::Timer::callAfterDelay (milliseconds, kelo::detail::makeGuardedCall (target, std::forward<Function> (function)));
}

/** Runs function (component) later on the message thread, only if the component
    still exists and is still a T (not half-destroyed). */
template <typename T, typename Function>
void callAsyncSafeComponent (T* component, Function&& function)
{
    static_assert (std::is_base_of_v<juce::Component, T>, "the target must be a component");
    juce::Component::SafePointer<juce::Component> reference (component);
    juce::MessageManager::callAsync ([reference, fn = std::forward<Function> (function)]() mutable
                                     {
        if (auto* typed = dynamic_cast<T*> (reference.getComponent()))
            fn (typed); });
}
