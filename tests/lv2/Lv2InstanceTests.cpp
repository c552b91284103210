#include "products/lv2/Lv2Instance.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>

#include <map>
#include <string>

using kelo::lv2::Instance;
using kelo::lv2::PortLayout;

namespace lv2instance
{
/** A host of one instance of the tests' plug-in: its ports, its URIDs and the last
    state it saved. */
struct Host
{
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map{this, [] (LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID
                     {
                         auto& known = static_cast<Host*> (handle)->ids;
                         return known.emplace (uri, (LV2_URID) known.size() + 1).first->second;
                     }};
    LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature* features[2] = {&mapFeature, nullptr};

    std::unique_ptr<Instance> instance = Instance::create (48000.0, features);
    std::vector<float> controls;
    float audio[4][64] = {};
    float latency = 0.0f, freeWheel = 0.0f;

    std::string saved;
    LV2_URID savedKey = 0, savedType = 0;

    Host()
    {
        if (instance == nullptr)
            return;
        for (const auto& port : instance->getPorts().getControls())
            controls.push_back (port.defaultValue);
        for (std::uint32_t i = 0; i < 4; ++i)
            instance->connectPort (i, audio[i]);
        instance->connectPort (PortLayout::latency, &latency);
        instance->connectPort (PortLayout::freeWheel, &freeWheel);
        for (size_t i = 0; i < controls.size(); ++i)
            instance->connectPort (PortLayout::firstControl + (std::uint32_t) i, &controls[i]);
    }

    float& port (const char* symbol)
    {
        const auto& all = instance->getPorts().getControls();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].symbol == symbol)
                return controls[i];
        throw std::runtime_error (symbol);
    }

    /** The parameter's value as its port shows it. */
    float parameter (const char* symbol)
    {
        const auto& all = instance->getPorts().getControls();
        for (const auto& p : all)
            if (p.symbol == symbol)
                return p.fromNormalised (instance->getProcessor().getParameters()[p.parameterIndex]->getValue());
        throw std::runtime_error (symbol);
    }

    void save()
    {
        ASSERT_EQ (instance->save ([] (LV2_State_Handle handle, std::uint32_t key, const void* value, size_t size, std::uint32_t type, std::uint32_t)
                                   {
                                       auto& host = *static_cast<Host*> (handle);
                                       host.saved.assign (static_cast<const char*> (value), size);
                                       host.savedKey = key;
                                       host.savedType = type;
                                       return LV2_STATE_SUCCESS; },
                                   this),
                   LV2_STATE_SUCCESS);
    }

    void restoreFrom (const Host& other)
    {
        ASSERT_EQ (instance->restore ([] (LV2_State_Handle handle, std::uint32_t key, size_t* size, std::uint32_t* type, std::uint32_t* flags) -> const void*
                                      {
                                          const auto& from = *static_cast<const Host*> (handle);
                                          if (key != from.savedKey)
                                              return nullptr;
                                          *size = from.saved.size();
                                          *type = from.savedType;
                                          *flags = LV2_STATE_IS_POD;
                                          return from.saved.data(); },
                                      const_cast<Host*> (&other)),
                   LV2_STATE_SUCCESS);
    }
};
} // namespace lv2instance

using lv2instance::Host;

// A host that sets ports and saves before any run (a script, a deactivated plug-in)
// keeps those values in the state beside its ports; a value the plug-in set itself,
// under a port the host has not moved, is kept too.
TEST (Lv2Instance, SaveKeepsTheHostsLatestPortValues)
{
    Host host;
    ASSERT_NE (host.instance, nullptr);
    host.instance->activate();
    host.instance->run (64);

    host.port ("amount") = 150.0f;
    host.port ("mode") = 2.0f;
    host.instance->getProcessor().getParameters()[0]->setValueNotifyingHost (0.25f); // input_gain, its own
    const auto ownGain = host.parameter ("input_gain");
    host.save();
    EXPECT_FLOAT_EQ (host.parameter ("amount"), 150.0f);
    EXPECT_EQ (host.parameter ("mode"), 2.0f);
    EXPECT_FLOAT_EQ (host.parameter ("input_gain"), ownGain);

    // Restored in either order of ports and state, a fresh instance holds what was saved.
    for (const auto portsFirst : {true, false})
    {
        SCOPED_TRACE (portsFirst ? "ports, then state" : "state, then ports");
        Host reopened;
        reopened.instance->activate();
        reopened.instance->run (64);
        if (portsFirst)
        {
            reopened.controls = host.controls;
            reopened.instance->run (64);
            reopened.restoreFrom (host);
        }
        else
        {
            reopened.restoreFrom (host);
            reopened.controls = host.controls;
        }
        reopened.instance->run (64);
        EXPECT_FLOAT_EQ (reopened.parameter ("amount"), 150.0f);
        EXPECT_EQ (reopened.parameter ("mode"), 2.0f);
        EXPECT_FLOAT_EQ (reopened.parameter ("input_gain"), ownGain);
    }
}

// Untouched ports leave every parameter at exactly its own default.
TEST (Lv2Instance, DefaultPortsGiveExactlyTheDefaults)
{
    Host host;
    ASSERT_NE (host.instance, nullptr);
    host.instance->activate();
    host.instance->run (64);
    for (auto* parameter : host.instance->getProcessor().getParameters())
        EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameter->getName (64);
}
