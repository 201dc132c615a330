// Find menus and the URL locator.
#include "building/find/yflocate.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "building/find/yflmenufiles.h"
#include "building/leasing/ylwmsg.h"
#include "client/shell/ycconfig.h"
#include "client/shell/ycevent.h"
#include "client/view/ycmarkers.h"
#include "client/view/ycmove.h"
#include "client/view/ycuser.h"
#include "client/web/ycweblib.h"
#include "community/avatars/ycavatar.h"
#include "community/chat/ycchatrooms.h"
#include "community/places/yflfavorites.h"
#include "community/places/yfllandmarks.h"
#include "gui/ycdialog.h"
#include "gui/ycedittext.h"
#include "gui/ycgui.h"
#include "gui/yclistbox.h"
#include "gui/ycmenu.h"
#include "platform/http/plurl.h"
#include "runtime/net/ycomm.h"
#include "runtime/net/ymessage.h"
#include "runtime/ylog.h"
#include "world/ycscenemgr.h"
#include "world/ymscene.h"

namespace {

// The menus' records.
std::vector<yflCategory_t> s_categories;
// Menu items for s_named and s_engines carry the record's index plus 1 as their data, so that 0
// can mean an item without a record.
std::vector<yflCommunity_t> s_named;
std::vector<yflSearchEngine_t> s_engines;
ycGUIWidget_t *s_communityMenu = nullptr, *s_searchMenu = nullptr, *s_chatMenu = nullptr;
// 0 means that no named community was added; added items have nonzero indexes.
int s_firstNamed = 0;   // item index of the first named community in the Community menu

// The keyword search.
ycGUIWidget_t *s_keyDialog = nullptr, *s_keyText = nullptr;
std::string s_keyword;

// The locate requests waiting for their answers, oldest first.
struct Pending {
    // Sent with the request and matched against the answer's token, since answers may come in
    // another order than the requests.
    uint32_t token;
    ycLocateCallback_t callback;
};
std::vector<Pending> s_pending;
// Keeps counting across ycLocateShutdown, so a late answer to a request from before it does not
// match the next new one.
uint32_t s_lastToken = 0;

// Chat Selection: each list item's data is its index here.
struct Room {
    std::string name;
    uint32_t number;
};
std::vector<Room> s_rooms;
ycGUIWidget_t *s_chatDialog = nullptr, *s_chatList = nullptr;
// 1 while the list shows the "All" choice; yflChatListAddRoom then also takes rooms without
// members.
int s_allRooms = 0;
// Holds the exterior room being flown to; it has meaning only while s_roomChosen is 1.
Room s_chosenRoom;
int s_roomChosen = 0;

int s_SceneId(void)
{
    return ycSceneMgrGetSceneId(ycSceneMgrCurrentScene());
}

// target is x, y, z in world units. Returns 1 without a camera, otherwise the result of the flight
// setup.
int s_Fly(float *target)
{
    ygCamera *c = ycUserPositionCamera();
    if (!c)
        return 1;
    return ycFlightSetup(c, target, 0.01f, 0.0f, 10.0f);
}

int s_Send(int msgId, const void *record)
{
    return ymSendChannel(YC_APP_CHANNEL, 0, 0, msgId, record);
}

// Both the configured search address and those from "SearchEng" pass through here, so the check
// for http or https covers the two sources.
void s_OpenUrl(const char *url)
{
    if (!url || !plUrlIsWeb(url)) {
        ylLogWrite(YL_ERROR, "yflSearchMenuCB: not an http or https address: %s", url ? url : "");
        return;
    }
    ycFetchUrl(url, 0);
    ycShowDocViewer();
}

// Copies the buffer into a string and frees it. found tells a missing file from an empty one, as
// both return an empty string.
std::string s_ReadFile(const char *name, bool *found)
{
    size_t size = 0;
    char *text = yflReadFile(name, &size);
    *found = text != nullptr;
    std::string s = text ? std::string(text, size) : std::string();
    delete[] text;
    return s;
}

// cut is the count returned by the yflRead functions; nothing is logged when it is 0.
void s_LogCut(const char *who, const char *file, int cut, int limit)
{
    if (cut)
        ylLogWrite(YL_WARNING, "%s: %d lines of <%s> longer than %d characters were read in pieces", who, cut, file,
                   limit);
}

// Going to a location id (world units 4 qx, 4 qy): back to the world first, then travel or flight.
void s_GoTo(uint32_t locationId)
{
    ycEventRepaint();
    uint32_t qx = 0, qy = 0;
    ymLocationIdToXY(locationId, &qx, &qy);
    // Location ids stand for places in the world scene, so any other scene is left first, back to
    // where the world camera stood, or to the origin without one.
    if (s_SceneId() != YC_SCENE_WORLD) {
        const ygCamera *w = ycSceneMgrGetWorldCamera();
        ycSceneMgrChangeScene("world", w ? w->x : 0, w ? w->y : 0, w ? w->z : 0, w ? w->heading : 0, w ? w->pitch : 0);
    }
    // Fetched after the scene change, so that the distance is measured from the camera in use now.
    ygCamera *c = ycUserPositionCamera();
    if (!c)
        return;
    // One location step is 4 world units: qx 10 gives x 40. The height starts as the camera's own
    // and is kept for a flight.
    float target[3] = {(float)qx * 4.0f, (float)qy * 4.0f, c->z};
    float dx = target[0] - c->x, dy = target[1] - c->y;
    if (std::sqrt(dx * dx + dy * dy) > YFL_FLY_DISTANCE) {
        s_Fly(target);
        return;
    }
    // For short travel the target is put at the scene's height there; without a current scene it
    // keeps the camera's height.
    if (ygObject_t *scene = ycSceneMgrCurrentScene())
        target[2] = ymSceneGetHeight(scene, target[0], target[1], 1e38f, 1);
    ygTravelSetup(c, target, nullptr, 0.01f, 0.0f);
}

// Shared filter of the menu, list and dialog callbacks. They cast payload to their own event type
// right after it, so a null payload must be turned away here.
bool s_Notified(uint32_t kind, uint32_t message, void *payload)
{
    return kind == GUI_CALL_NOTIFY && message == GUI_MSG_NOTIFY && payload;
}

uint32_t yflCommunityMenuCB(ycGUIWidget_t *, uint32_t kind, uint32_t message, void *payload)
{
    if (!s_Notified(kind, message, payload))
        return 0;
    int index = ((ycMenuEvent_t *)payload)->index;
    uintptr_t data = ycMenuGetItemData(s_communityMenu, index);
    // Items before s_firstNamed are the category submenus. The item data is the record's index
    // plus 1, hence the range 1 to size and the data - 1.
    if (s_firstNamed && index >= s_firstNamed && data >= 1 && data <= s_named.size())
        s_GoTo(s_named[data - 1].locationId);
    return 0;
}

// One callback serves all category menus; the menu's user data, set in s_CreateCatMenu, says which
// category it belongs to.
uint32_t yflCategoryMenuCB(ycGUIWidget_t *menu, uint32_t kind, uint32_t message, void *payload)
{
    if (!s_Notified(kind, message, payload))
        return 0;
    uintptr_t category = ycGUIWidgetGetUserData(menu);
    int index = ((ycMenuEvent_t *)payload)->index;
    // ycLocateShutdown empties the categories without touching the menus, so the index is checked
    // on each call.
    if (category >= s_categories.size())
        return 0;
    // Item 1 is "Regional Center", item 2 the separator, and communities start at item 3. With 4
    // communities the vector holds 5 records, and items 3 to 6 map to records 0 to 3; the size() -
    // 1 keeps the category's own record out of that range.
    const std::vector<yflCommunity_t> &c = s_categories[category].communities;
    if (index == 1)
        s_GoTo(c.back().locationId);   // "Regional Center": the category's own record
    else if (index > 2 && (size_t)(index - 3) < c.size() - 1)
        s_GoTo(c[(size_t)(index - 3)].locationId);
    return 0;
}

uint32_t yflKeyDialogCB(ycGUIWidget_t *, uint32_t kind, uint32_t message, void *payload)
{
    if (!s_Notified(kind, message, payload) || ((ycDialogEvent_t *)payload)->id != GUI_DIALOG_OK)
        return 0;
    const char *text = ycEditTextGetText(s_keyText);
    // Kept after sending because the answer is shown under this keyword by yflKeywordRespProc.
    s_keyword.assign(text ? text : "", text ? strnlen(text, 255) : 0);
    ylwMsgKeywordReq_t r = {};
    snprintf(r.keyword, sizeof r.keyword, "%s", s_keyword.c_str());
    // Turns world units back into location steps, the inverse of the factor 4 in s_GoTo: x 40
    // gives 10. Without a camera the location stays 0.
    if (ygCamera *c = ycUserPositionCamera())
        r.location = ymLocationIdFromXY((uint32_t)(c->x * 0.25f), (uint32_t)(c->y * 0.25f));
    ylLogWrite(YL_INFO, "yflKeyDialogCB: Keyword: <%s>", s_keyword.c_str());
    s_Send(YLW_MSG_KEYWORD_REQ, &r);
    return 0;
}

// The dialog is built on first use and kept; later openings only clear the text. After the GUI is
// destroyed s_Release has nulled the pointer, so it is built anew.
void s_ShowKeywordDialog(void)
{
    if (!s_keyDialog) {
        s_keyDialog = ycDialogCreate(nullptr, "yfl_keyword", "Yaro Keyword Search", 1, yflKeyDialogCB);
        s_keyText = ycEditTextOneCreate(s_keyDialog, "KeyText", "", 200, 30, 0, nullptr);
        ycEditTextSetPrompt(s_keyText, "Search For:");
        ycDialogAddOK(s_keyDialog, "OK");
        ycDialogAddCancel(s_keyDialog, "Cancel");
    } else {
        ycEditTextSetText(s_keyText, nullptr);
    }
    ycGUIWidgetShow(s_keyDialog, 1);
}

uint32_t yflSearchMenuCB(ycGUIWidget_t *, uint32_t kind, uint32_t message, void *payload)
{
    if (!s_Notified(kind, message, payload))
        return 0;
    ycEventRepaint();
    int index = ((ycMenuEvent_t *)payload)->index;
    // Items 1 and 2 are the fixed entries made first by yflCreateSearchMenu; the engines after the
    // separator are found through their item data.
    if (index == 1) {
        s_ShowKeywordDialog();
    } else if (index == 2) {
        if (ycConfig.searchUrl && ycConfig.searchUrl[0])
            s_OpenUrl(ycConfig.searchUrl);
    } else {
        uintptr_t data = ycMenuGetItemData(s_searchMenu, index);
        if (data >= 1 && data <= s_engines.size())
            s_OpenUrl(s_engines[data - 1].url);
    }
    return 0;
}

uint32_t yflChatMenuCB(ycGUIWidget_t *, uint32_t kind, uint32_t message, void *payload)
{
    if (!s_Notified(kind, message, payload))
        return 0;
    int index = ((ycMenuEvent_t *)payload)->index;
    // The list and s_rooms are emptied together, because each row's data is an index into s_rooms.
    // The rows come in later through yflChatListAddRoom, and the Enter button stays off until one
    // is picked.
    ycListboxClear(s_chatList);
    s_rooms.clear();
    ycDialogEnableButton(s_chatDialog, GUI_DIALOG_OK, 0);
    s_allRooms = index == 1;
    // 0 asks for all rooms, 1 for the active ones.
    uint32_t listKind = s_allRooms ? 0 : 1;
    ychRequestRoomList(nullptr, 0, 0, listKind, 0);
    ycGUIWidgetShow(s_chatDialog, 1);
    return 0;
}

uint32_t yflChatListCB(ycGUIWidget_t *, uint32_t kind, uint32_t message, void *payload)
{
    if (!s_Notified(kind, message, payload))
        return 0;
    const ycListboxEvent_t *e = (const ycListboxEvent_t *)payload;
    // A double click acts as pressing Enter, which leads to yflChatSelectionCB; a plain selection
    // just enables the button.
    if (e->doubleClick)
        ycDialogClickButton(s_chatDialog, GUI_DIALOG_OK);
    else if (e->state)
        ycDialogEnableButton(s_chatDialog, GUI_DIALOG_OK, 1);
    return 0;
}

void s_EnterRoom(const Room &room)
{
    const ycChatRoomInfo_t *info = ycChatFindRoomInfo(room.name.c_str(), room.number);
    if (!info)
        return;
    // Without flag 8 the room has a scene of its own, named after it: room "lobby" loads
    // "chatlobby.y3c". With the flag it is a place in the world and needs a location.
    if (!(info->flags & 8)) {
        std::string scene = "chat" + room.name + ".y3c";
        ycSceneMgrChangeScene(scene.c_str(), 0, 0, 7.0f, 0, 0.0f);
        return;
    }
    ymLocationId_t id = yflExteriorRoomLocation(room.name.c_str());
    ygCamera *c = ycUserPositionCamera();
    // An id of 0 means that the room's name does not spell a location.
    if (!id || !c) {
        ylLogWrite(YL_ERROR, "yflChatSelectionCB: exterior room %s has no place", room.name.c_str());
        return;
    }
    ymLocationId_t here = ymLocationIdFromXY((uint32_t)(c->x * 0.25f), (uint32_t)(c->y * 0.25f));
    // Dropping the low 18 bits leaves the part that yflExteriorRoomLocation builds from the room's
    // name. If the camera is already in that area, the room is joined at once without a flight.
    if ((here >> 18) == (id >> 18)) {
        ycChatJoinRoom(room.name.c_str(), nullptr, nullptr, room.number);
        return;
    }
    uint32_t qx = 0, qy = 0;
    ymLocationIdToXY(id, &qx, &qy);
    // Otherwise fly there at the present height and remember the room, both here and with the
    // avatar, so that it can be joined later.
    float target[3] = {(float)qx * 4.0f, (float)qy * 4.0f, c->z};
    s_Fly(target);
    s_chosenRoom = room;
    s_roomChosen = 1;
    ycAvatarSetPendingChat(room.name.c_str(), room.number);
}

uint32_t yflChatSelectionCB(ycGUIWidget_t *, uint32_t kind, uint32_t message, void *payload)
{
    if (!s_Notified(kind, message, payload) || ((ycDialogEvent_t *)payload)->id != GUI_DIALOG_OK)
        return 0;
    // 0 means that no row is selected.
    int selected = ycListboxGetSelected(s_chatList, 0);
    if (!selected)
        return 0;
    uint32_t index = ycListboxGetData(s_chatList, selected);
    // The row's data is bounds-checked because ycLocateShutdown can empty s_rooms while the list
    // still has rows.
    if (index < s_rooms.size())
        s_EnterRoom(s_rooms[index]);
    return 0;
}

// who is the calling function's name, used just for the log. Callers give up on null, so without
// "findmenu" their menus are not made.
ycGUIWidget_t *s_FindMenu(const char *who)
{
    ycGUIWidget_t *find = ycGUIWidgetFind("findmenu", nullptr);
    if (!find)
        ylLogWrite(YL_ERROR, "%s: no \"findmenu\"", who);
    return find;
}

void yflCreateCommunityMenu(void)
{
    ycGUIWidget_t *find = s_FindMenu("yflCreateCommunityMenu");
    if (!find)
        return;
    s_communityMenu = ycMenuCreate(nullptr, "communitymenu", yflCommunityMenuCB);
    ycMenuAddSubmenu(find, "Community", s_communityMenu);
}

// Adds the "NamCom" entries below the categories, behind a separator. A missing file leaves the
// menu as it was.
void s_CreateNamedCommunityMenu(ycGUIWidget_t *menu)
{
    bool found;
    std::string text = s_ReadFile("NamCom", &found);
    if (!found) {
        ylLogWrite(YL_INFO, "s_CreateNamedCommunityMenu: can't open <NamCom>");
        return;
    }
    s_LogCut("s_CreateNamedCommunityMenu", "NamCom", yflReadNamCom(text.data(), text.size(), &s_named),
             YFL_FINDCAT_LINE);
    ycMenuAddSeparator(menu);
    for (size_t i = 0; i < s_named.size(); i++) {
        int index = ycMenuAddItem(menu, s_named[i].name);
        // Index 0 means the item could not be added; the rest are skipped.
        if (!index)
            break;
        // The first index that succeeds marks where yflCommunityMenuCB starts to treat items as
        // named communities.
        if (!s_firstNamed)
            s_firstNamed = index;
        ycMenuSetItemData(menu, index, i + 1);
    }
}

// Needs s_communityMenu, so yflCreateCommunityMenu has to run first. Without "FindCat" it returns
// early and the named communities are not added either.
void s_CreateCatMenu(void)
{
    bool found;
    std::string text = s_ReadFile("FindCat", &found);
    if (!found) {
        printf("s_BuildUpdateMsg: can't open <FindCat>...\n");
        ylLogWrite(YL_INFO, "s_CreateCatMenu: can't open <FindCat>");
        return;
    }
    if (!s_communityMenu)
        return;
    yflFindCat_t cat;
    s_LogCut("s_CreateCatMenu", "FindCat", yflReadFindCat(text.data(), text.size(), &cat), YFL_FINDCAT_LINE);
    s_categories = std::move(cat.categories);
    for (size_t i = 0; i < s_categories.size(); i++) {
        const yflCategory_t &c = s_categories[i];
        ycGUIWidget_t *menu = ycMenuCreate(nullptr, c.name, yflCategoryMenuCB);
        // A submenu that could not be attached has no parent to own it, so it is destroyed here
        // and the loop ends.
        if (!ycMenuAddSubmenu(s_communityMenu, c.name, menu)) {
            ycGUIWidgetDestroy(menu);
            break;
        }
        ycGUIWidgetSetUserData(menu, i);
        // The order of these items is fixed: yflCategoryMenuCB relies on "Regional Center" being
        // item 1, the separator 2 and the first community 3.
        ycMenuAddItem(menu, "Regional Center");
        ycMenuAddSeparator(menu);
        // m + 1 < size leaves out the last record, the category itself, which "Regional Center"
        // already stands for.
        for (size_t m = 0; m + 1 < c.communities.size(); m++)
            ycMenuAddItem(menu, c.communities[m].name);
    }
    s_CreateNamedCommunityMenu(s_communityMenu);
}

// The two fixed entries must be added first, since yflSearchMenuCB knows them by the indexes 1 and
// 2. If "SearchEng" is missing the menu keeps just these two.
void yflCreateSearchMenu(void)
{
    ycGUIWidget_t *find = s_FindMenu("yflCreateSearchMenu");
    if (!find)
        return;
    s_searchMenu = ycMenuCreate(nullptr, nullptr, yflSearchMenuCB);
    ycMenuAddSubmenu(find, "Search", s_searchMenu);
    ycMenuAddItem(s_searchMenu, "Keyword in Yaro");
    // The keyword entry starts out disabled.
    ycMenuEnableItem(s_searchMenu, 1, 0);
    ycMenuAddItem(s_searchMenu, "The Internet");
    bool found;
    std::string text = s_ReadFile("SearchEng", &found);
    if (!found) {
        ylLogWrite(YL_INFO, "yflCreateSearchEngMenu: can't open <SearchEng>");
        return;
    }
    s_LogCut("yflCreateSearchEngMenu", "SearchEng", yflReadSearchEng(text.data(), text.size(), &s_engines),
             YFL_SEARCHENG_LINE);
    ycMenuAddSeparator(s_searchMenu);
    for (size_t i = 0; i < s_engines.size(); i++) {
        std::string label = std::string("Using ") + s_engines[i].name;
        int index = ycMenuAddItem(s_searchMenu, label.c_str());
        if (!index)
            break;
        // Index plus 1, as yflSearchMenuCB expects; the separator has no record.
        ycMenuSetItemData(s_searchMenu, index, i + 1);
    }
}

// "All" must stay item 1, because yflChatMenuCB tells the two entries apart by that index. It
// starts out disabled.
void yflCreateChatMenu(void)
{
    ycGUIWidget_t *find = s_FindMenu("yflCreateChatMenu");
    if (!find)
        return;
    s_chatMenu = ycMenuCreate(nullptr, "Chat", yflChatMenuCB);
    ycMenuAddSubmenu(find, "Chat", s_chatMenu);
    ycMenuAddItem(s_chatMenu, "All");
    ycMenuEnableItem(s_chatMenu, 1, 0);
    ycMenuAddItem(s_chatMenu, "Active");
}

// Built once, hidden until yflChatMenuCB shows it. The OK button is labelled "Enter" but still
// reports GUI_DIALOG_OK.
void yflCreateChatSelection(void)
{
    s_chatDialog = ycDialogCreate(nullptr, "yfl_chatselection", "Chat Selection", 1, yflChatSelectionCB);
    s_chatList = ycListboxCreate(s_chatDialog, "ChatList", GUI_LISTBOX_RADIO, 510, 25, yflChatListCB);
    ycDialogAddCancel(s_chatDialog, "Cancel");
    ycDialogAddOK(s_chatDialog, "Enter");
    ycDialogEnableButton(s_chatDialog, GUI_DIALOG_OK, 0);
}

// Runs when the GUI is destroyed and forgets the widgets, so that checks such as the one on
// s_chatList in yflChatListAddRoom see null instead of a stale pointer.
void s_Release(void)
{
    s_communityMenu = s_searchMenu = s_chatMenu = nullptr;
    s_keyDialog = s_keyText = s_chatDialog = s_chatList = nullptr;
}

}   // namespace

