// Avatar selection scene, custom image files, offers of the own image and friends' images.
#include "community/avatars/ycavselect.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/shell/ycfiledlg.h"
#include "client/shell/ycinput.h"
#include "client/view/ycterrain.h"
#include "client/view/ycuser.h"
#include "client/web/ycwebsites.h"
#include "community/avatars/ycavatar.h"
#include "community/account/yclogin.h"
#include "community/account/ycpersonality.h"
#include "community/friends/yfractivate.h"
#include "community/friends/yfpeer.h"
#include "community/friends/yfriends.h"
#include "engine/ygmath.h"
#include "gui/ycdialog.h"
#include "gui/ycgui.h"
#include "gui/ycguiplace.h"
#include "gui/ycstatictext.h"
#include "platform/image/plimage.h"
#include "platform/kernel/plclock.h"
#include "platform/kernel/plfile.h"
#include "platform/kernel/plfind.h"
#include "platform/kernel/plpath.h"
#include "runtime/net/ycomm.h"
#include "runtime/ylog.h"
#include "world/ycscenemgr.h"
#include "world/ymactor.h"
#include "world/ymactorsolid.h"
#include "world/ymscene.h"

// Lets the user choose an avatar from a row of actors in an empty scene, and moves custom avatar
// images between files, textures and friends. ycAvatarSelect builds the row, clicks change the
// selection, and the dialog ends it or asks for a picture file. An image is kept in the Logos
// folder under the plain name of its person, and textures are made from copies whose names end in
// "#" marks. Friends' images arrive below "local" and are checked before they replace the kept
// one. The selection's state and the references it holds are in s_av.
#define S_COPY_FAILED "Unable to copy image file"
#define S_TITLE "Avatar Selection"
#define S_MAX_MARKS 64       // "#" marks of a texture copy's name
#define S_RECEIVE_WAIT_MS 5000

// The entries actors[0] to actors[count - 1] are set and the rest are null. An index is also the
// avatar's number, so selected can be handed on as it is. scene is null while no selection runs.
static struct {
    ygObject_t *customTexture;   // one reference held
    int customFlag;
    ygObject_t *actors[YC_AVATAR_SELECT_MAX];   // one reference each
    int count, selected, active, savedPerspective;
    ygObject_t *scene;
    ycGUIWidget_t *dialog;
} s_av;

// The actor of the friend's avatar shown now (exact name), or null.
static ygObject_t *s_FriendActor(const char *name)
{
    for (ycRemoteAvatar_t *a = ycAvatarFriends(); a && name; a = a->next)
        if (a->actor && strcmp(a->report.name, name) == 0)
            return (ygObject_t *)a->actor;
    return nullptr;
}

static void s_HideLabels(void)
{
    for (ycRemoteAvatar_t *list : {ycAvatarFriends(), ycAvatarChatMembers()})
        for (ycRemoteAvatar_t *a = list; a; a = a->next)
            if (a->label)
                ycGUIWidgetShow((ycGUIWidget_t *)a->label, 0);
}

// ---- paths ----

void ycAvatarLogoPath(const char *rest, char *out, int size)
{
    // A null rest gives the folder itself with its closing backslash. A path longer than the
    // buffer is cut to size - 1 characters.
    snprintf(out, (size_t)size, "%s\\Updates\\Logos\\%s", plProgramDir().c_str(), rest ? rest : "");
}

static std::string s_Path(const std::string &rest)
{
    char p[1024];
    ycAvatarLogoPath(rest.c_str(), p, sizeof p);
    return p;
}

// A path as the log shows it: the file the system opens, "/" between folders (the stored form with
// its "\" stays what is offered to friends).
static std::string s_Shown(const std::string &path)
{
    return plPathResolve(path.c_str());
}

static int s_Exists(const std::string &path)
{
    return plPathKind(path.c_str()) == PL_PATH_FILE;
}

// The first of base + "#", base + "##", ... (from marks "#") that names no file; "" when none.
static std::string s_FreeName(const std::string &base, int marks)
{
    // If "avatar_Bob#" and "avatar_Bob##" exist, a search from 1 returns "avatar_Bob###". A
    // changed picture thus gets a new texture name, and a file that a texture was made from is not
    // overwritten.
    for (int n = marks; n <= S_MAX_MARKS; n++) {
        std::string name = base + std::string((size_t)n, '#');
        if (!s_Exists(s_Path(name)))
            return name;
    }
    return "";
}

