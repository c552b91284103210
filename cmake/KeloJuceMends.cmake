# JUCE 7.0.5's MessageManager::Lock::abort() sets the waiter's flag before it signals the
# waiter's event. A waiting thread that sees the flag goes on without waiting, so it can
# release the lock, destroy the Lock and build the next one at the same stack address
# while the message thread is still inside the signal. The condition variable is then
# left corrupt and the next lock waits for ever: a host that closes a VST3 plug-in hangs
# (the wrapper's destructor takes three locks in a row). kelo_juce compiles juce_events
# from a copy in which abort() holds a mutex across flag and signal, and a waiter that
# saw the flag passes that mutex before it goes on.

get_target_property(_modules juce_events INTERFACE_JUCE_MODULE_PATH)
set(_from "${_modules}/juce_events")
set(_copy_parent "${CMAKE_BINARY_DIR}/juce-mended")
set(_to "${_copy_parent}/juce_events")
set(_mended_file "messages/juce_MessageManager.cpp")

# The rest of the module as it is (a copy is rewritten only when Debian's changes).
file(COPY "${_from}" DESTINATION "${_copy_parent}" PATTERN "juce_MessageManager.cpp" EXCLUDE)
include("${CMAKE_CURRENT_LIST_DIR}/KeloMendText.cmake")
kelo_mend_start("${_from}/${_mended_file}" "${_to}/${_mended_file}")

kelo_mend([==[
struct MessageManager::Lock::BlockingMessage   : public MessageManager::MessageBase
{]==] [==[
// Held by abort() from setting the flag to the end of the signal; a waiter that saw the
// flag passes it before it goes on, and may then destroy its Lock.
static std::mutex& lockAbortMutex()
{
    static std::mutex mutex;
    return mutex;
}

static void waitForAbortToFinish()
{
    const std::lock_guard<std::mutex> passed (lockAbortMutex());
}

struct MessageManager::Lock::BlockingMessage   : public MessageManager::MessageBase
{]==])

kelo_mend([==[
    if (! lockIsMandatory && (abortWait.get() != 0))
    {
        abortWait.set (0);]==] [==[
    if (! lockIsMandatory && (abortWait.get() != 0))
    {
        waitForAbortToFinish();
        abortWait.set (0);]==])

kelo_mend([==[
        while (abortWait.get() == 0)
            lockedEvent.wait (-1);

        abortWait.set (0);]==] [==[
        while (abortWait.get() == 0)
            lockedEvent.wait (-1);

        waitForAbortToFinish();
        abortWait.set (0);]==])

kelo_mend([==[
void MessageManager::Lock::abort() const noexcept
{
    abortWait.set (1);
    lockedEvent.signal();
}]==] [==[
void MessageManager::Lock::abort() const noexcept
{
    const std::lock_guard<std::mutex> signalling (lockAbortMutex());
    abortWait.set (1);
    lockedEvent.signal();
}]==])

kelo_mend_finish()

# Every JUCE source and header of juce_events comes from the copy, in kelo_juce and in
# whatever takes kelo_juce's include paths.
get_target_property(_sources juce_events INTERFACE_SOURCES)
string(REPLACE "${_from}/" "${_to}/" _sources "${_sources}")
set_property(TARGET juce_events PROPERTY INTERFACE_SOURCES "${_sources}")
target_include_directories(kelo_juce BEFORE PRIVATE "${_copy_parent}")
