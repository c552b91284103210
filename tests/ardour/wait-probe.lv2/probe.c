/* A stereo pass-through LV2 plug-in that does nothing but wait: in instantiate(),
   activate() or its first run(), as long as the environment says. It reports no
   latency and asks nothing of the host. */
#include <lv2/core/lv2.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef struct
{
    const float* in[2];
    float* out[2];
    int firstRunDone;
} Probe;

static void waitFor (const char* variable)
{
    const char* text = getenv (variable);
    const long ms = text != NULL ? atol (text) : 0;
    if (ms <= 0)
        return;
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep (&t, NULL);
}

static LV2_Handle instantiate (const LV2_Descriptor* d, double rate, const char* path, const LV2_Feature* const* f)
{
    (void) d;
    (void) rate;
    (void) path;
    (void) f;
    waitFor ("PROBE_INSTANTIATE_MS");
    return calloc (1, sizeof (Probe));
}

static void connect (LV2_Handle h, uint32_t port, void* data)
{
    Probe* p = (Probe*) h;
    if (port < 2)
        p->in[port] = (const float*) data;
    else if (port < 4)
        p->out[port - 2] = (float*) data;
}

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
    for (int c = 0; c < 2; ++c)
        if (p->in[c] != NULL && p->out[c] != NULL && p->in[c] != p->out[c])
            memcpy (p->out[c], p->in[c], n * sizeof (float));
}

static void cleanup (LV2_Handle h)
{
    free (h);
}

static const LV2_Descriptor descriptor = {"urn:vesk-audio:test:wait-probe", instantiate, connect, activate, run, NULL, cleanup, NULL};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : NULL;
}
