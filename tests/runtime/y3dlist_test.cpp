// Named lists: the walk idiom, removal during a walk, insertion by position and by name, searches
// and the file-name patterns of directory scans.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/y3dlist.h"
#include "tests/support/ytestsupport.h"

// Names from front to back through the walk idiom; also checks the back links agree.
static std::string s_Names(Y3DLIST *l)
{
    std::string fwd, back;
    Y3D_ListRewind(l);
    while (const char *n = Y3D_ListNext(l, nullptr, nullptr))
        fwd += std::string(fwd.empty() ? "" : ",") + n;
    for (Y3DLISTNODE *n = l->last; n; n = n->prev)
        back = std::string(n->name ? n->name : "_@@_") + (back.empty() ? "" : ",") + back;
    EXPECT_EQ(fwd, back);
    return fwd;
}

static Y3DLIST *s_List(std::vector<const char *> names)
{
    Y3DLIST *l = Y3D_ListCreate();
    int key = 0;
    for (const char *n : names)
        Y3D_ListAppend(l, n, key++, nullptr);
    return l;
}

TEST(NamedListTest, WalkVisitsEveryNodeOnceAndNamesUnnamedOnes)
{
    Y3DLIST *l = Y3D_ListCreate();
    int d1, d2;
    char own[] = "tex";
    Y3D_ListAppend(l, own, 7, &d1);
    own[0] = 'X';   // the list keeps its own copy
    Y3D_ListAppend(l, nullptr, 8, &d2);
    Y3D_ListPrepend(l, "longername", 6, nullptr);
    EXPECT_EQ(l->count, 3);
    EXPECT_EQ(l->maxNameLen, 10);

    Y3D_ListRewind(l);
    int32_t key;
    void *data;
    EXPECT_STREQ(Y3D_ListNext(l, &key, &data), "longername");
    EXPECT_STREQ(Y3D_ListNext(l, &key, &data), "tex");
    EXPECT_EQ(key, 7);
    EXPECT_EQ(data, &d1);
    EXPECT_STREQ(Y3D_ListNext(l, &key, &data), Y3D_LIST_NONAME);
    EXPECT_EQ(key, 8);
    EXPECT_EQ(data, &d2);
    EXPECT_EQ(Y3D_ListNext(l, &key, &data), nullptr);

    // Wrapping steps go round; backward steps mirror forward ones.
    EXPECT_STREQ(Y3D_ListNextWrap(l, nullptr, nullptr), "longername");
    Y3D_ListRewindLast(l);
    EXPECT_STREQ(Y3D_ListPrev(l, nullptr, nullptr), Y3D_LIST_NONAME);
    EXPECT_STREQ(Y3D_ListPrev(l, nullptr, nullptr), "tex");
    EXPECT_STREQ(Y3D_ListPrev(l, nullptr, nullptr), "longername");
    EXPECT_EQ(Y3D_ListPrev(l, nullptr, nullptr), nullptr);
    EXPECT_STREQ(Y3D_ListPrevWrap(l, nullptr, nullptr), Y3D_LIST_NONAME);
    Y3D_ListSkipBackWrap(l);   // cursor was on "tex": now on "longername"
    EXPECT_STREQ(Y3D_ListNext(l, nullptr, nullptr), "longername");
    Y3D_ListRewindLast(l);
    Y3D_ListSkipWrap(l);   // past the end
    Y3D_ListSkipWrap(l);   // from the first node on
    EXPECT_STREQ(Y3D_ListNext(l, nullptr, nullptr), "tex");

    Y3D_ListRemoveName(l, "longername");
    EXPECT_EQ(l->maxNameLen, 10);   // never lowered
    Y3D_ListFree(l);

    EXPECT_EQ(Y3D_ListNext(nullptr, &key, &data), nullptr);
    EXPECT_EQ(Y3D_ListFindName(nullptr, "a", nullptr, nullptr), -1);
}

