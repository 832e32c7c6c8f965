/*
 * Checks what Update does to Enabled for a TkxCustomAction and for a plain vcl::TAction, with and
 * without handlers, and for which of the two a TkxControlActionLink counts the glyph number as
 * linked.
 */
#include "controls/kxActnList.h"

#include <gtest/gtest.h>

namespace {

TEST(kxActnList, ACustomActionShowsOneGlyphAndIsDisabledWithoutHandler) {
    TkxCustomAction Action(nullptr);
    EXPECT_EQ(Action.NumGlyphs(), 1);
    EXPECT_TRUE(Action.DisableIfNoHandler());
    EXPECT_TRUE(Action.Enabled());
    // Enabled starts true even without a handler; the lookup happens in Update, so each change of
    // OnExecute shows only after the next call.
    Action.Update();
    EXPECT_FALSE(Action.Enabled());
    Action.OnExecute = [](vcl::TObject*) {};
    Action.Update();
    EXPECT_TRUE(Action.Enabled());
    // An update handler that takes the update leaves Enabled to it.
    Action.OnExecute = nullptr;
    Action.OnUpdate = [&](vcl::TObject*) {};
    Action.Update();
    EXPECT_TRUE(Action.Enabled());
}

TEST(kxActnList, APlainActionKeepsItsStateWithoutHandler) {
    vcl::TAction Action(nullptr);
    EXPECT_FALSE(Action.DisableIfNoHandler());
    Action.Update();
    EXPECT_TRUE(Action.Enabled());
}

TEST(kxActnList, TheLinkKnowsTheGlyphCountOnlyOfThePackagesActions) {
    vcl::TControl Control(nullptr);
    TkxControlActionLink Link(&Control);
    EXPECT_FALSE(Link.IsNumGlyphsLinked());
    TkxCustomAction Own(nullptr);
    Link.SetAction(&Own);
    EXPECT_TRUE(Link.IsNumGlyphsLinked());
    Link.SetNumGlyphs(4);
    EXPECT_EQ(Own.NumGlyphs(), 1);
    vcl::TAction Plain(nullptr);
    Link.SetAction(&Plain);
    EXPECT_FALSE(Link.IsNumGlyphsLinked());
    // Plain and Own are destroyed before Link, so the link must let go of its action first.
    Link.SetAction(nullptr);
}

} // namespace
