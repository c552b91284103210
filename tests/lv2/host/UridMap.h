#pragma once

#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <map>
#include <string>

/** A host's URID map and unmap over one table, for the bare test hosts. Mapping
    may allocate: a host maps what it needs before audio runs. */
struct UridMap
{
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map{this, [] (LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID
                     {
                         auto& ids = static_cast<UridMap*> (handle)->ids;
                         return ids.emplace (uri, (LV2_URID) ids.size() + 1).first->second;
                     }};
    LV2_URID_Unmap unmap{this, [] (LV2_URID_Unmap_Handle handle, LV2_URID id) -> const char*
                         {
                             for (const auto& [uri, known] : static_cast<UridMap*> (handle)->ids)
                                 if (known == id)
                                     return uri.c_str();
                             return nullptr;
                         }};
    LV2_Feature mapFeature{LV2_URID__map, &map};
    LV2_Feature unmapFeature{LV2_URID__unmap, &unmap};
    LV2_URID id (const char* uri) { return map.map (this, uri); }
};