// The texture of a file below "Updates" ("Logos\" + name); one reference, or null.
static ygObject_t *s_Texture(const std::string &name)
{
    return ygGetTextureMap(("Logos\\" + name).c_str());
}

static int s_IsCurrent(const char *name)
{
    return name && *name && strcasecmp(name, ycCommState.personalityName) == 0;
}

// Takes over the caller's reference and gives back the one held before; null just empties the
// slot.
static void s_SetCustom(ygObject_t *texture)
{
    if (s_av.customTexture)
        ygReleaseObject(s_av.customTexture);
    s_av.customTexture = texture;
}

// ---- putting images on actors ----

void s_AddExistingLogo(ygObject_t *actor, const char *name)
{
    if (!actor || !name || !ycPersonalityNameIsPlain(name))
        return;
    std::string source = s_Path(name);
    if (!s_Exists(source)) {
        ylLogWrite(1, "ycAvatar:s_AddExistingLogo file does not exits %s", s_Shown(source).c_str());
        return;
    }
    std::string base = std::string("avatar_") + name, use = base + "#";
    // Uses the existing copy with the most marks, so repeated calls add no files. Counting ends at
    // the first gap: with one, two and four marks present, the copy with two is used.
    if (!s_Exists(s_Path(use))) {
        if (plFileCopy(source.c_str(), s_Path(use).c_str(), 0) != 0) {
            ylLogWrite(1, "ycAvatar:s_ExistingNewLogo unable to copy %s to %s", s_Shown(source).c_str(),
                       s_Shown(s_Path(use)).c_str());
            return;
        }
    } else {
        for (int n = 2; n <= S_MAX_MARKS && s_Exists(s_Path(base + std::string((size_t)n, '#'))); n++)
            use = base + std::string((size_t)n, '#');
    }
    ygObject_t *texture = s_Texture(use);
    if (!texture) {
        ylLogWrite(1, "ycAvatar:s_AddExistingLogo unable to create object from %s", s_Shown(s_Path(use)).c_str());
        return;
    }
    // The actor takes over the reference, so it is not released here.
    ymActorSolidSetTextureOverride(actor, texture);
}

// Unlike s_AddExistingLogo this makes a fresh copy at each call, which a changed picture needs,
// and it also records the texture as the custom one.
void s_AddNewLogo(ygObject_t *actor, const char *name)
{
    if (!actor || !name || !ycPersonalityNameIsPlain(name))
        return;
    std::string source = s_Path(name);
    if (!s_Exists(source)) {
        ylLogWrite(1, "ycAvatar:s_AddNewLogo file does not exits %s", s_Shown(source).c_str());
        return;
    }
    std::string copy = s_FreeName(std::string("avatar_") + name, 1);
    if (copy.empty() || plFileCopy(source.c_str(), s_Path(copy).c_str(), 0) != 0) {
        ylLogWrite(1, "ycAvatar:s_AddNewLogo unable to copy %s to %s", s_Shown(source).c_str(),
                   s_Shown(s_Path(copy)).c_str());
        return;
    }
    ygObject_t *texture = s_Texture(copy);
    // Two references to the same texture: the actor takes the first and s_av keeps the second.
    ygObject_t *kept = texture ? s_Texture(copy) : nullptr;
    if (!texture || !kept) {
        if (texture)
            ygReleaseObject(texture);
        ylLogWrite(1, "ycAvatar:s_AddNewLogo unable to create object from %s", s_Shown(s_Path(copy)).c_str());
        return;
    }
    ymActorSolidSetTextureOverride(actor, texture);
    s_SetCustom(kept);
    s_av.customFlag = 1;
}

// ---- start-up ----

static void s_MakeFolders(void)
{
    for (const char *rest : {"\\Updates", "\\Updates\\Logos", "\\Updates\\Logos\\local"}) {
        std::string dir = plProgramDir() + rest;
        if (plPathKind(dir.c_str()) != PL_PATH_DIR)
            plDirCreate(dir.c_str());
    }
}

// Names of the files in the folder matching the pattern.
static std::vector<std::string> s_List(const std::string &pattern)
{
    // The whole list is collected and the search closed before returning, so the caller can copy
    // or delete files without a search running over the folder.
    std::vector<std::string> names;
    plFind_t *search = nullptr;
    plFindEntry_t e;
    int rc = plFindFirst(pattern.c_str(), &search, &e);
    while (rc == PL_FIND_FOUND) {
        if (!e.isDir)
            names.push_back(e.name);
        rc = plFindNext(search, &e);
    }
    if (search)
        plFindClose(search);
    return names;
}

