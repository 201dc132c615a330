// The Leasing Manager's pages and the lease transaction (see ylmgr.h).
#include <cstdio>
#include <cstring>
#include <string>

#include "building/build/ybmmenu.h"
#include "building/leasing/ylmgr.h"
#include "building/leasing/ylmgr_internal.h"
#include "building/leasing/ylwmsg.h"
#include "building/leasing/ylwtract.h"
#include "client/hud/ychud.h"
#include "client/hud/ycinterface.h"
#include "client/view/ycmove.h"
#include "client/shell/ycwindow.h"
#include "community/account/ycaccount.h"
#include "community/account/yclogin.h"
#include "community/account/ycloginstore.h"
#include "gui/yccheckbox.h"
#include "gui/ycconsole.h"
#include "gui/yccontainer.h"
#include "gui/ycdialog.h"
#include "gui/ycedittext.h"
#include "gui/ycgraphic.h"
#include "gui/ycgui.h"
#include "gui/ycguiplace.h"
#include "gui/ycstatictext.h"
#include "platform/kernel/plfile.h"
#include "platform/kernel/plinstance.h"
#include "runtime/net/ycomm.h"
#include "runtime/yfile.h"
#include "runtime/yfmgr.h"
#include "runtime/ylog.h"
#include "runtime/ytimer.h"

// Builds the wizard's dialogs when they are first needed, moves the user between them, and runs
// the lease itself as a chain of server requests. A button press arrives in s_Listener, which
// finds the page and hands it to s_Button. Server answers arrive in the ylw...RespProc handlers,
// which store a result and then mostly call ycLeaseMgrNextPage; that looks at which waiting page
// is shown and picks its successor. The unit check must be answered before the lease request goes
// out, and one one-shot timer bounds both waits. ylmW holds the user's choices, s_tx the values
// sent and received, and s_p the widgets.
#define S_AGREEMENT_FILE "LeaseAgreement.txt"
// The document sent to the printer for the agreement; the text shown on the page comes from the
// .txt file instead.
#define S_AGREEMENT_DOC "LeaseAgreement.doc"
#define S_SUCCESS_DOC "SuccessLease.doc"

// Transaction values kept across runs.
static struct {
    // Whole US dollars per month, stored exactly as the server answered, so after a failed price
    // request it holds the negative code. The lease's own answer overwrites it.
    int price;
    // Set by the session answer (status above 0) and again by a successful lease; a lease request
    // carries its low 8 bits.
    int leaseValue;
    // The lease request names this unit, not the one under the current pick, so that the price
    // sent with it belongs to the same unit.
    uint32_t pricedUnit;
    char name[32];
} s_tx;

// Widgets of the pages built so far. The GUI can destroy them on its own, so s_ForgetPages must
// null each widget pointer added here.
static struct {
    // Indexed by page number. Null means not built yet, which is what s_Build tests before it
    // creates anything.
    ycGUIWidget_t *dialog[YLM_PAGE_COUNT];
    ycGUIWidget_t *priceFirst, *priceAmount, *nameField, *agreementText, *memberText, *radioCurrent, *radioOther,
        *security;
    // The success page alternates these: text 0, value 0, text 1, value 1 and so on, closing with
    // text 4.
    ycGUIWidget_t *successValue[4], *successText[5];
    Y3DFONT *priceFont, *valueFont;
    std::string successDoc;    // the document's text as written
    std::string successPath;   // where it is kept, empty when none
} s_p;

// A lease request (113) is out and its answer (114) not yet in: only that answer is acted on.
static int s_leaseAsked;

static int s_WaitOver(uint32_t, uintptr_t);

// (Re)starts the processing page's bound on the App Server's next answer.
static void s_AwaitAnswer(void)
{
    // The pending timer is dropped first, so each request gets the full period and an earlier one
    // cannot end the new wait early.
    ycTimerRemoveOneShot(s_WaitOver);
    ycTimerAddOneShot(YLM_REPLY_WAIT_MS, s_WaitOver, 0);
}

void ylmStopWaiting(void)
{
    ycTimerRemoveOneShot(s_WaitOver);
    // Clearing the flag also makes ylwLeaseParcelRespProc ignore an answer that comes in after the
    // wait was ended.
    s_leaseAsked = 0;
}

// The App Server left the unit check or the lease unanswered: taken as a lost server, so that the
// user gets a page to leave by instead of a modal page without working buttons.
static int s_WaitOver(uint32_t, uintptr_t)
{
    // The timer can outlive the page it was set for. Then there is nobody to release, and just the
    // leftover wait state is cleared.
    if (!ylmW.running || !ycLeaseMgrPageShown(YLM_PAGE_PROCESSING)) {
        ylmStopWaiting();
        return 0;
    }
    ylLogWrite(1, "ycLeaseMgrProcessLease: no answer from the App Server in %u s", YLM_REPLY_WAIT_MS / 1000);
    ycLeaseMgrSetLeaseResult(YLM_NO_SERVER);
    ylwConnectionLost(0);
    ycLeaseMgrConnectionLost();
    ylwEndLeaseSession();
    return 0;
}

int ylmLeaseValue(void)
{
    return s_tx.leaseValue;
}
void ylmSetPricedUnit(uint32_t unit)
{
    s_tx.pricedUnit = unit;
}
void ylwSetLocationName(const char *name)
{
    // Null becomes an empty name, and anything longer than 31 characters is cut to fit with its
    // terminator.
    snprintf(s_tx.name, sizeof s_tx.name, "%s", name ? name : "");
}
int ylwGetPrice(void)
{
    return s_tx.price;
}
int ycLeaseMgrOtherMembership(void)
{
    return ylmW.otherMembership;
}
const char *ycLeaseMgrSuccessText(void)
{
    // The pointer goes into s_p.successDoc and holds until that string is next changed, as
    // s_ShowSuccess and ycLeaseMgrShutdown do.
    return s_p.successDoc.c_str();
}
const char *ycLeaseMgrSuccessPath(void)
{
    return s_p.successPath.c_str();
}

void ylmSiteNumber(uint32_t l, char out[16])
{
    // Splits the id into 8, 12 and 12 bits and prints each part in octal. For 0x12345678 the parts
    // are 0x12, 0x345 and 0x678, giving "022-1505-3170". The result is 13 characters for every id,
    // so 16 bytes hold it with the terminator.
    snprintf(out, 16, "%03o-%04o-%04o", l >> 24, (l >> 12) & 0xfff, l & 0xfff);
}

// ---- page building ----

static int s_PageOf(ycGUIWidget_t *w)
{
    // Unbuilt pages are null and skipped. A dialog missing from the table gives -1, and s_Listener
    // then drops its button event.
    for (int i = 0; i < YLM_PAGE_COUNT; i++)
        if (s_p.dialog[i] && s_p.dialog[i] == w)
            return i;
    return -1;
}

