// The LV2 entry points of one deliverable. Compiled into each deliverable's LV2
// module with its identity (KELO_LV2_*); the rest of the layer is shared.
#include "products/lv2/Lv2Instance.h"
#include "products/lv2/Lv2Turtle.h"
#include "products/lv2/Lv2Ui.h"

#include <lv2/ui/ui.h>

#include <iostream>

// The UI's URI: the plug-in's with "#ui" (a '#' cannot pass through a compile definition).
#define KELO_LV2_UI_URI KELO_LV2_URI "#ui"

namespace
{
kelo::lv2::BundleDescription bundleDescription (const juce::String& name)
{
    kelo::lv2::BundleDescription bundle;
    bundle.uri = KELO_LV2_URI;
    bundle.uiUri = KELO_LV2_UI_URI;
    bundle.name = name;
    bundle.pluginClass = KELO_LV2_CLASS;
    bundle.binary = KELO_LV2_BINARY;
    bundle.maker = KELO_LV2_MAKER;
    bundle.minorVersion = KELO_LV2_MINOR_VERSION;
    bundle.microVersion = KELO_LV2_MICRO_VERSION;
    return bundle;
}

kelo::lv2::Instance* instanceOf (LV2_Handle handle)
{
    return static_cast<kelo::lv2::Instance*> (handle);
}

LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t, const LV2_Feature* const*)
{
    return instanceOf (handle)->save (store, state);
}

LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t, const LV2_Feature* const*)
{
    return instanceOf (handle)->restore (retrieve, state);
}

const LV2_State_Interface stateInterface{saveState, restoreState};

const LV2_Descriptor descriptor{
    KELO_LV2_URI,
    [] (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features) -> LV2_Handle
    { return kelo::lv2::Instance::create (sampleRate, features).release(); },
    [] (LV2_Handle handle, uint32_t port, void* data)
    { instanceOf (handle)->connectPort (port, data); },
    [] (LV2_Handle handle)
    { instanceOf (handle)->activate(); },
    [] (LV2_Handle handle, uint32_t numSamples)
    { instanceOf (handle)->run (numSamples); },
    [] (LV2_Handle handle)
    { instanceOf (handle)->deactivate(); },
    [] (LV2_Handle handle)
    { delete instanceOf (handle); },
    [] (const char* uri) -> const void*
    { return std::strcmp (uri, LV2_STATE__interface) == 0 ? &stateInterface : nullptr; },
};
} // namespace

extern "C"
{
    LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
    {
        return index == 0 ? &descriptor : nullptr;
    }

    LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
    {
        return index == 0 ? kelo::lv2::Ui::descriptor (KELO_LV2_UI_URI) : nullptr;
    }

    /** Writes the bundle's turtle into folder, from the processor's own parameters;
        the build calls it once the module is linked. 0 on success. */
    LV2_SYMBOL_EXPORT int kelo_lv2_write_turtle (const char* folder)
    {
        auto instance = kelo::lv2::Instance::create (48000.0, nullptr);
        if (instance == nullptr)
        {
            std::cerr << "could not make the plug-in" << std::endl;
            return 1;
        }
        juce::String error;
        if (!kelo::lv2::Turtle::write (juce::File (juce::CharPointer_UTF8 (folder)), bundleDescription (instance->getProcessor().getName()),
                                       instance->getPorts(), error))
        {
            std::cerr << error << std::endl;
            return 1;
        }
        return 0;
    }
}