// Starts from empty records, so it can be called again. The community menu must exist before
// s_CreateCatMenu fills it.
int ycLocateInit(void)
{
    ycLocateShutdown();
    ycGUIAtDestroy(s_Release);
    ycLocateSetHandlers();
    yflCreateCommunityMenu();
    s_CreateCatMenu();
    yflCreateSearchMenu();
    yflCreateLandmarkMenu();
    yflCreateBookmarkMenu();
    yflCreateChatMenu();
    yflCreateChatSelection();
    return 0;
}

void ycLocateSetHandlers(void)
{
    ycMsgSetHandler(YLW_MSG_LOCATED, yflLocateURLRespProc);
    ycMsgSetHandler(YLW_MSG_KEYWORDS, yflKeywordRespProc);
}

// Pending locates are dropped without running their callbacks. Widget pointers are left alone
// here; s_Release clears those.
void ycLocateShutdown(void)
{
    s_categories.clear();
    s_named.clear();
    s_engines.clear();
    s_firstNamed = 0;
    s_keyword.clear();
    s_pending.clear();
    s_rooms.clear();
    s_roomChosen = 0;
    s_allRooms = 0;
}

// Returns -1 for a null argument, otherwise the result of the send. On YM_OK the callback runs
// later from yflLocateURLRespProc, unless the entry is dropped first by the limit below or by
// ycLocateShutdown.
int yflLocateURL(const char *url, long value, ycLocateCallback_t callback)
{
    if (!url || !callback)
        return -1;
    if (s_pending.size() >= YFL_LOCATE_PENDING_MAX) {
        // The oldest was never answered; its caller's time-out has long reported it.
        ylLogWrite(YL_WARNING, "yflLocateURL: too many locates pending, token %u dropped", s_pending.front().token);
        s_pending.erase(s_pending.begin());
    }
    uint32_t token;
    bool used;
    // Skips 0 and tokens still waiting, which matters once the 32-bit counter has wrapped round.
    do {
        token = ++s_lastToken;
        used = token == 0;
        for (const Pending &p : s_pending)
            used = used || p.token == token;
    } while (used);
    ylwMsgLocateReq_t r = {};
    snprintf(r.url, sizeof r.url, "%s", url);
    // Only 32 bits of value travel. The answer turns them back through int32_t, so -1 is sent as
    // 0xFFFFFFFF and comes back as -1.
    r.caller = (uint32_t)value;
    r.token = token;
    s_pending.push_back({token, callback});
    int result = s_Send(YLW_MSG_LOCATE_REQ, &r);
    // The new entry is the last one, so pop_back removes exactly it, and a failed send leaves no
    // callback waiting.
    if (result != YM_OK)
        s_pending.pop_back();
    return result;
}

