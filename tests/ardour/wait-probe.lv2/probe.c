/* A stereo pass-through LV2 plug-in that does nothing but wait: in instantiate(),
   activate() or its first run(), or on a thread of its own that spins from
   instantiate() on, as long as the environment says. It reports no latency and
   asks nothing of the host. */
#include <lv2/core/lv2.h>

#include <pthread.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* One instance's state. instantiate() clears it to zero, so ports start unconnected (null),
   firstRunDone and stop start at 0, and spinning stays 0 unless the thread was really created. */
typedef struct
{
    const float* in[2];
    float* out[2];
    int firstRunDone;
    pthread_t spinner;
    int spinning;
    volatile int stop;
    double spinEnd;
} Probe;

/* An unset variable and text that does not start with a number both give 0, which the callers take
   as no wait. */
static long millisecondsFrom (const char* variable)
{
    const char* text = getenv (variable);
    return text != NULL ? atol (text) : 0;
}

static void waitFor (const char* variable)
{
    const long ms = millisecondsFrom (variable);
    if (ms <= 0)
        return;
    /* Split because tv_nsec must stay below one second: 1500 ms becomes 1 s and 500000000 ns. */
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep (&t, NULL);
}

static double now (void)
{
    struct timespec t;
    /* The monotonic clock, so that setting the system time cannot move spinEnd. */
    clock_gettime (CLOCK_MONOTONIC, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

static void* spin (void* arg)
{
    Probe* p = (Probe*) arg;
    /* Volatile keeps the compiler from removing the additions, which are there only to load the
       processor. The clock and stop are looked at once per 10000 of them. */
    volatile double x = 0.0;
    while (!p->stop && now() < p->spinEnd)
        for (int i = 0; i < 10000; ++i)
            x += 1.0;
    return NULL;
}

static LV2_Handle instantiate (const LV2_Descriptor* d, double rate, const char* path, const LV2_Feature* const* f)
{
    (void) d;
    (void) rate;
    (void) path;
    (void) f;
    waitFor ("PROBE_INSTANTIATE_MS");
    Probe* p = (Probe*) calloc (1, sizeof (Probe));
    const long spinMs = millisecondsFrom ("PROBE_THREAD_SPIN_MS");
    if (p != NULL && spinMs > 0)
    {
        /* Set before the thread starts, since spin() reads it at once. */
        p->spinEnd = now() + 1e-3 * (double) spinMs;
        p->spinning = pthread_create (&p->spinner, NULL, spin, p) == 0;
    }
    return p;
}

static void connect (LV2_Handle h, uint32_t port, void* data)
{
    Probe* p = (Probe*) h;
    if (port < 2)
        p->in[port] = (const float*) data;
    else if (port < 4)
        p->out[port - 2] = (float*) data;
}

/* Clearing the flag makes the first run after every activation wait again, not just the first of
   the instance. */
static void activate (LV2_Handle h)
{
    ((Probe*) h)->firstRunDone = 0;
    waitFor ("PROBE_ACTIVATE_MS");
}

static void run (LV2_Handle h, uint32_t n)
{
    Probe* p = (Probe*) h;
    if (!p->firstRunDone)
    {
        p->firstRunDone = 1;
        waitFor ("PROBE_FIRST_RUN_MS");
    }
    /* Skips a channel with an unconnected port, and one whose input and output share a buffer: the
       samples are already in place, and memcpy must not be given overlapping memory. */
    for (int c = 0; c < 2; ++c)
        if (p->in[c] != NULL && p->out[c] != NULL && p->in[c] != p->out[c])
            memcpy (p->out[c], p->in[c], n * sizeof (float));
}

static void cleanup (LV2_Handle h)
{
    Probe* p = (Probe*) h;
    if (p->spinning)
    {
        /* Ends the spin before its time is up. The join has to come before the free below, as the
           thread still reads the Probe, and it is needed even if the spin has already run out. */
        p->stop = 1;
        pthread_join (p->spinner, NULL);
    }
    free (p);
}

/* The two NULLs are the optional deactivate and extension_data callbacks. */
static const LV2_Descriptor descriptor = {"urn:vesk-audio:test:wait-probe", instantiate, connect, activate, run, NULL, cleanup, NULL};

/* Hosts count up from index 0 until they get NULL, so this announces exactly one plug-in. */
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : NULL;
}