static uint32_t s_Listener(ycGUIWidget_t *widget, uint32_t, uint32_t message, void *payload);

// A wizard page: the dialog and its 260 x 135 box; content goes into the box top to bottom.
static ycGUIWidget_t *s_Wizard(int page, const char *name, const char *title, int modal, ycGUIWidget_t **box)
{
    ycGUIWidget_t *d = ycDialogCreate(nullptr, name, title, modal, s_Listener);
    if (!d)
        return nullptr;
    *box = ycContainerCreate(d, nullptr);
    ycGUIWidgetSetSize(*box, 260, 135);
    // Registered here, before the page has content, so that s_PageOf can later map the dialog's
    // events back to this page number.
    s_p.dialog[page] = d;
    return d;
}

// Puts a widget of a page's box dx pixels in from the box's left edge at screen row y (children
// follow). The place is kept as a placement in the box, so that the dialog's layout at every
// showing puts the widget there again rather than in the box's corner.
static void s_At(ycGUIWidget_t *w, int dx, int y)
{
    ycGUIWidget_t *box = ycGUIWidgetGetParent(w);
    ycGUIPlaceAlign(w, nullptr, GUI_ALIGN_LEFT, GUI_ALIGN_TOP);
    // Callers pass a screen row, but the placement counts from the box's top, so the box's row is
    // taken off. With the box at row 100, y = 102 becomes an offset of 2.
    ycGUIPlaceOffset(w, dx, y - ycGUIWidgetGetY(box), 0);
    ycGUIPlaceUpdate(w);
}

// The screen row just below a widget of a box, or the box's top row with none.
static int s_Below(ycGUIWidget_t *box, ycGUIWidget_t *above)
{
    // Two pixels separate stacked widgets. The row is read from the widget above as it is now, so
    // a text that later changes height needs the ones below it placed again.
    return above ? ycGUIWidgetGetBottom(above) + 2 : ycGUIWidgetGetY(box) + 2;
}

// A centred static text of width 255 below `above` (null: at the box's top).
static ycGUIWidget_t *s_Text(ycGUIWidget_t *box, ycGUIWidget_t *above, const char *text, Y3DFONT *font = nullptr,
                             const char *name = nullptr)
{
    ycGUIWidget_t *t = ycStaticTextCreate(box, name, text, 255, 0);
    if (!t)
        return nullptr;
    // The font goes in before the text is placed and before the caller reads its bottom edge to
    // place the next widget.
    if (font)
        ycStaticTextSetFont(t, font);
    ycStaticTextSetAlignX(t, GUI_ALIGN_CENTER);
    // Two pixels in, with a width of 255, keeps the text within the 260-pixel box.
    s_At(t, 2, s_Below(box, above));
    return t;
}

static void s_Buttons(ycGUIWidget_t *d, const char *ok, const char *cancel, int enabled)
{
    if (ok)
        ycDialogAddOK(d, ok);
    if (cancel)
        ycDialogAddCancel(d, cancel);
    // For pages that are left by something other than their own buttons. The flag covers both
    // buttons, so a page that wants just Back alive passes 1 and then disables OK itself.
    if (!enabled) {
        ycDialogEnableButton(d, GUI_DIALOG_OK, 0);
        ycDialogEnableButton(d, GUI_DIALOG_CANCEL, 0);
    }
}

static Y3DFONT *s_Font(Y3DFONT **font, int points)
{
    // Created at the first call and reused; the size matters just then. A failure is logged and
    // returns null, with which s_Text leaves the widget's own font in place, and the next call
    // tries again.
    if (!*font && !(*font = ygFontCreate("Arial Black", (uint32_t)points, 1)))
        ylLogWrite(1, "ycTerrainInit: cannot create title font");
    return *font;
}

static const char s_agreementDefault[] = "Could not locate the Yaro Instant Lease Agreement.  Please contact a Yaro "
                                         "representative to get a copy.";

// Replaces the built-in message in the agreement widget, which must exist by now. A file that is
// absent, empty or 1048576 bytes or larger leaves that message standing.
static void s_LoadAgreement(void)
{
    yfFile_t *f = yfFileIOOpen(S_AGREEMENT_FILE, YF_MODE_READ);   // the program folder
    if (!f)
        return;
    int64_t size = yfFileGetSize(f);
    if (size > 0 && size < (1 << 20)) {
        std::string text((size_t)size, '\0');
        if (yfFileIORead(f, &text[0], (size_t)size) == (long)size)   // a short read keeps the built-in text
            ycScrollingTextSetText(s_p.agreementText, text.c_str());
    }
    yfFileClose(f);
}

static void s_Legend(void);

// The GUI going away has taken the pages with it (and the fonts go with the engine's cache).
static void s_ForgetPages(void)
{
    // Without this, s_Build would take the old pointers for finished pages and later calls would
    // use destroyed widgets. The success document and its path are not widgets and are kept, so
    // the file can still be deleted.
    s_p.priceFont = s_p.valueFont = nullptr;
    for (ycGUIWidget_t *&d : s_p.dialog)
        d = nullptr;
    s_p.priceFirst = s_p.priceAmount = s_p.nameField = s_p.agreementText = s_p.memberText = nullptr;
    s_p.radioCurrent = s_p.radioOther = s_p.security = nullptr;
    for (ycGUIWidget_t *&w : s_p.successValue)
        w = nullptr;
    for (ycGUIWidget_t *&w : s_p.successText)
        w = nullptr;
}