static uint32_t s_DialogCB(ycGUIWidget_t *w, uint32_t, uint32_t message, void *payload);
static int s_Decodes(const std::string &path);

int ycAvatarInit(void)
{
    if (!s_av.dialog && ycGUIGetLayerRoot(GUI_LAYER_DIALOGS)) {
        s_av.dialog = ycDialogCreate(nullptr, "avatar_select", S_TITLE, 0, s_DialogCB);
        if (s_av.dialog) {
            ycGUIWidget_t *text = ycStaticTextCreate(
                s_av.dialog, "avatar_select_text",
                "Select an avatar by clicking on it.  Use keyboard movement controls to change view of avatars.\n\n"
                "Use the selected avatar?",
                260, 0);
            ycGUIPlaceOffset(text, 10, 10, 0);
            ycGUIPlaceUpdate(text);
            ycDialogAddOK(s_av.dialog, "Use");
            ycDialogAddCancel(s_av.dialog, "Cancel");
            ycDialogAddButton(s_av.dialog, "Customize");
            // Button 1 is Customize, the id that s_DialogCB tests for. It starts disabled, and
            // s_Highlight turns it on while avatar 0 is selected.
            ycDialogEnableButton(s_av.dialog, 1, 0);
        }
    }
    s_MakeFolders();
    for (const std::string &file : s_List(s_Path("local\\custom_*"))) {
        const char *name = file.c_str() + 7;
        if (!ycPersonalityNameIsPlain(name))
            continue;
        std::string from = s_Path("local\\" + file), to = s_Path(name);
        // A file that is no usable picture must not replace the image already kept under that
        // name.
        if (!s_Decodes(from))
            continue;
        ylLogWrite(4, "ycAvatarInit: moving %s to %s", s_Shown(from).c_str(), s_Shown(to).c_str());
        // The file below "local" stays in place, as ycAvatarAccept compares later offers with its
        // size and time.
        plFileCopy(from.c_str(), to.c_str(), 0);
    }
    // Removes the texture copies of earlier runs, so that s_FreeName starts again with few marks.
    // If they piled up to S_MAX_MARKS, no free name would be left and new pictures could not be
    // shown.
    for (const std::string &file : s_List(s_Path("*"))) {
        if (strncasecmp(file.c_str(), "avatar_", 7) != 0 && strncasecmp(file.c_str(), "tempavatar", 10) != 0)
            continue;
        std::string path = s_Path(file);
        ylLogWrite(4, "ycAvatarInit: deleteing %s", s_Shown(path).c_str());
        plFileDelete(path.c_str());
    }
    return 0;
}

// ---- the selection ----

static uint32_t s_ClickCB(ycGUIWidget_t *, uint32_t, uint32_t message, void *payload);

static void s_Input(int selecting)
{
    // With these two layers taking no input, mouse presses can reach the underlay callback and so
    // the actors. A call with 1 needs a later call with 0, or the normal controls stay without
    // input.
    ycGUISetLayerInput(GUI_LAYER_PICTURES, !selecting);
    ycGUISetLayerInput(GUI_LAYER_CONTROLS, !selecting);
    if (selecting)
        ycGUISetUnderlayCallback(s_ClickCB, GUI_UNDERLAY_MOUSE);
    else
        ycGUIClearUnderlayCallback(s_ClickCB);
}

static void s_Highlight(void)
{
    for (int i = 0; i < s_av.count; i++)
        ymActorSolidSetHighlight(s_av.actors[i], 0);
    if (s_av.selected >= 0 && s_av.selected < s_av.count) {
        ymActorSolidSetHighlightColor(s_av.actors[s_av.selected], 128, 128, 128);
        ymActorSolidSetHighlight(s_av.actors[s_av.selected], 1);
    }
    // A custom picture goes on actors[0] alone, so Customize is offered only while that one is
    // selected.
    ycDialogEnableButton(s_av.dialog, 1, s_av.selected == 0);
}

static void s_DropActors(void)
{
    // Takes each actor out of the scene before giving up its reference, so this has to run while
    // s_av.scene is still set. With count at 0 a second call does nothing.
    for (int i = 0; i < s_av.count; i++) {
        if (s_av.scene)
            ymSceneRemoveActor(s_av.scene, s_av.actors[i]);
        ygReleaseObject(s_av.actors[i]);
        s_av.actors[i] = nullptr;
    }
    s_av.count = 0;
}