TEST(NamedListTest, RemoveCurrentDuringAWalkRemovesExactlyTheStepsTaken)
{
    Y3DLIST *l = s_List({"a", "b", "c", "d", "e"});
    Y3D_ListRewind(l);
    std::string seen;
    while (const char *n = Y3D_ListNext(l, nullptr, nullptr)) {
        seen += n;
        if (strcmp(n, "b") == 0 || strcmp(n, "c") == 0 || strcmp(n, "e") == 0)
            Y3D_ListRemoveCurrent(l);   // "e": the cursor is past the end, so the last node goes
    }
    EXPECT_EQ(seen, "abcde");
    EXPECT_EQ(s_Names(l), "a,d");
    EXPECT_EQ(l->count, 2);

    // Right after a rewind no step has been taken: nothing to remove.
    Y3D_ListRewind(l);
    Y3D_ListRemoveCurrent(l);
    EXPECT_EQ(l->count, 2);
    Y3D_ListFree(l);
}

TEST(NamedListTest, RemovingTheCursorNodeLetsTheWalkGoOn)
{
    Y3DLIST *l = s_List({"a", "b", "b", "c"});
    Y3D_ListRewind(l);
    Y3D_ListNext(l, nullptr, nullptr);   // cursor on the first "b"
    Y3D_ListRemoveName(l, "b");
    EXPECT_STREQ(Y3D_ListNext(l, nullptr, nullptr), "c");
    EXPECT_EQ(Y3D_ListNext(l, nullptr, nullptr), nullptr);

    Y3D_ListFindKey(l, 3, nullptr);   // cursor on "c"
    Y3D_ListRemoveIndex(l, 1);
    EXPECT_EQ(Y3D_ListNext(l, nullptr, nullptr), nullptr);
    Y3D_ListRemoveIndex(l, 5);   // beyond the last: nothing
    EXPECT_EQ(s_Names(l), "a");
    Y3D_ListFree(l);
}

TEST(NamedListTest, InsertAtPositions)
{
    struct {
        int position;
        const char *want;
    } cases[] = {{0, "a,new,b,c"}, {1, "a,b,new,c"}, {2, "a,b,c,new"}, {9, "a,b,c,new"}, {-1, "new,a,b,c"}};
    for (auto &c : cases) {
        Y3DLIST *l = s_List({"a", "b", "c"});
        Y3DLISTNODE *n = Y3D_ListInsertAt(l, c.position, "new", 0, nullptr);
        EXPECT_EQ(l->cursor, n);
        EXPECT_EQ(s_Names(l), c.want) << c.position;
        EXPECT_EQ(l->count, 4);
        Y3D_ListFree(l);
    }
    Y3DLIST *empty = Y3D_ListCreate();
    Y3D_ListInsertAt(empty, 3, "only", 0, nullptr);
    EXPECT_EQ(s_Names(empty), "only");
    Y3D_ListFree(empty);
}