static void s_Build(int page)
{
    // A page is built once and then shown again as it is. Whatever can change between showings is
    // therefore set by the s_Show functions and ycLeaseMgrMembershipPage, not here.
    if (s_p.dialog[page])
        return;
    // Registered before any widget of the page exists, so that the pointers stored below are
    // dropped when the GUI goes away.
    ycGUIAtDestroy(s_ForgetPages);
    ycGUIWidget_t *box = nullptr, *d = nullptr, *t = nullptr;
    switch (page) {
    case YLM_PAGE_LOADING:
        d = s_Wizard(page, "lease_loading", "", 0, &box);
        s_Text(box, nullptr, "Welcome to the Yaro Leasing Manager\n\n\n\nLand information is loading...  ");
        s_Buttons(d, "Next", "Back", 0);
        break;
    case YLM_PAGE_STEP1:
        d = s_Wizard(page, "lease_step1", "Step 1 of 8", 0, &box);
        s_Text(box, nullptr,
               "Welcome to the Yaro Leasing Manager\n\n\nClick once on the red or yellow location that you desire.  "
               "Use keyboard movement controls to view nearby tracts of land.");
        s_Buttons(d, "Next", "Back", 0);
        break;
    case YLM_PAGE_NEARBY:
        d = s_Wizard(page, "lease_nearby", "Step 2 of 8", 0, &box);
        s_Text(box, nullptr,
               "You can only use the Leasing Manager to lease locations near where you are when you start the "
               "manager.  To lease in the area that you have clicked on, first move to that area by using keyboard "
               "movement controls, and try again.");
        s_Buttons(d, "Next", "Back", 1);
        // The user can go back from here but not on: s_Button treats a press on this page as a
        // return to step 1.
        ycDialogEnableButton(d, GUI_DIALOG_OK, 0);
        break;
    case YLM_PAGE_CONNLOST:
        d = ycDialogCreateText("Sorry, we are not able to perform any leasing activity at this time.  Please try "
                               "again later.",
                               nullptr, nullptr, s_Listener);
        // Text dialogs do not pass through s_Wizard, so they have to be entered in the table here;
        // otherwise their buttons would find no page.
        s_p.dialog[page] = d;
        if (d) {
            ycDialogAddOK(d, "Exit Leasing");
            ycDialogSetEscape(d, GUI_DIALOG_OK);   // leaving is the page's only way on
        }
        break;
    case YLM_PAGE_LEGEND:
        s_Legend();
        break;
    case YLM_PAGE_PRICE_LOADING:
        d = s_Wizard(page, "lease_priceloading", "Step 2 of 8", 0, &box);
        s_Text(box, nullptr, "Welcome to the Yaro Leasing Manager\n\n\n\nPrice information is loading...  ");
        s_Buttons(d, "Next", "Back", 1);
        // Back stays usable, so the user can give up waiting for the price and choose another
        // unit.
        ycDialogEnableButton(d, GUI_DIALOG_OK, 0);
        break;
    case YLM_PAGE_NO_PRICE:
        d = ycDialogCreateText("Pricing information is not available for this area.  Please select another area.",
                               nullptr, nullptr, s_Listener);
        s_p.dialog[page] = d;
        if (d)
            ycDialogAddOK(d, "OK");
        break;
    case YLM_PAGE_PRICE:
        d = s_Wizard(page, "lease_price", "Step 2 of 8", 0, &box);
        s_p.priceFirst = s_Text(box, nullptr, "\nMonthly cost to lease the selected location:");
        // The amount is a placeholder until s_ShowPrice writes the real one.
        s_p.priceAmount = s_Text(box, s_p.priceFirst, "\nUS $ 0.00", s_Font(&s_p.priceFont, 10), "lease_price_amount");
        s_Text(box, s_p.priceAmount, "\nThis price is good for the next 30 minutes");
        s_Buttons(d, "Next", "Back", 1);
        break;
    case YLM_PAGE_NAME:
        d = s_Wizard(page, "lease_name", "Step 3 of 8", 0, &box);
        t = s_Text(box, nullptr, "\n\nPlease enter a name for this location:\n(31 characters max)");
        // The limit of 31 characters matches ylmW.locationName, which has 32 bytes with the
        // terminator.
        s_p.nameField = ycEditTextOneCreate(box, "lease_name_field", "", 220, 31, 0, nullptr);
        s_At(s_p.nameField, 20, ycGUIWidgetGetBottom(t) + 4);
        s_Text(box, s_p.nameField,
               "This will be the name that others will see after you construct and publish your site.");
        s_Buttons(d, "Next", "Back", 1);
        break;
    case YLM_PAGE_AGREEMENT:
        d = s_Wizard(page, "lease_agreement", "Step 4 of 8", 0, &box);
        // Read only, and scrolled by its bar: a disabled edit field would switch its bar off too.
        s_p.agreementText = ycScrollingTextCreate(box, "lease_agreement_text", s_agreementDefault, 255, 9);
        s_At(s_p.agreementText, 2, s_Below(box, nullptr));
        // Runs once, when the page is built, so a changed agreement file shows up only after the
        // page has been built anew.
        s_LoadAgreement();
        s_Buttons(d, "Accept", "Back", 1);
        // The order of these two calls matters: s_Button knows Decline as id 1 and Print as id 2.
        ycDialogAddButton(d, "Decline");
        ycDialogAddButton(d, "Print");
        break;
    case YLM_PAGE_MEMBERSHIP:
        d = s_Wizard(page, "lease_membership", "Step 5 of 8", 0, &box);
        // Left empty, and the radio buttons left unplaced, because ycLeaseMgrMembershipPage fills
        // in the text for the login state and then sets the rows below it.
        s_p.memberText = s_Text(box, nullptr, "");
        s_p.radioCurrent = ycRadioButtonCreate(box, "lease_member_current", "", nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, nullptr);
        s_p.radioOther = ycRadioButtonCreate(box, "lease_member_other", "Under another membership", nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr);
        s_Buttons(d, "Next", "Back", 1);
        ycDialogSetInfo(d, "Yaro members have a login and a password. Yaro leasing members have a login, password "
                           "and a security password. By having a security password, others cannot use your "
                           "account.  To lease now you need to provide that security password. If you have "
                           "forgotten your security password, you should set up a new leasing account and write "
                           "down the security password.  Yaro does not know nor can anyone here access your "
                           "encrypted security password.");
        break;
    case YLM_PAGE_SECURITY:
        d = s_Wizard(page, "lease_security", "Step 7 of 8", 0, &box);
        t = s_Text(box, nullptr, "Please enter your Leasing Membership security password:");
        // 31 characters again, to fit the 32-byte buffer into which s_Button copies the password.
        s_p.security = ycEditTextOneCreate(box, "lease_security_field", "", 255, 31, 1, nullptr);
        s_At(s_p.security, 2, ycGUIWidgetGetBottom(t) + 4);
        s_Buttons(d, "Next", "Back", 1);
        break;
    case YLM_PAGE_PROCESSING:
        // Passed as modal, unlike the other s_Wizard pages, and with both buttons off. Leaving it
        // depends on a server answer, a failed send or the timer of s_AwaitAnswer.
        d = s_Wizard(page, "lease_processing", "Step 7 of 8", 1, &box);
        s_Text(box, nullptr,
               "Welcome to the Yaro Leasing Manager\n\n\n\nYaro is processing your lease.  Thanks for your patience.");
        s_Buttons(d, "Next", "Back", 0);
        break;
    case YLM_PAGE_SUCCESS: {
        d = s_Wizard(page, "lease_success", "Step 8 of 8", 0, &box);
        // A provisional height; s_ShowSuccess measures the filled-in texts and sets the final one.
        ycGUIWidgetSetSize(box, 260, 300);
        Y3DFONT *v = s_Font(&s_p.valueFont, 8);
        ycGUIWidget_t *at = nullptr;
        // Each widget hangs below the one before it, so `at` runs through text and value in turn.
        for (int i = 0; i < 4; i++) {
            at = s_p.successText[i] = s_Text(box, at, "");
            at = s_p.successValue[i] = s_Text(box, at, "", v);
        }
        s_p.successText[4] = s_Text(box, at, "");
        ycDialogAddOK(d, "Build Now");
        ycDialogAddButton(d, "Print");
        ycDialogAddCancel(d, "Exit Leasing");
        break;
    }
    case YLM_PAGE_TAKEN:
    case YLM_PAGE_FAILED:
        // Both outcomes share their layout and buttons and differ in the message alone.
        d = ycDialogCreateTextLarge(page == YLM_PAGE_TAKEN ? "We're sorry.  The land you selected was just leased by "
                                                             "another party.  Please select another lot."
                                                           : "We are currently unable to lease this land. Please "
                                                             "select another section of land in Yaro.",
                                    nullptr, nullptr, s_Listener);
        s_p.dialog[page] = d;
        if (d)
            s_Buttons(d, "OK", "Exit Leasing", 1);
        break;
    default: break;
    }
}

