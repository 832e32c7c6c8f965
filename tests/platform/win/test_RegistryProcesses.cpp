// Two programs writing one hive at the same time.
#include "test_RegistrySupport.h"

using namespace win;
using namespace regtest;

TEST_F(RegistryTest, TwoProcessesWritingOneHiveLoseNothing) {
    const int count = 300;
    const std::string user = (FDir / "user").string(), machine = (FDir / "machine").string();
    std::vector<int> codes = RunWriters(FDir, {{"registry", user, machine, "eins", std::to_string(count)},
                                               {"registry", user, machine, "zwei", std::to_string(count)}});
    EXPECT_EQ(codes, (std::vector<int>{0, 0}));
    SetRegistryLocation(LocationIn(FDir));
    Key key;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Concurrent", KEY_READ, key), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(key).size(), size_t(2 * count));
    for (const char* prefix : {"eins", "zwei"}) {
        for (int i = 0; i < count; ++i) {
            const std::string name = prefix + std::to_string(i);
            Read r = Query(key, name.c_str());
            ASSERT_EQ(r.result, ERROR_SUCCESS) << name;
            EXPECT_EQ(r.data, std::string(reinterpret_cast<const char*>(&i), 4)) << name;
        }
    }
    Key keys;
    ASSERT_EQ(Open(key, "Keys", KEY_READ, keys), ERROR_SUCCESS);
    EXPECT_EQ(SubKeys(keys).size(), size_t(2 * count / 10));
}
