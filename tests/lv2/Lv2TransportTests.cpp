#include "products/lv2/Lv2Transport.h"

#include "TransportAtoms.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using kelo::lv2::TransportPlayHead;
using namespace transportatoms;

namespace lv2transport
{
namespace
{
struct UridMap
{
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map{this, [] (LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID
                     {
                         auto& known = static_cast<UridMap*> (handle)->ids;
                         return known.emplace (uri, (LV2_URID) known.size() + 1).first->second;
                     }};
};

/** The tempo the play head reports: 0 for none. */
double tempoOf (const TransportPlayHead& playHead)
{
    const auto position = playHead.getPosition();
    return position.hasValue() && position->getBpm().hasValue() ? *position->getBpm() : 0.0;
}
} // namespace

// Every buffer ends where an unreadable page starts: a read past what the sizes allow
// crashes the test, a size that wraps hangs it. Before each, the host said 100 BPM.
TEST (Lv2Transport, ReadsWithinTheSizesThatEncloseEachPart)
{
    UridMap urids;
    Forge forge{urids.map};
    PageEnd pageEnd;
    for (const auto& c : transportCases (urids.map))
    {
        TransportPlayHead playHead (&urids.map, 48000.0);
        playHead.read (*pageEnd.place (forge.sequence (forge.tempoEvent (100.0f)).data));
        ASSERT_EQ (tempoOf (playHead), 100.0);
        playHead.read (*pageEnd.place (c.buffer.data));
        EXPECT_EQ (tempoOf (playHead), c.tempo) << c.name;
    }
}
} // namespace lv2transport