int yflLocateURLRespProc(int, int32_t, int, void *record, int recordLen)
{
    // Shorter records are ignored; extra bytes at the end are allowed. The copy below avoids
    // reading the record through a pointer that may be misaligned.
    if (!record || recordLen < (int)sizeof(ylwMsgLocated_t))
        return 0;
    ylwMsgLocated_t m;
    memcpy(&m, record, sizeof m);
    for (size_t i = 0; i < s_pending.size(); i++) {
        if (s_pending[i].token != m.token)
            continue;
        // The callback is copied and its entry erased before the call, because the callback may
        // start a new locate and so change s_pending.
        ycLocateCallback_t cb = s_pending[i].callback;
        s_pending.erase(s_pending.begin() + (long)i);
        cb((float)m.x, (float)m.y, (float)m.z, (long)(int32_t)m.caller, m.status);
        return 0;
    }
    ylLogWrite(YL_INFO, "yflLocateURLRespProc: no request for token %u", m.token);
    return 0;
}

// The record is a 4-byte length in bytes, followed by location ids of 4 bytes each.
int yflKeywordRespProc(int, int32_t, int, void *record, int recordLen)
{
    if (!record || recordLen < 4)
        return 0;
    uint32_t length;
    memcpy(&length, record, 4);
    // Only whole location ids that lie inside the record count.
    uint32_t have = (uint32_t)recordLen - 4;
    if (have > sizeof(((ylwMsgKeywords_t *)nullptr)->data))
        have = sizeof(((ylwMsgKeywords_t *)nullptr)->data);
    // The stated length is cut to what arrived: a 14-byte record claiming 12 bytes has 10 after
    // the length, which gives 2 whole ids.
    if (length > have)
        length = have;
    int count = (int)(length / 4);
    std::vector<ymLocationId_t> ids((size_t)count);
    if (count)
        memcpy(ids.data(), (const uint8_t *)record + 4, (size_t)count * 4);
    ycShowMarkers(count, ids.data(), s_keyword.c_str());
    // The keyword belongs to this one answer; from here on yflCurrentKeyword returns an empty
    // string until the next search.
    s_keyword.clear();
    return 0;
}

