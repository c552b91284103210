#include "convolution/Convolution2.h"
#include "convolution/ImpulseResponseTable.h"
#include "plugin/ResourceTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kelotest
{
namespace
{
/** Decoded impulse responses live only while some reverb holds them, and each
    test builds and drops a whole Kelo Pro, which would decode all fourteen again.
    A host with one instance open keeps them; so does this environment, for the
    whole test program. */
class KeepImpulseResponsesDecoded : public ::testing::Environment
{
public:
    void SetUp() override
    {
        for (const auto& row : zufx::ImpulseResponseTable::getRows())
        {
            auto info = zufx::Convolution2::makeIRInfo (row.resourceName, row.fileName, row.baseDecayTime,
                                                        {row.factorRatePairs.begin(), row.factorRatePairs.end()});
            if (info->load (&BinaryData::getNamedResource))
                kept.push_back (std::move (info));
        }
    }

    void TearDown() override { kept.clear(); }

private:
    std::vector<std::unique_ptr<zufx::Convolution2::IRInfo>> kept;
};

[[maybe_unused]] auto* const keeper = ::testing::AddGlobalTestEnvironment (new KeepImpulseResponsesDecoded);
} // namespace
} // namespace kelotest