ycGUIWidget_t *ycLeaseMgrPage(int page)
{
    // Null for a number out of range as well as for a page not built yet, so callers need a single
    // test.
    return page >= 0 && page < YLM_PAGE_COUNT ? s_p.dialog[page] : nullptr;
}

int ycLeaseMgrPageShown(int page)
{
    ycGUIWidget_t *d = ycLeaseMgrPage(page);
    // A page that was never built counts as hidden, which lets ycLeaseMgrNextPage ask about pages
    // the user has not reached.
    return d && ycGUIWidgetIsShown(d) ? 1 : 0;
}

void ycLeaseMgrShowPage(int page, int on)
{
    if (page < 0 || page >= YLM_PAGE_COUNT)
        return;
    // Hiding does not build: ycLeaseMgrHidePages goes through the whole table and would otherwise
    // create each page just to hide it.
    if (on)
        s_Build(page);
    ycGUIWidget_t *d = s_p.dialog[page];
    // Reached when hiding a page that was never built or when creating it failed. For the legend
    // this also means that ylmLegendShown is not called.
    if (!d)
        return;
    if (page == YLM_PAGE_SECURITY && on)
        ycEditTextSetText(s_p.security, nullptr);   // never kept between showings
    ycGUIWidgetShow(d, on);
    // Wizard pages all go to the shared page origin, so that one seems to replace the other in
    // place. The legend has its own corner, and the message dialogs keep the position they were
    // given.
    if (on && page != YLM_PAGE_LEGEND && page != YLM_PAGE_CONNLOST && page != YLM_PAGE_NO_PRICE &&
        page != YLM_PAGE_TAKEN && page != YLM_PAGE_FAILED)
        ycGUIWidgetMoveTo(d, ylmW.originX, ylmW.originY, 1);
    // The legend in the 3D view's bottom-left corner (the GUI's screen runs below the view).
    int vx, vy, vw, vh;
    if (on && page == YLM_PAGE_LEGEND && ycInterfaceGetViewRect(&vx, &vy, &vw, &vh) == 0)
        ycGUIWidgetMoveTo(d, vx, vy + vh - ycGUIWidgetGetHeight(d), 1);
    // Kept in step with the legend at each change, so that the map's input callback is not left in
    // place once the legend is gone.
    if (page == YLM_PAGE_LEGEND)
        ylmLegendShown(on);
}

void ycLeaseMgrHidePages(void)
{
    // Goes through ycLeaseMgrShowPage rather than hiding the widgets directly, so that hiding the
    // legend also takes out the map callback.
    for (int p = 0; p < YLM_PAGE_COUNT; p++)
        ycLeaseMgrShowPage(p, 0);
}

// ---- legend ----

static uint32_t s_LegendListener(ycGUIWidget_t *, uint32_t, uint32_t message, void *payload)
{
    if (message == GUI_MSG_TICK) {
        ycLeaseMgrLegendTick();
    } else if (message == GUI_MSG_NOTIFY && payload) {
        // The legend has a single button, so the event's id is not looked at: a notification with
        // a payload means leaving the manager.
        ycStopNavigation();
        ycLeaseMgrExit();
    }
    return 0;
}

static void s_Legend(void)
{
    ycGUIWidget_t *d = ycDialogCreate(nullptr, "lease_legend", "Legend", 0, s_LegendListener);
    if (!d)
        return;
    s_p.dialog[YLM_PAGE_LEGEND] = d;
    ycGUIWidgetAddMessages(d, GUI_MSG_TICK);
    ycGUIWidgetSetCallback(d, s_LegendListener, GUI_MSG_TICK);
    ycGUIWidget_t *box = ycContainerCreate(d, nullptr);
    // The last row must stay last: the loop picks it by position to draw it as an outline instead
    // of a filled square.
    static const struct {
        uint8_t rgb[3];
        const char *text;
    } rows[] = {{{208, 16, 16}, "Now available for Do-It-Yourself Instant Leasing"},
                {{208, 208, 16}, "Now available for Assisted Leasing"},
                {{16, 16, 208}, "Already leased"},
                {{66, 116, 116}, "Not available for leasing"},
                {{214, 16, 214}, "Your current selection"},
                {{0, 0, 0}, "Information not loaded.  Move closer to view."}};
    int y = 0;
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        const uint8_t *c = rows[i].rgb;
        ycGUIWidget_t *swatch = ycGraphicColorCreate(box, nullptr, 20, 20, c[0], c[1], c[2], 255, nullptr);
        // s_At expects a screen row, while y counts from the top of the box.
        const int top = ycGUIWidgetGetY(box) + y;
        s_At(swatch, 0, top);
        if (i + 1 == sizeof rows / sizeof rows[0]) {   // the empty square: a 1-pixel black outline
            // An 18-pixel white square set one pixel inside the 20-pixel black one leaves just the
            // border black.
            ycGUIWidget_t *inside = ycGraphicColorCreate(box, nullptr, 18, 18, 255, 255, 255, 255, nullptr);
            s_At(inside, 1, top + 1);
        }
        ycGUIWidget_t *t = ycStaticTextCreate(box, nullptr, rows[i].text, 150, 0);
        // 20 pixels of swatch and a gap of 6; with the text's width of 150 this makes the box's
        // width of 176.
        s_At(t, 26, top);
        int h = ycGUIWidgetGetHeight(t);
        // A row is as high as the taller of swatch and text, plus a gap of 4. A text 12 high
        // advances y by 24, one 32 high by 36.
        y += (h > 20 ? h : 20) + 4;
    }
    ycGUIWidgetSetSize(box, 176, y);
    ycDialogAddOK(d, "Exit Leasing Manager");
    // A first placement against the screen; ycLeaseMgrShowPage moves the legend to the corner of
    // the 3D view when that rectangle is available.
    ycGUIPlaceAlign(d, nullptr, GUI_ALIGN_LEFT, GUI_ALIGN_BOTTOM);
    ycGUIPlaceUpdate(d);
}

