// The library's unit initialisations run once for the whole test program, as in the
// programs that link it.
#include "NetAcc/kxNetAccUnits.h"
#include "NetAcc/kxWinSocket.h"
#include "platform/win/Winsock.h"

#include <gtest/gtest.h>

namespace {

win::HMODULE gLibraryAfterUnits = reinterpret_cast<win::HMODULE>(1);
int gStartsAfterUnits = -1;

class NetAccUnits : public testing::Environment {
public:
    void SetUp() override {
        int before = win::WinsockStartupCount();
        kxNetAccInitialization();
        gLibraryAfterUnits = GWinsockLibrary;
        gStartsAfterUnits = win::WinsockStartupCount() - before;
    }
    void TearDown() override { kxNetAccFinalization(); }
};

// The initialisations alone load no Winsock for the stack; only the mail unit's 1.1 start
// counts.
TEST(NetAccUnits, TheInitialisationsLeaveTheBindingUnloaded) {
    EXPECT_EQ(gLibraryAfterUnits, nullptr);
    EXPECT_EQ(gStartsAfterUnits, 1);
}

const auto* const kUnits = testing::AddGlobalTestEnvironment(new NetAccUnits());

} // namespace