// Returns 1 only when no avatar could be loaded; 0 also covers the case that the user is leading
// and nothing opens.
int ycAvatarSelect(int avatar, const char *name)
{
    if (yfIsLeading())
        return 0;
    s_av.customFlag = 0;
    s_Input(1);
    s_HideLabels();
    s_DropActors();
    float x = 0;
    // Stops at the first number that does not load, which keeps index and avatar number equal:
    // without avatar3_.yai the row ends at avatar 2, even if avatar4_.yai exists.
    for (int n = 0; n < YC_AVATAR_SELECT_MAX; n++) {
        char file[32];
        snprintf(file, sizeof file, "avatar%d_.yai", n);
        ygObject_t *a = ygGetActor(file);
        ymActor_t *rec = a ? ymActorOf(a) : nullptr;
        if (!rec || !rec->base) {
            if (a)
                ygReleaseObject(a);
            break;
        }
        int sprite = ymActorGetType(a) == YM_ACTOR_SOLID && ymActorSolidGetSprite(a);
        float width = sprite ? rec->boxMax[1] - rec->boxMin[1] : rec->boxMax[0] - rec->boxMin[0];
        if (!sprite) {
            float m[16];
            ygMatrixRotationZ(m, 900);   // a quarter turn (tenths of a degree)
            ymActorSetMatrix(a, m);
        }
        ymActorSetPos(a, x, 0, 0);
        // The step is 1.2 times the width, cut to a whole number: a width of 7 gives 8. After the
        // loop x is the length of the row.
        x += (float)(int)(1.2f * width);
        s_av.actors[s_av.count++] = a;
    }
    if (s_av.count == 0) {
        ylLogWrite(1, "ycAvatarSelect: no avatars found ");
        s_Input(0);
        return 1;
    }
    // Kept for s_End, which turns the perspective on again only if it was on here.
    s_av.savedPerspective = ycTerrainGetPerspective();
    ycTerrainSetPerspective(0);
    // The camera stands at half the row's length: two actors of width 10 make x 24 and put it at
    // 12.
    ycSceneMgrChangeScene("empty", x / 2, 80, 0, -90, 10);
    s_av.scene = ycSceneMgrCurrentScene();
    s_AddNewLogo(s_av.actors[0], name);
    // The personality's own image on avatar 0 is no new choice: only a customized image is saved.
    s_av.customFlag = 0;
    for (int i = 0; i < s_av.count; i++) {
        ymSceneAddActor(s_av.scene, s_av.actors[i]);
        ymActorSetPersistent(s_av.actors[i], 1);
    }
    // A number outside the row falls back to 0: with 6 actors, both -1 and 9 select avatar 0.
    s_av.selected = avatar >= 1 && avatar < s_av.count ? avatar : 0;
    s_Highlight();
    ycGUIWidgetShow(s_av.dialog, 1);
    s_av.active = 1;
    return 0;
}

int ycAvatarSelectIsActive(void)
{
    return s_av.active;
}

int ycAvatarSelectPick(ygObject_t *actor)
{
    if (!s_av.active || !actor || !s_av.scene || ycSceneMgrCurrentScene() != s_av.scene)
        return 0;
    ygObject_t *root = ymActorGetRoot(actor);
    for (int i = 0; i < s_av.count; i++) {
        ygObject_t *a = s_av.actors[i];
        // The hit can be the row's actor, a part below it, or an object whose root has the same
        // name, so the address, the root and the root's name are all compared.
        if (a == actor || a == root || (a->name && root && root->name && strcmp(a->name, root->name) == 0)) {
            s_av.selected = i;
            ycGUIWidgetSetUserData(s_av.dialog, (uintptr_t)a);
            s_Highlight();
            return 1;
        }
    }
    return 0;
}

static uint32_t s_ClickCB(ycGUIWidget_t *, uint32_t, uint32_t message, void *payload)
{
    if (message != GUI_MSG_MOUSE || !payload)
        return 0;
    const ycGUIMouseEvent_t *m = (const ycGUIMouseEvent_t *)payload;
    if (!m->down || m->button != 1)
        return 0;
    ygObject_t *actor = nullptr;
    float px, py, pz, d;
    if (ymScenePickActor(ycSceneMgrCurrentScene(), ycUserViewCamera(), m->x, m->y, &actor, &px, &py, &pz, &d) && actor)
        return (uint32_t)ycAvatarSelectPick(actor);
    return 0;
}