// ---- page step and showings ----

static void s_ShowPrice(void)
{
    // Built ahead of ycLeaseMgrShowPage, because the two texts below are written before the page
    // is shown.
    s_Build(YLM_PAGE_PRICE);
    ycStaticTextSetText(s_p.priceFirst, ycLeaseMgrIsUnderwater() ? "\nMonthly cost to lease this underwater location:"
                                                                 : "\nMonthly cost to lease the selected location:");
    char amount[48];
    // The price has no cents, so they are printed as fixed zeros: 25 gives "US $ 25.00".
    snprintf(amount, sizeof amount, "\nUS $ %d.00", s_tx.price);
    ycStaticTextSetText(s_p.priceAmount, amount);
    // This page can follow step 1 directly, and both use the same origin, so step 1 is taken down
    // first.
    ycLeaseMgrShowPage(YLM_PAGE_STEP1, 0);
    ycLeaseMgrShowPage(YLM_PAGE_PRICE, 1);
}

static void s_ShowName(void)
{
    s_Build(YLM_PAGE_NAME);
    // Refilled from the record at each showing, so coming back from the agreement page shows the
    // name as last entered.
    ycEditTextSetText(s_p.nameField, ylmW.locationName);
    ycLeaseMgrShowPage(YLM_PAGE_NAME, 1);
}

static void s_ShowSuccess(void);

void ycLeaseMgrNextPage(void)
{
    if (!ylmW.running)
        return;
    // The page on screen tells which wait has ended. If none of the three waiting pages is shown,
    // nothing moves and just the cursor is reset, so a stray answer cannot push the user along.
    if (ycLeaseMgrPageShown(YLM_PAGE_LOADING)) {
        ycLeaseMgrShowPage(YLM_PAGE_LOADING, 0);
        ycLeaseMgrShowPage(YLM_PAGE_STEP1, 1);
        ylmW.selectionSize = 1;
        ylmW.state = 2;
    } else if (ycLeaseMgrPageShown(YLM_PAGE_PRICE_LOADING)) {
        ycLeaseMgrShowPage(YLM_PAGE_PRICE_LOADING, 0);
        if (ylmW.priceResult == YLM_BAD_ACCOUNT) {
            // No price to show: the account or the server failed (a negative amount otherwise).
            ycHUDSetText("No account information", nullptr, nullptr);
            ycLeaseMgrShowPage(YLM_PAGE_NO_PRICE, 1);
        } else if (ylmW.priceResult == YLM_NO_SERVER) {
            ycLeaseMgrShowPage(YLM_PAGE_CONNLOST, 1);
        } else if (ylmW.priceResult != YLM_PRICE_NONE) {
            // Hover highlighting ends before the price page appears for the chosen unit.
            ycLeaseMgrHoverOff();
            s_ShowPrice();
            ylmW.state = 2;
        } else {
            ycLeaseMgrShowPage(YLM_PAGE_NO_PRICE, 1);
        }
    } else if (ycLeaseMgrPageShown(YLM_PAGE_PROCESSING)) {
        // The answer is in or no longer needed, so the timer must not fire later and report a lost
        // server over the result page.
        ylmStopWaiting();
        ycLeaseMgrShowPage(YLM_PAGE_PROCESSING, 0);
        // The result must be stored before this function is called. Whatever is neither "taken"
        // nor 1, a rejected account for example, ends on the general failure page.
        if (ylmW.leaseResult == YLM_LEASE_TAKEN)
            ycLeaseMgrShowPage(YLM_PAGE_TAKEN, 1);
        else if (ylmW.leaseResult == 1)
            s_ShowSuccess();
        else
            ycLeaseMgrShowPage(YLM_PAGE_FAILED, 1);
    }
    // Each step ends with the arrow cursor. A caller that goes on waiting has to set the wait
    // cursor after this call, as ylwLeaseParcelRespProc does.
    ylmWaitCursor(0);
}

void ycLeaseMgrMembershipPage(void)
{
    if (!ylmW.running)
        return;
    s_Build(YLM_PAGE_MEMBERSHIP);
    char text[512], label[128];
    const char *login = ycLoginSession.loginName;
    // The page is reused while the login may change in between, so both branches set the label,
    // the enabled state and both radio buttons in full.
    if (ycCommState.loginState == 2) {
        snprintf(text, sizeof text,
                 "You are currently logged in under %s.  To complete the leasing process, you will need to use your "
                 "Security Password.  Select which membership you want to use.",
                 login);
        snprintf(label, sizeof label, "Under the current %s membership", login);
        ycRadioButtonSetLabel(s_p.radioCurrent, label);
        ycGUIWidgetEnable(s_p.radioCurrent, 1);
        ycRadioButtonSetState(s_p.radioCurrent, 1);
        ycRadioButtonSetState(s_p.radioOther, 0);
    } else {
        snprintf(text, sizeof text, "%s",
                 "You are currently not logged in as a member.  To complete the leasing process, you will need to log "
                 "in as a Yaro member and use your Security Password.  Select which membership you want to use.");
        ycRadioButtonSetLabel(s_p.radioCurrent, "Currently not logged in");
        ycRadioButtonSetState(s_p.radioCurrent, 0);
        // With nobody logged in there is no current membership to lease under, so the other choice
        // is the only one left.
        ycGUIWidgetEnable(s_p.radioCurrent, 0);
        ycRadioButtonSetState(s_p.radioOther, 1);
    }
    ycStaticTextSetText(s_p.memberText, text);
    // The text's height depends on the branch taken and on the login name, so the radio buttons
    // are placed after it is set, the second one below the first.
    s_At(s_p.radioCurrent, 10, ycGUIWidgetGetBottom(s_p.memberText) + 4);
    s_At(s_p.radioOther, 10, ycGUIWidgetGetBottom(s_p.radioCurrent) + 2);
    ycLeaseMgrShowPage(YLM_PAGE_MEMBERSHIP, 1);
}

void ycLeaseMgrSecurityStep(void)
{
    if (!ylmW.running)
        return;
    // A member without leasing rights has no security password to ask for and is sent to the
    // upgrade instead.
    if (ycLoginIsLeasingMember())
        ycLeaseMgrShowPage(YLM_PAGE_SECURITY, 1);
    else
        ycLoginShowUpgrade();
}