// Adds one row of the room list. Rooms without members are left out unless "All" was chosen.
void yflChatListAddRoom(const char *line, uint32_t members, const char *room, uint32_t number)
{
    if (!s_chatList || (!s_allRooms && members < 1))
        return;
    std::string name(room ? room : "", room ? strnlen(room, 31) : 0);
    uint16_t index = ycListboxAdd(s_chatList, line ? line : "");
    if (!index)
        return;
    // The row's data is the size before the push, which is the index the room is about to get.
    ycListboxSetData(s_chatList, index, (uint32_t)s_rooms.size());
    s_rooms.push_back({name, number});
    // The room the user is already in cannot be picked, and outside the world scene no room can;
    // the row is still shown, but disabled.
    if (ychIsCurrentRoom(name.c_str()) || s_SceneId() != YC_SCENE_WORLD) {
        ycDialogEnableButton(s_chatDialog, GUI_DIALOG_OK, 0);
        ycListboxEnableItem(s_chatList, index, 0);
    }
}

// Returns 1 and fills whichever outputs are given while a room is waiting, else 0 with the outputs
// untouched. Asking does not clear the room; yflClearPendingChatRoom does that.
int yflPendingChatRoom(char *name, int size, uint32_t *number)
{
    if (!s_roomChosen)
        return 0;
    if (name && size > 0)
        snprintf(name, (size_t)size, "%s", s_chosenRoom.name.c_str());
    if (number)
        *number = s_chosenRoom.number;
    return 1;
}

