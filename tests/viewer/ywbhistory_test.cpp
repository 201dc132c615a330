// Viewer page history: what enters it, how travels and new visits move the index, and the texts
// that tips and menus show.
#include <gtest/gtest.h>

#include <string>

#include "viewer/ywbhistory.h"

static std::string s_Text(const ViewerHistory &h, int position)
{
    char out[YWB_HISTORY_TEXT_ROOM];
    h.GetShortText(position, out);
    return out;
}

// Web pages and file: pages (the window lets only the world's own pages through) enter.
TEST(ViewerHistory, OnlyPagesEnterWithTheSchemeComparedWithoutCase)
{
    ViewerHistory h;
    EXPECT_FALSE(h.Add("ftp://a.com/", nullptr, true));
    EXPECT_FALSE(h.Add("about:blank", nullptr, true));
    EXPECT_FALSE(h.Add("javascript:void(0)", nullptr, true));
    EXPECT_FALSE(h.Add(nullptr, nullptr, true));
    EXPECT_TRUE(h.Add("HTTP://A.COM/", nullptr, true));
    EXPECT_TRUE(h.Add("FILE:///world/pages/x.html", nullptr, true));
    EXPECT_TRUE(h.Add("https://b.com/", "B", true));
    EXPECT_EQ(h.Count(), 3);
    EXPECT_EQ(h.Index(), 3);
    EXPECT_STREQ(h.GetCurrentTitle(), "B");
    EXPECT_TRUE(h.Back());
    EXPECT_STREQ(h.GetCurrentUrl(), "FILE:///world/pages/x.html");
}

TEST(ViewerHistory, BackForwardAndTravelsMoveTheIndex)
{
    ViewerHistory h;
    EXPECT_FALSE(h.Back());   // empty: stays 0
    EXPECT_EQ(h.Index(), 0);
    h.Add("http://a/", nullptr, true);
    h.Add("http://b/", nullptr, true);
    h.Add("http://a/", nullptr, true);   // the same page twice
    EXPECT_FALSE(h.Forward());           // at the last entry
    EXPECT_EQ(h.Index(), 3);
    EXPECT_TRUE(h.Back());
    EXPECT_TRUE(h.Back());
    EXPECT_TRUE(h.Back());
    EXPECT_EQ(h.Index(), 0);
    EXPECT_EQ(h.GetCurrentUrl(), nullptr);
    EXPECT_TRUE(h.Forward());
    // A travel lands on the first entry with its URL.
    h.Back();
    EXPECT_TRUE(h.Add("HTTP://A/", nullptr, false));
    EXPECT_EQ(h.Index(), 1);
    EXPECT_EQ(h.Count(), 3);
}

TEST(ViewerHistory, ANewVisitAfterGoingBackDropsTheEntriesAhead)
{
    ViewerHistory h;
    for (const char *u : {"http://1/", "http://2/", "http://3/", "http://4/"})
        h.Add(u, nullptr, true);
    h.Back();
    h.Back();   // on 2
    EXPECT_TRUE(h.Add("http://5/", nullptr, true));
    EXPECT_EQ(h.Count(), 3);
    EXPECT_EQ(h.Index(), 3);
    EXPECT_STREQ(h.GetCurrentUrl(), "http://5/");
    EXPECT_FALSE(h.Forward());
    // From before the first entry a visit starts the list anew.
    h.Back();
    h.Back();
    h.Back();
    h.Add("http://6/", nullptr, true);
    EXPECT_EQ(h.Count(), 1);
    EXPECT_EQ(h.Index(), 1);
}

TEST(ViewerHistory, CurrentUrlAndTitleReplacement)
{
    ViewerHistory h;
    EXPECT_FALSE(h.SetCurrentUrl("http://x/"));   // no current entry
    EXPECT_FALSE(h.SetCurrentTitle("t"));
    h.Add("http://a.com/", nullptr, true);
    EXPECT_FALSE(h.SetCurrentUrl(nullptr));
    EXPECT_TRUE(h.SetCurrentUrl("HTTP://A.COM/"));   // equal without case: no change
    EXPECT_STREQ(h.GetCurrentUrl(), "http://a.com/");
    EXPECT_TRUE(h.SetCurrentUrl("http://a.com/moved"));
    EXPECT_STREQ(h.GetCurrentUrl(), "http://a.com/moved");
    EXPECT_EQ(h.GetCurrentTitle(), nullptr);
    EXPECT_TRUE(h.SetCurrentTitle("Title"));
    EXPECT_STREQ(h.GetCurrentTitle(), "Title");
}

TEST(ViewerHistory, TextsAreCutAt48BytesWithDotsOnlyWhenCut)
{
    ViewerHistory h;
    std::string t48(48, 'x'), t60(60, 'y');
    h.Add("http://no-title/", nullptr, true);
    h.Add("http://48/", t48.c_str(), true);
    h.Add("http://60/", t60.c_str(), true);
    EXPECT_EQ(s_Text(h, 1), "http://no-title/");
    EXPECT_EQ(s_Text(h, 2), t48);
    EXPECT_EQ(s_Text(h, 3), std::string(48, 'y') + "...");
    EXPECT_EQ(s_Text(h, 0), "");
    EXPECT_EQ(s_Text(h, 4), "");
    char small[8];
    h.GetEntryText(3, small, 4);
    EXPECT_EQ(std::string(small, 4), "yyyy");
}