void ycLeaseMgrProcessLease(void)
{
    if (!ylmW.running)
        return;
    ylmWaitCursor(1);
    // Shown before anything is sent, because ylwUnitCheckRespProc and ycLeaseMgrNextPage act on an
    // answer only while this page is up.
    ycLeaseMgrShowPage(YLM_PAGE_PROCESSING, 1);
    // Fetched for the success page, which prints the e-mail address from it.
    ylmGetAccountInfo(ycCommState.memberId, ycCommState.personalityId, &ylmW.account);
    ylwSetLocationName(ylmW.locationName);
    // The top 20 bits name the tract and the next 6 the unit in it. For unit 0x12345680 the code
    // is 0x12345000, and (unit >> 6) & 63 gives entry 26.
    uint32_t unit = ylmLocationAt(ylmW.pick[0], ylmW.pick[1]), code = unit & 0xfffff000u;
    int count = 0;
    const ylwTract_t *t = ylwTracts(&count);
    for (int i = 0; i < count && i < YLW_LAND_REQUESTS; i++) {
        if (t[i].tractCode != code)
            continue;
        // The land data already at hand may show the unit as leased, which saves asking the
        // server. A unit that looks free, or a tract that is not loaded, still goes through the
        // server's check below.
        if (t[i].units[(unit >> 6) & 63] & YLW_UNIT_LEASED) {
            ylmW.leaseResult = YLM_LEASE_TAKEN;
            ycLeaseMgrNextPage();
            return;
        }
        break;
    }
    ylwMsgUnitCheckReq_t r = {0, unit};
    // Without a connection, or when sending fails, no answer can come, so the session is ended at
    // once instead of starting the wait.
    if (ycCommConnState() != YC_CONN_UP || ylwSend(YLW_MSG_UNIT_CHECK_REQ, &r) != 0) {
        ylwConnectionLost(1);
        ylwEndLeaseSession();
        return;
    }
    // The bound runs on from here until the lease's own answer or a page that ends the wait.
    s_AwaitAnswer();
}

static void s_RequestLeaseParcel(void)
{
    // No request goes out and s_leaseAsked stays 0. The timer started for the unit check is still
    // running and will take the user off the processing page.
    if (ycCommState.memberId == 0) {
        ycHUDSetText("Could not lease parcel.", "Be sure your account info is correct.", nullptr);
        ylLogWrite(1, "Could not read account info");
        return;
    }
    ylwMsgLeaseReq_t r = {};
    r.memberId = ycCommState.memberId;
    r.personalityId = ycCommState.personalityId;
    r.unit = s_tx.pricedUnit;
    r.selectionSize = 1;
    r.constant128 = 128;
    snprintf(r.name, sizeof r.name, "%s", s_tx.name);
    r.one = 1;
    r.price = (uint32_t)s_tx.price;
    // Only the low byte is sent: 0x1234 would go out as 0x34.
    r.leaseValue = (uint32_t)s_tx.leaseValue & 0xff;
    if (ycCommConnState() != YC_CONN_UP || ylwSend(YLW_MSG_LEASE_REQ, &r) != 0) {
        ylwConnectionLost(1);
        ylwEndLeaseSession();
        return;
    }
    // Set after the send has succeeded, so a failed send does not leave the handler open to an
    // answer.
    s_leaseAsked = 1;
    // Starts a full new period for the lease's answer, replacing what was left of the unit
    // check's.
    s_AwaitAnswer();
}

// ---- reply handlers ----

int ylwPriceRespProc(int, int32_t, int, void *record, int recordLen)
{
    // A missing record, or one smaller than the struct, changes neither price nor page.
    if (!record || (size_t)recordLen < sizeof(ylwMsgSLL_t))
        return 0;
    int32_t price = ((const ylwMsgSLL_t *)record)->a;
    s_tx.price = price;
    // The one number is both price and status: above 0 it is an amount, -4 and -7 have results of
    // their own, and the rest, 0 included, counts as no price.
    if (price > 0) {
        ycLeaseMgrSetPriceResult(1);
    } else if (price == -4) {
        ycLeaseMgrSetPriceResult(YLM_BAD_ACCOUNT);
        ylLogWrite(1, "ERROR:Bad Acctno/Access Info");
    } else if (price == -7) {
        ycLeaseMgrSetPriceResult(YLM_NO_SERVER);
        ylLogWrite(1, "ERROR:No Server");
    } else {
        ycLeaseMgrSetPriceResult(YLM_PRICE_NONE);
        ylLogWrite(1, "ERROR:Price request failure");
    }
    // Comes last because the next page is chosen from the result set above.
    ycLeaseMgrNextPage();
    return 0;
}

int ylwLeaseStartRespProc(int, int32_t, int, void *record, int recordLen)
{
    if (!record || (size_t)recordLen < sizeof(ylwMsgSession_t))
        return 0;
    const ylwMsgSession_t *m = (const ylwMsgSession_t *)record;
    // This answer moves no page: it just keeps the lease value for the later request. A status of
    // 0, or a negative one other than -4 and -7, leaves the previous result standing.
    if (m->status > 0) {
        s_tx.leaseValue = (int)m->leaseValue;
        ycLeaseMgrSetLeaseResult(1);
    } else if (m->status == -4) {
        ycLeaseMgrSetLeaseResult(YLM_BAD_ACCOUNT);
        ylLogWrite(1, "ERROR:Bad Acctno/Access Info");
    } else if (m->status == -7) {
        ycLeaseMgrSetLeaseResult(YLM_NO_SERVER);
        ylLogWrite(1, "ERROR:Server Lost");
    }
    return 0;
}

int ylwUnitCheckRespProc(int, int32_t, int, void *record, int recordLen)
{
    if (!record || (size_t)recordLen < sizeof(ylwMsgSLL_t))
        return 0;
    // Only while the lease is being processed: a late answer after the wizard moved on sends nothing.
    if (!ylmW.running || !ycLeaseMgrPageShown(YLM_PAGE_PROCESSING))
        return 0;
    // The server's word on the unit; it catches a lease made after the tract's data was loaded
    // here.
    if (((const ylwMsgSLL_t *)record)->b & YLW_UNIT_LEASED) {
        ycLeaseMgrSetLeaseResult(YLM_LEASE_TAKEN);
        ylLogWrite(1, "FAILURE: Unit has been Leased previouly");
        ycLeaseMgrNextPage();
        return 0;
    }
    // Provisional: the unit is free, and the answer to the request sent next overwrites this
    // result.
    ycLeaseMgrSetLeaseResult(1);
    s_RequestLeaseParcel();
    return 0;
}