TEST(NamedListTest, InsertSortedPlacesEqualNames)
{
    struct {
        const char *name;
        int32_t newPos;   // where the new node (key 99) lands
        const char *want;
    } cases[] = {
        {"b", 1, "a,b,b,c"},   // in front of the equal name
        {"c", 3, "a,b,c,c"},   // equal to the last: behind it
        {"a", 0, "a,a,b,c"},   // equal to the first: in front
        {"bb", 2, "a,b,bb,c"},
        {"0", 0, "0,a,b,c"},
        {"z", 3, "a,b,c,z"},
    };
    for (auto &c : cases) {
        Y3DLIST *l = s_List({"a", "b", "c"});
        ASSERT_NE(Y3D_ListInsertSorted(l, c.name, 99, nullptr), nullptr);
        EXPECT_EQ(s_Names(l), c.want) << c.name;
        void *data;
        EXPECT_EQ(Y3D_ListFindKey(l, 99, &data), c.newPos) << c.name;
        Y3D_ListFree(l);
    }
    Y3DLIST *l = Y3D_ListCreate();
    EXPECT_EQ(Y3D_ListInsertSorted(l, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(l->count, 0);
    Y3D_ListFree(l);
}

TEST(NamedListTest, SearchesAndNth)
{
    Y3DLIST *l = s_List({"x", "dup", "y", "dup", "z"});
    int32_t key = -5;
    void *data;
    EXPECT_EQ(Y3D_ListFindName(l, "dup", &key, &data), 1);
    EXPECT_EQ(key, 1);
    EXPECT_EQ(Y3D_ListFindNameLast(l, "dup", &key, &data), 3);
    EXPECT_EQ(key, 3);
    EXPECT_STREQ(Y3D_ListNext(l, nullptr, nullptr), "dup");   // the cursor is on the found node
    EXPECT_EQ(Y3D_ListFindName(l, "DUP", nullptr, nullptr), -1);
    EXPECT_EQ(Y3D_ListFindName(l, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(Y3D_ListFindKey(l, 4, nullptr), 4);
    EXPECT_EQ(Y3D_ListFindKey(l, 40, nullptr), -1);

    for (int pos = 0; pos < 5; pos++) {   // both halves: walked from the nearer end
        EXPECT_STREQ(Y3D_ListNth(l, &key, nullptr, pos), std::vector<const char *>({"x", "dup", "y", "dup", "z"})[pos]);
        EXPECT_EQ(key, pos);
    }
    Y3D_ListNth(l, nullptr, nullptr, 2);
    Y3DLISTNODE *cursor = l->cursor;
    EXPECT_EQ(Y3D_ListNth(l, nullptr, nullptr, -1), nullptr);
    EXPECT_EQ(Y3D_ListNth(l, nullptr, nullptr, 5), nullptr);
    EXPECT_EQ(l->cursor, cursor);   // a refused position leaves the cursor
    Y3D_ListFree(l);
}

TEST(NamedListTest, CopyAndFreeWithData)
{
    Y3DLIST *l = Y3D_ListCreate();
    Y3D_ListAppend(l, "a", 1, malloc(8));
    Y3D_ListAppend(l, nullptr, 2, malloc(8));
    Y3D_ListAppend(l, "c", 3, nullptr);
    Y3D_ListRewind(l);
    Y3D_ListNext(l, nullptr, nullptr);
    Y3DLISTNODE *cursor = l->cursor;
    Y3DLIST *copy = Y3D_ListCopy(l);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(l->cursor, cursor);
    EXPECT_EQ(s_Names(copy), "a,_@@_,c");
    EXPECT_NE(copy->first->name, l->first->name);   // its own name copies
    EXPECT_EQ(copy->first->next->name, nullptr);
    EXPECT_EQ(copy->first->next->data, l->first->next->data);
    Y3D_ListFree(copy);   // the data stay with l

    void *kept = l->first->data;
    Y3D_ListRemoveData(l, kept);   // removes the node, not its data
    EXPECT_EQ(l->count, 2);
    free(kept);
    Y3D_ListFreeWithData(l);   // frees the remaining block; ASan reports anything left
}

TEST(NamedListTest, RemoveNameFreeDataFreesEveryMatch)
{
    Y3DLIST *l = Y3D_ListCreate();
    Y3D_ListAppend(l, "m", 0, malloc(4));
    Y3D_ListAppend(l, "n", 0, nullptr);
    Y3D_ListAppend(l, "m", 0, malloc(4));
    Y3D_ListRemoveNameFreeData(l, "m");
    EXPECT_EQ(s_Names(l), "n");
    Y3D_ListRemoveName(l, nullptr);
    EXPECT_EQ(l->count, 1);
    Y3D_ListFree(l);
}

TEST(NamedListTest, AddMatchingPatterns)
{
    struct {
        const char *pattern, *name;
        bool added;
    } cases[] = {
        {"*.tga", "tree.tga", true},
        {"*.tga", ".hidden.tga", false},
        {"*.tga", "tree.tga.bak", false},   // "*" stops at the first "." and never backtracks
        {"a?.txt", "a.txt", true},          // "?" takes nothing at a "."
        {"a?.txt", "ab.txt", true},
        {"a?.txt", "abc.txt", false},
        {"*", "anything", true},
        {"tex*", "texture.bmp", true},
        {"*.TGA", "tree.tga", false},       // case counts
        {"a*?", "ab", true},                // the name ends while looking for "?": "?" takes nothing
        {"a*x", "abc", false},
        {"abc", "ab", false},
        {"ab", "abc", false},
    };
    for (auto &c : cases) {
        Y3DLIST *l = Y3D_ListCreate();
        Y3DLISTNODE *n = Y3D_ListAddMatching(l, c.name, c.pattern, 0);
        EXPECT_EQ(n != nullptr, c.added) << c.pattern << " " << c.name;
        EXPECT_EQ(l->count, c.added ? 1 : 0);
        Y3D_ListFree(l);
    }
    Y3DLIST *l = Y3D_ListCreate();
    for (const char *n : {"c.tga", "a.tga", "b.bmp", "b.tga"})
        Y3D_ListAddMatching(l, n, "*.tga", 1);
    EXPECT_EQ(s_Names(l), "a.tga,b.tga,c.tga");
    Y3D_ListFree(l);
}