static void s_End(void)
{
    const ygCamera *c = ycSceneMgrGetWorldCamera();
    // Has to come before s_av.scene is cleared, since the actors are removed from that scene.
    s_DropActors();
    if (c)
        ycSceneMgrChangeScene("world", c->x, c->y, c->z, c->heading, c->pitch);
    s_av.scene = nullptr;
    s_Input(0);
    if (s_av.savedPerspective)
        ycTerrainSetPerspective(1);
    s_av.active = 0;
}

static uint32_t s_DialogCB(ycGUIWidget_t *, uint32_t, uint32_t message, void *payload)
{
    if (message != GUI_MSG_NOTIFY || !payload)
        return 0;
    uint32_t id = ((const ycDialogEvent_t *)payload)->id;
    // Customize does not end the selection: the dialog is shown again, and the picture arrives
    // later in ycAvatarSelectImageChosen.
    if (id == 1) {
        ycGUIWidgetShow(s_av.dialog, 1);
        if (s_av.selected == 0)
            s_Highlight();
        if (!ycOpenFileDialogAsync(ycAvatarSelectImageChosen, 1))
            ylLogWrite(2, "ycAvatarSelect: the open dialog did not start");
        return 0;
    }
    ycPersonalitySetAvatar(id == GUI_DIALOG_OK ? s_av.selected : -1);
    s_End();
    return 0;
}

// Owns the path it is given and frees it after success and failure alike. A null path changes
// nothing.
void ycAvatarSelectImageChosen(char *path)
{
    if (!path)
        return;
    // The chosen picture gets this fixed name with one mark, from which ycAvatarSaveChosen later
    // saves it. The texture copies below therefore start at two marks.
    std::string temp = s_Path("tempavatar#");
    if (strcmp(path, temp.c_str()) == 0) {
        ycAccountAlert(S_COPY_FAILED, S_TITLE);
        ylLogWrite(1, "ycAvatar:s_Callback: same image %s", path);
    } else if (ycUtilityCopyImage(temp.c_str(), path, 1) != 0) {
        ycAccountAlert(S_COPY_FAILED, S_TITLE);
        ylLogWrite(1, "ycAvatar:s_Callback: s_CopyImage fails for %s %s", path, s_Shown(temp).c_str());
    } else {
        std::string copy = s_FreeName("tempavatar", 2);
        ygObject_t *texture = nullptr;
        if (copy.empty() || plFileCopy(temp.c_str(), s_Path(copy).c_str(), 0) != 0)
            ylLogWrite(1, "ycAvatar:s_AddNewLogo unable to copy %s to %s", s_Shown(temp).c_str(),
                       s_Shown(s_Path(copy)).c_str());
        else if (!(texture = s_Texture(copy)))
            ylLogWrite(1, "ycAvatar:s_AddNewLogo unable to create object from %s", s_Shown(s_Path(copy)).c_str());
        if (texture) {
            ygObject_t *kept = s_Texture(copy);
            // The file dialog runs asynchronously, so the selection may have ended by now. With no
            // actor left to take the texture, its reference is given back.
            if (s_av.count > 0)
                ymActorSolidSetTextureOverride(s_av.actors[0], texture);
            else
                ygReleaseObject(texture);
            s_SetCustom(kept);
            s_av.customFlag = kept != nullptr;
        }
    }
    free(path);
}

// ---- own image ----

void ycAvatarSaveChosen(const char *name)
{
    if (!name || !ycPersonalityNameIsPlain(name))
        return;
    int current = s_IsCurrent(name);
    // Without a new picture no file is written; the current personality's avatar is just loaded
    // again with a null texture.
    if (!s_av.customFlag) {
        if (current)
            ycSceneMgrLoadAvatar((int)ycLoginSession.avatar, nullptr);
        return;
    }
    std::string from = s_Path("tempavatar#"), to = s_Path(name);
    if (plFileCopy(from.c_str(), to.c_str(), 0) != 0) {
        ylLogWrite(1, "ycAvatar: ycAvatarSaveChosen unable to copy %s to %s", s_Shown(from).c_str(),
                   s_Shown(to).c_str());
        return;
    }
    // For a personality not in use the picture is only stored; offering and loading concern the
    // current one.
    if (!current)
        return;
    std::vector<std::string> friends;
    {
        // The names are copied under the lock, which ends with this block, so ycAvatarSend runs
        // without it. If the lock is not obtained, the list stays empty and nobody gets an offer.
        yfLockGuard g;
        if (g.rc == 0)
            for (yfFriend_t *f = yfFirstFriend(); f; f = f->next)
                friends.push_back(f->name);
    }
    for (const std::string &f : friends)
        if (s_FriendActor(f.c_str()))
            ycAvatarSend(f.c_str());
    ygObject_t *texture = s_av.customTexture && s_av.customTexture->name ? ygGetTextureMap(s_av.customTexture->name)
                                                                         : nullptr;
    ycSceneMgrLoadAvatar((int)ycLoginSession.avatar, texture);
}