int ylwLeaseParcelRespProc(int, int32_t, int, void *record, int recordLen)
{
    if (!record || (size_t)recordLen < sizeof(ylwMsgLeaseResult_t))
        return 0;
    // Only the answer to the lease this wizard asked for: another (a late one after the wait was
    // given up, one nobody asked for) would step pages that are not shown and leave the wait cursor.
    if (!s_leaseAsked || !ylmW.running) {
        ylLogWrite(1, "ylwLeaseParcelRespProc: no lease was asked for; answer ignored");
        return 0;
    }
    // Also clears s_leaseAsked, so the same answer arriving twice is acted on once.
    ylmStopWaiting();
    const ylwMsgLeaseResult_t *m = (const ylwMsgLeaseResult_t *)record;
    // Here 0 counts as success too, unlike in ylwLeaseStartRespProc, where the status must be
    // above 0.
    if (m->status >= 0) {
        // Taken from the answer before the page step, because s_ShowSuccess prints this price.
        s_tx.price = (int)m->price;
        s_tx.leaseValue = (int)m->leaseValue;
        ycLeaseMgrSetLeaseResult(1);
    } else if (m->status == -4) {
        ycLeaseMgrSetLeaseResult(YLM_BAD_ACCOUNT);
        ylLogWrite(1, "ERROR:Bad Acctno/Access Info");
    } else {
        ycLeaseMgrSetLeaseResult(YLM_WRITE_FAILED);
        ylLogWrite(1, "ERROR:Failure to write Site information");
    }
    // Clears the highlight from all 64 units of the tract. For code 0x12345000 the loop runs from
    // 0x12345000 in steps of 0x40 up to 0x12345fc0.
    uint32_t code = m->unit & 0xfffff000u;
    for (uint32_t n = 0; n < 64; n++)
        ylwUnitHighlightRemove(code | n << 6, 1);
    ycLeaseMgrNextPage();
    // The lease has changed the tract, so the loaded copy is marked as out of date and its land
    // data requested again.
    ylwMarkTractStale(code);
    ylwMsgLandInfoReq_t r = {0, code, 1, {0, 0, 0}};
    if (ycCommConnState() != YC_CONN_UP || ylwSend(YLW_MSG_LAND_INFO_REQ, &r) != 0) {
        ylwConnectionLost(1);
        ylwEndLeaseSession();
    }
    // Has to follow ycLeaseMgrNextPage, which sets the arrow.
    ylmWaitCursor(1);
    return 0;
}

// ---- success page and its document ----

static void s_DeleteSuccessDoc(void)
{
    // An empty path means there is no file, so the function can be called on every way out, more
    // than once if need be.
    if (!s_p.successPath.empty())
        plFileDelete(s_p.successPath.c_str());
    s_p.successPath.clear();
}

// The confirmation names the member and the e-mail address: it is kept in the user's own runtime
// folder, readable by the user only, and deleted when the wizard is left.
static int s_WriteSuccessDoc(const std::string &text)
{
    // The previous document goes first, so whenever this function returns 0 the path is empty and
    // no older lease can be printed in its place.
    s_DeleteSuccessDoc();
    std::string dir = plInstanceRuntimeFolder(), temp;
    if (dir.empty())
        return 0;
    // Written under a temporary name in the same folder and renamed when complete, so the final
    // name does not stand for a half-written document.
    plFile_t f = plFileTempCreate(dir.c_str(), &temp);
    if (f == PL_FILE_NONE)
        return 0;
    int ok = plFileWrite(f, text.data(), text.size()) == (long)text.size();
    // The close comes first in the expression, so the file is closed even after a short write;
    // either failure discards it.
    ok = plFileClose(f) == 0 && ok;
    std::string path = dir + "/" S_SUCCESS_DOC;
    if (!ok || plFileRename(temp.c_str(), path.c_str()) != 0) {
        plFileDelete(temp.c_str());
        return 0;
    }
    s_p.successPath = path;
    return 1;
}

static void s_ShowSuccess(void)
{
    s_Build(YLM_PAGE_SUCCESS);
    // Even entries are the fixed sentences, odd ones the values below them, and entry 8 is the
    // closing paragraph. The widgets and the document are both filled from this table.
    char texts[9][512], site[16];
    snprintf(texts[0], sizeof texts[0],
             "Congratulations, %s!  You've completed a Do-It-Yourself Instant Lease.  You've named this location: ",
             ycLoginSession.loginName);
    snprintf(texts[1], sizeof texts[1], "%s", ylmW.locationName);
    snprintf(texts[2], sizeof texts[2], "You have agreed to pay:");
    snprintf(texts[3], sizeof texts[3], "US $ %d.00/month ", s_tx.price);
    snprintf(texts[4], sizeof texts[4], "Its site number is:");
    ylmSiteNumber(ylmW.selectedUnit, site);
    snprintf(texts[5], sizeof texts[5], "%s", site);
    snprintf(texts[6], sizeof texts[6], "A confirmation of this leasing transaction will be sent to you at:");
    // The precision stops the read at the size of the field, even if the address fills it without
    // a terminator.
    snprintf(texts[7], sizeof texts[7], "%.*s", (int)sizeof ylmW.account.email, ylmW.account.email);
    snprintf(texts[8], sizeof texts[8], "Now that you've leased a location, you can build on it whenever you choose "
                                        "and make your creations visible and accessible to everyone in Yaro.");
    for (int i = 0; i < 4; i++) {
        // Pair i takes entries 2i and 2i + 1: for i = 1 these are "You have agreed to pay:" and
        // the amount.
        ycStaticTextSetText(s_p.successText[i], texts[2 * i]);
        ycStaticTextSetText(s_p.successValue[i], texts[2 * i + 1]);
    }
    ycStaticTextSetText(s_p.successText[4], texts[8]);
    ycGUIWidget_t *box = ycGUIWidgetGetParent(s_p.successText[0]), *at = nullptr;
    for (int i = 0; i < 4; i++) {   // the texts change height with their content
        // Worked from top to bottom, since each row is read from the widget just placed above it.
        s_At(s_p.successText[i], 2, s_Below(box, at));
        s_At(s_p.successValue[i], 2, s_Below(box, s_p.successText[i]));
        at = s_p.successValue[i];
    }
    s_At(s_p.successText[4], 2, s_Below(box, at));
    // The box ends below its last text, so that the buttons follow it and the page stays clear of
    // the legend in the view's bottom-left corner.
    int high = ycGUIWidgetGetBottom(s_p.successText[4]) + 2 - ycGUIWidgetGetY(box);
    // Short content still gets the 135 pixels of the other wizard pages; longer content makes the
    // box grow.
    ycGUIWidgetSetSize(box, 260, high > 135 ? high : 135);
    s_p.successDoc.clear();
    for (int i = 0; i < 9; i++) {
        // Odd entries are values and are indented by a tab; nothing goes before the first entry.
        if (i)
            s_p.successDoc += (i % 2) ? "\n\n\t" : "\n\n";
        s_p.successDoc += texts[i];
    }
    // Button 1 is Print. It is usable only if the document was written, and is set anew at each
    // showing.
    ycDialogEnableButton(s_p.dialog[YLM_PAGE_SUCCESS], 1, s_WriteSuccessDoc(s_p.successDoc));
    ycLeaseMgrShowPage(YLM_PAGE_SUCCESS, 1);
}

// ---- buttons ----

