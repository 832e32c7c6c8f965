// ShutupSysSound: the current sound of an event emptied in the user's registry.
#include "controls/kxSound.h"

#include "Runtime/kxRegistry.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Registry.h"

#include <gtest/gtest.h>

namespace {

TEST(kxSoundShutup, EmptiesTheEventsSoundOnlyWhenItsKeyExists) {
    const std::string Key = "AppEvents\\Schemes\\Apps\\Explorer\\Navigating\\.Current";
    TkxRegistry Registry;
    Registry.DeleteKey("\\AppEvents\\Schemes\\Apps\\Explorer\\Navigating");
    ShutupSysSound(24);
    EXPECT_FALSE(Registry.KeyExists("\\" + Key)); // a missing key is not made
    RegWriteString(win::HKEY_CURRENT_USER, Key, "", "/usr/share/sounds/start.wav");
    RegWriteString(win::HKEY_CURRENT_USER, Key, "Other", "kept");
    ShutupSysSound(24);
    ASSERT_TRUE(Registry.OpenKey("\\" + Key, false));
    EXPECT_TRUE(Registry.ValueExists(""));
    EXPECT_EQ(Registry.GetDataSize(""), 1); // the empty text and its terminator
    EXPECT_EQ(Registry.ReadString("Other", "-"), "kept");
    Registry.CloseKey();
    EXPECT_THROW(ShutupSysSound(25), vcl::ERangeError);
    EXPECT_THROW(ShutupSysSound(-1), vcl::ERangeError);
    Registry.DeleteKey("\\AppEvents\\Schemes\\Apps\\Explorer\\Navigating");
}

} // namespace