ygObject_t *GetCustom(void)
{
    const char *name = ycCommState.personalityName;
    if (!ycPersonalityNameIsPlain(name) || !s_Exists(s_Path(name)))
        return nullptr;
    std::string copy = s_FreeName(std::string("avatar_") + name, 1);
    if (copy.empty() || plFileCopy(s_Path(name).c_str(), s_Path(copy).c_str(), 0) != 0) {
        ylLogWrite(1, "ycAvatar:GetCustom unable to copy %s to %s", s_Shown(s_Path(name)).c_str(),
                   s_Shown(s_Path(copy)).c_str());
        return nullptr;
    }
    // The caller gets this one reference. Unlike s_AddNewLogo, nothing in s_av changes.
    ygObject_t *texture = s_Texture(copy);
    if (!texture)
        ylLogWrite(1, "ycAvatar:GetCustom unable to create object from %s", s_Shown(s_Path(copy)).c_str());
    return texture;
}

void ycAvatarSend(const char *friendName)
{
    const char *name = ycCommState.personalityName;
    // Avatar 0 is the one that carries the custom picture, so with another number there is nothing
    // to offer.
    if (ycLoginSession.avatar != 0 || !friendName || !ycPersonalityNameIsPlain(name))
        return;
    std::string path = s_Path(name);
    yfrSetCustomAvatarPath(path.c_str());   // its acceptance is then known as an avatar transfer
    if (yfOfferFile(path.c_str(), friendName) == 0)
        ylLogWrite(4, "ycAvatarSend: Offering Custom avatar to %s", friendName);
}

// ---- friends' images ----

// 1 when path ends, without regard to case and with "/" taken as "\", in "Updates\Logos\" + name
// as a whole path part.
static int s_EndsInImageName(const char *path, const char *name)
{
    std::string p(path), tail = std::string("Updates\\Logos\\") + name;
    for (char &c : p)
        if (c == '/')
            c = '\\';
    if (p.size() < tail.size() || strcasecmp(p.c_str() + p.size() - tail.size(), tail.c_str()) != 0)
        return 0;
    // "MyUpdates\Logos\Bob" ends in the right text, but the character before it is "y", so it is
    // refused. "Games\Updates\Logos\Bob" has a backslash there and passes.
    return p.size() == tail.size() || p[p.size() - tail.size() - 1] == '\\';
}

// Returns 1 when the offer was dealt with as an avatar, even if it was declined or the acceptance
// did not go out, and 0 when it is not to be handled as one.
int ycAvatarAccept(const yfFriendMsg_t *offer)
{
    if (!offer)
        return 0;
    char sender[YF_NAME_LEN], path[YF_TEXT_LEN];
    // The precision ends the copy within the field, so a field without a terminator is not read
    // past its end.
    snprintf(sender, sizeof sender, "%.*s", (int)sizeof offer->sender - 1, offer->sender);
    snprintf(path, sizeof path, "%.*s", (int)sizeof offer->text2 - 1, offer->text2);
    if (!ycPersonalityNameIsPlain(sender) || !s_EndsInImageName(path, sender))
        return 0;
    if (offer->number2 > YC_AVATAR_IMAGE_MAX) {
        ylLogWrite(3, "ycAvatarAccept: custom avatar from %s too large (%u bytes), offered as a file", sender,
                   (unsigned)offer->number2);
        return 0;
    }
    std::string local = s_Path(std::string("local\\custom_") + sender);
    int accept = 0;
    if (plPathKind(local.c_str()) == PL_PATH_NONE) {
        ylLogWrite(4, "ycAvatarAccept: Accepting new custom avatar from %s", sender);
        accept = 1;
    } else {
        int64_t size = 0, created = 0;
        if (plFileOfferInfo(local.c_str(), &size, &created) != 0) {
            ylLogWrite(4, "ycAvatarAccept: Not Accepting custom avatar from %s", sender);
        } else if ((int64_t)offer->time < created && (int64_t)offer->number2 == size) {
            // The stored file is newer than the offered one and has the same size, so the picture
            // is taken as already received. With 5000 bytes stored at time 2000, an offer of 5000
            // bytes from time 1500 is declined; time 2500 or 5001 bytes would be accepted.
            ylLogWrite(4, "ycAvatarAccept: Rejecting Custom avatar from %s", sender);
        } else {
            ylLogWrite(4, "ycAvatarAccept: Accepting Custom avatar from %s", sender);
            accept = 1;
        }
    }
    if (accept && yfAcceptFile(path, local.c_str(), sender) != 0)
        ylLogWrite(3, "ycAvatarAccept: the acceptance to %s did not go out", sender);
    return 1;
}

