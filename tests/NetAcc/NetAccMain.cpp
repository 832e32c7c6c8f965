// The library's unit initialisations run once for the whole test program, as in the
// programs that link it.
#include "NetAcc/kxNetAccUnits.h"

#include <gtest/gtest.h>

namespace {

class NetAccUnits : public testing::Environment {
public:
    void SetUp() override { kxNetAccInitialization(); }
    void TearDown() override { kxNetAccFinalization(); }
};

const auto* const kUnits = testing::AddGlobalTestEnvironment(new NetAccUnits());

} // namespace