static void s_Button(int page, uint32_t id)
{
    // Ids 1 and 2, where a page has them, are its extra buttons in the order in which s_Build
    // added them.
    const uint32_t OK = GUI_DIALOG_OK, BACK = GUI_DIALOG_CANCEL;
    switch (page) {
    case YLM_PAGE_CONNLOST: ycLeaseMgrExit(); break;
    case YLM_PAGE_NEARBY:
    case YLM_PAGE_PRICE_LOADING:
    case YLM_PAGE_NO_PRICE:
        // Back to choosing a unit (the map takes clicks again).
        ylmUnmarkSelection();
        ylmW.state = 2;
        ycLeaseMgrShowPage(YLM_PAGE_STEP1, 1);
        break;
    case YLM_PAGE_PRICE:
        if (id == OK) {
            // Each pass from the price page starts from the default name, so a name typed before
            // going back this far is replaced.
            snprintf(ylmW.locationName, sizeof ylmW.locationName, "%s", YLM_DEFAULT_NAME);
            s_ShowName();
            ycLeaseMgrHoverOff();
            // State 3 means the unit is settled. The paths back to the price page set 2 again.
            ylmW.state = 3;
        } else {
            ylmUnmarkSelection();
            ycLeaseMgrShowPage(YLM_PAGE_STEP1, 1);
            ylmW.state = 2;
        }
        break;
    case YLM_PAGE_NAME:
        if (id == OK) {
            const char *text = ycEditTextGetText(s_p.nameField);
            // An empty field falls back to the default, so the location does not go out nameless.
            snprintf(ylmW.locationName, sizeof ylmW.locationName, "%s", text && *text ? text : YLM_DEFAULT_NAME);
            ycLeaseMgrShowPage(YLM_PAGE_AGREEMENT, 1);
        } else {
            s_ShowPrice();
            ylmW.state = 2;
        }
        break;
    case YLM_PAGE_AGREEMENT:
        if (id == OK) {
            ycLeaseMgrMembershipPage();
        } else if (id == BACK) {
            s_ShowName();
        } else if (id == 1) {
            // Declining does not leave the wizard: it returns to the price page with the unit open
            // to choice again.
            s_ShowPrice();
            ylmW.state = 2;
        } else if (id == 2) {
            // Printing is not a step onward, so the agreement is put up again.
            ycLeaseMgrShowPage(YLM_PAGE_AGREEMENT, 1);
            ycPlatformPrintFile("", S_AGREEMENT_DOC);
        }
        break;
    case YLM_PAGE_MEMBERSHIP:
        if (id == BACK) {
            ycLeaseMgrShowPage(YLM_PAGE_AGREEMENT, 1);
        } else if (!ycRadioButtonGetState(s_p.radioCurrent)) {
            // Remembered so that Back on the security page returns to the login dialog instead of
            // the membership page.
            ylmW.otherMembership = 1;
            ycLoginShowDialog(2);
        } else {
            ylmW.otherMembership = 0;
            ycLeaseMgrSecurityStep();
        }
        break;
    case YLM_PAGE_SECURITY:
        if (id == BACK) {
            ycEditTextSetText(s_p.security, nullptr);
            if (ylmW.otherMembership)
                ycLoginShowDialog(2);
            else
                ycLeaseMgrMembershipPage();
        } else {
            char password[32];
            const char *text = ycEditTextGetText(s_p.security);
            // Copied out so that the field can be emptied before the request runs.
            snprintf(password, sizeof password, "%s", text ? text : "");
            ycEditTextSetText(s_p.security, nullptr);
            int rc = ylmVerifySecurityPassword(ycCommState.memberId, ycCommState.personalityId, password);
            // The local copy is wiped as soon as the check returns, before any branch, so no
            // outcome leaves the password on the stack.
            ycLoginWipe(password, sizeof password);
            if (rc == 0) {
                ycLeaseMgrProcessLease();
            } else if (rc == YC_REQUEST_BUSY) {
                ycLeaseMgrShowPage(YLM_PAGE_SECURITY, 1);   // another request is out: nothing was sent
            } else {
                // The page goes up again before the alert, so the user can retype the password
                // once the message is closed.
                ycLeaseMgrShowPage(YLM_PAGE_SECURITY, 1);
                ycDialogAlert(ycLoginResultText(rc), "Leasing Error", nullptr);
            }
        }
        break;
    case YLM_PAGE_TAKEN:
    case YLM_PAGE_FAILED:
        if (id == BACK) {
            ycLeaseMgrExit();
        } else {
            // OK starts choosing afresh in a new session, so the failed unit's mark must not carry
            // over.
            ylmUnmarkSelection();
            ylmBeginSession();
        }
        break;
    case YLM_PAGE_SUCCESS:
        if (id == 1) {
            ycLeaseMgrShowPage(YLM_PAGE_SUCCESS, 1);
            if (!s_p.successPath.empty())
                ycPlatformPrintFile(plInstanceRuntimeFolder().c_str(), S_SUCCESS_DOC);
        } else if (id == OK) {
            char name[32];
            // Name and unit are copied before ycLeaseMgrExit, so handing them to the builder does
            // not depend on what leaving does to the wizard record.
            snprintf(name, sizeof name, "%s", ylmW.locationName);
            uint32_t unit = ylmW.selectedUnit;
            ycLeaseMgrExit();
            ycBuildSetPendingProperty(name, unit);
            ycBuildAtProperty(1);
            s_DeleteSuccessDoc();
        } else {
            ycLeaseMgrExit();
            s_DeleteSuccessDoc();
        }
        break;
    default: break;
    }
}

static uint32_t s_Listener(ycGUIWidget_t *widget, uint32_t, uint32_t message, void *payload)
{
    // Other messages, and notifications without a payload, are ignored, because the button id is
    // read from the payload.
    if (message != GUI_MSG_NOTIFY || !payload)
        return 0;
    int page = s_PageOf(widget);
    if (page >= 0)
        s_Button(page, ((const ycDialogEvent_t *)payload)->id);
    return 0;
}

void ycLeaseMgrShutdown(void)
{
    // First of all, so that the timer cannot fire for a wizard that is being taken apart.
    ylmStopWaiting();
    // Must come before s_p is reset below, which would lose the path and leave the file behind.
    s_DeleteSuccessDoc();
    // Null when the page was never built or the GUI has already gone; otherwise the field is
    // emptied while its widget still exists.
    if (s_p.security)
        ycEditTextSetText(s_p.security, nullptr);
    // The account record holds personal data such as the e-mail address, so it is overwritten
    // rather than left in memory.
    ycLoginWipe(&ylmW.account, sizeof ylmW.account);
    for (ycGUIWidget_t *&d : s_p.dialog) {
        if (d)
            ycGUIWidgetDestroy(d);
        d = nullptr;
    }
    s_p.successDoc.clear();
    // Drops the remaining widget and font pointers, so a later run builds its pages from nothing.
    s_p = {};
}