// 1 when the received file is small enough and decodes as an image.
static int s_Decodes(const std::string &path)
{
    plFile_t f = plFileOpen(path.c_str(), PL_OPEN_READ);
    if (f == PL_FILE_NONE)
        return 0;
    int64_t size = plFileSize(f);
    std::string bytes;
    // The size is tested before memory is taken for the contents; an empty file fails as well.
    int ok = size > 0 && size <= YC_AVATAR_IMAGE_MAX;
    if (ok) {
        bytes.resize((size_t)size);
        ok = plFileRead(f, &bytes[0], (size_t)size) == (long)size;
    }
    plFileClose(f);
    if (!ok)
        return 0;
    std::string why;
    plImage_t *image = plImageDecode(bytes.data(), bytes.size(), path.c_str(), &why);
    if (!image)
        return 0;
    plImageDestroy(image);
    return 1;
}

void ycReplaceAvatar(const char *name)
{
    if (!name || !ycPersonalityNameIsPlain(name))
        return;
    if (!yfIsFriend(name)) {
        ylLogWrite(3, "ycAvatar:ycReplaceAvatar %s not found", name);
        return;
    }
    // The receive is ending; a transfer that runs on is not waited for longer than a few seconds.
    uint32_t start = plClockTickMs();
    // Blocks the caller until the flag clears, sleeping between the tests. After 5000 ms it gives
    // up and the old image stays.
    while (yfGetFriendFlags(name) & YF_RECEIVING) {
        if (plClockTickMs() - start >= S_RECEIVE_WAIT_MS) {
            ylLogWrite(2, "ycAvatar:ycReplaceAvatar the receive from %s still runs", name);
            return;
        }
        plSleep(1);
    }
    std::string from = s_Path(std::string("local\\custom_") + name), to = s_Path(name);
    // Checked before the copy, so a bad file does not overwrite the friend's present image.
    if (!s_Decodes(from)) {
        ylLogWrite(2, "ycAvatar:ycReplaceAvatar the image from %s is no picture of at most %d bytes", name,
                   YC_AVATAR_IMAGE_MAX);
        return;
    }
    // s_AddNewLogo reads the image under the friend's plain name, so this copy has to come first.
    if (plFileCopy(from.c_str(), to.c_str(), 0) != 0) {
        ylLogWrite(1, "ycAvatar:ycReplaceAvatar unable to copy %s to %s", s_Shown(from).c_str(), s_Shown(to).c_str());
        return;
    }
    ygObject_t *actor = s_FriendActor(name);
    // The new file is kept even when the friend is not shown now; just the change of texture is
    // left out.
    if (actor) {
        ylLogWrite(1, "ycAvatar:ycReplaceAvatar loading new avatar for %s", name);
        s_AddNewLogo(actor, name);
    } else {
        ylLogWrite(4, "ycAvatar:ycReplaceAvatar new avatar for %s not loaded", name);
    }
}

void ycAvatarSelectDestroy(void)
{
    // Gives the input back without returning to the world scene, which s_End would do.
    if (s_av.active) {
        s_Input(0);
        s_av.active = 0;
    }
    s_DropActors();
    s_av.scene = nullptr;
    s_SetCustom(nullptr);
    s_av.customFlag = 0;
    if (s_av.dialog)
        ycGUIWidgetDestroy(s_av.dialog);
    s_av.dialog = nullptr;
}