void yflClearPendingChatRoom(void)
{
    s_roomChosen = 0;
    s_chosenRoom = Room();
}

ymLocationId_t yflExteriorRoomLocation(const char *room)
{
    if (!room)
        return 0;
    // "%1o%2o%2o": one octal digit, then two groups of up to two.
    uint32_t groups[3] = {0, 0, 0};
    const int widths[3] = {1, 2, 2};
    const char *p = room;
    for (int g = 0; g < 3; g++) {
        int n = 0;
        // Takes up to the group's width in octal digits. "1234" gives 1, 23 and 4, while "12"
        // leaves the third group empty and returns 0.
        while (n < widths[g] && *p >= '0' && *p <= '7') {
            groups[g] = groups[g] * 8 + (uint32_t)(*p - '0');
            p++;
            n++;
        }
        if (n == 0)
            return 0;
    }
    // The groups fill the top 14 bits: "12345" gives 1, 19 and 37, which join to octal 12345, or
    // 5349, above bit 18. The first digit is masked to 2 bits to fit. The low 18 bits are the same
    // for each room, so a valid result is nonzero and s_EnterRoom compares just the upper part.
    return ((((groups[0] & 3) << 6 | (groups[1] & 63)) << 6 | (groups[2] & 63)) << 18) | 0x24900u;
}

// Like the other widget getters below, null before the widget is made and after the GUI is
// destroyed.
ycGUIWidget_t *yflCommunityMenu(void)
{
    return s_communityMenu;
}

ycGUIWidget_t *yflSearchMenu(void)
{
    return s_searchMenu;
}

ycGUIWidget_t *yflChatMenu(void)
{
    return s_chatMenu;
}

ycGUIWidget_t *yflChatSelection(void)
{
    return s_chatDialog;
}

ycGUIWidget_t *yflKeywordDialog(void)
{
    return s_keyDialog;
}

// The pointer is into s_keyword, so it holds only until the next search, answer or shutdown
// changes that string.
const char *yflCurrentKeyword(void)
{
    return s_keyword.c_str();
}

int yflLocatePendingCount(void)
{
    return (int)s_pending.size();
}
