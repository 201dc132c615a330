// The account record's checks, the upgrade, account and credit card dialogs and their requests.
#include "community/account/ycaccount.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "building/leasing/ylmgr.h"
#include "client/shell/ycevent.h"
#include "community/account/yclogin.h"
#include "community/account/ycpersonality.h"
#include "community/account/ycregister.h"
#include "gui/ycdialog.h"
#include "gui/ycedittext.h"
#include "gui/ycguiplace.h"
#include "gui/ycguiwidget.h"
#include "gui/yclistbox.h"
#include "platform/kernel/plclock.h"
#include "runtime/net/ycomm.h"
#include "runtime/ystring.h"

// Checks, collects and sends a member's personal and card data through dialogs that are built on
// first use. A button press reaches s_Listener, which copies the widget texts into field structs
// and calls the matching request function. For the personal data, ycAccountBuild validates those
// fields and fills one shared record, s_pending, which the server calls then read. Rejected input
// brings its dialog back with an alert. The show functions go the other way, fetching the record
// and spreading it over the widgets. The security password is held by the login code between these
// steps.
#define S_MISSING "The following required fields are missing:\n"

// The one record being prepared for the server. A changed email address leaves it filled while the
// warning dialog waits for an answer, so nothing else may use it as scratch space in between.
static ycAccountInfo_t s_pending;
// The email address as last loaded into the information dialog. ycAccountBuild compares the typed
// address with it to decide whether the change warning is needed.
static char s_fetchedEmail[64];

// ---- states and card types ----

static const struct {
    // Name and postal code side by side. The order of the rows is also the order of the State list
    // and the index taken by ycAccountStateAt.
    const char *name, *code;
} s_states[YC_STATE_COUNT] = {
    {"Alabama", "AL"},        {"Alaska", "AK"},         {"Arizona", "AZ"},        {"Arkansas", "AR"},
    {"California", "CA"},     {"Colorado", "CO"},       {"Connecticut", "CT"},    {"Delaware", "DE"},
    {"District of Columbia", "DC"}, {"Florida", "FL"},  {"Georgia", "GA"},        {"Hawaii", "HI"},
    {"Idaho", "ID"},          {"Illinois", "IL"},       {"Indiana", "IN"},        {"Iowa", "IA"},
    {"Kansas", "KS"},         {"Kentucky", "KY"},       {"Louisiana", "LA"},      {"Maine", "ME"},
    {"Maryland", "MD"},       {"Massachusetts", "MA"},  {"Michigan", "MI"},       {"Minnesota", "MN"},
    {"Mississippi", "MS"},    {"Missouri", "MO"},       {"Montana", "MT"},        {"Nebraska", "NE"},
    {"Nevada", "NV"},         {"New Hampshire", "NH"},  {"New Jersey", "NJ"},     {"New Mexico", "NM"},
    {"New York", "NY"},       {"North Carolina", "NC"}, {"North Dakota", "ND"},   {"Ohio", "OH"},
    {"Oklahoma", "OK"},       {"Oregon", "OR"},         {"Pennsylvania", "PA"},   {"Rhode Island", "RI"},
    {"South Carolina", "SC"}, {"South Dakota", "SD"},   {"Tennessee", "TN"},      {"Texas", "TX"},
    {"Utah", "UT"},           {"Vermont", "VT"},        {"Virginia", "VA"},       {"Washington", "WA"},
    {"West Virginia", "WV"},  {"Wisconsin", "WI"},      {"Wyoming", "WY"},
};

// Runs parallel to s_cardCodes. The shared index is also the cardType stored in the account record
// (0 Visa, 1 MasterCard, 2 American Express), so reordering the entries would change the meaning
// of records already saved.
static const char *const s_cardNames[3] = {"Visa", "MasterCard", "American Express"};
static const char *const s_cardCodes[3] = {"VISA", "MASTERC", "AMEX"};

// Ignores case, so "ny" and "NY" both give "New York". A null or unknown code gives null, which
// the information dialog uses to leave its State box unset.
const char *ycAccountStateName(const char *code)
{
    for (const auto &s : s_states)
        if (code && strcasecmp(code, s.code) == 0)
            return s.name;
    return nullptr;
}

// The reverse lookup, also ignoring case. Its null for an unmatched name is what makes
// ycAccountValidate list the state as missing.
const char *ycAccountStateCode(const char *name)
{
    for (const auto &s : s_states)
        if (name && strcasecmp(name, s.name) == 0)
            return s.code;
    return nullptr;
}

// An index outside 0 to YC_STATE_COUNT - 1 gives null, so a caller can count upwards until it
// meets null.
const char *ycAccountStateAt(int index)
{
    return index >= 0 && index < YC_STATE_COUNT ? s_states[index].name : nullptr;
}

// Turns a card name into its index, or -1 for null or an unknown name. The match is exact, case
// included, because the list box is filled from the same s_cardNames strings.
static int s_CardIndex(const char *type)
{
    for (int i = 0; i < 3; i++)
        if (type && strcmp(type, s_cardNames[i]) == 0)
            return i;
    return -1;
}

// ---- checks ----

static int s_Empty(const char *s)
{
    return !s || !*s;
}

static void s_Append(char *message, size_t size, const char *text)
{
    // Appends at the current end of the text, so the buffer must already hold a terminated string.
    // When it fills up the text is cut and stays terminated; with n equal to size - 1 only the
    // terminator is written again.
    size_t n = strlen(message);
    if (n < size)
        snprintf(message + n, size - n, "%s", text);
}

int ycAccountCheckEmail(const char *text)
{
    if (!text)
        return 0;
    const char *at = strchr(text, '@');
    // An @ in first place has no name before it, so the search goes on for a later one. "@b.c" has
    // none and is refused. Starting at text + 1 stays inside the string, since text[0] is the @
    // itself.
    if (at == text)
        at = strchr(text + 1, '@');
    const char *lastAt = strrchr(text, '@');
    const char *lastDot = strrchr(text, '.');
    if (!at || !lastDot)
        return 0;
    return lastDot[1] != 0 && lastDot != lastAt + 1;
}

// The three parts must hold ten digits between them, for instance "555", "123" and "4567". Any
// other character fails at once, and a null part counts as empty.
int ycAccountCheckPhone(const char *area, const char *prefix, const char *number)
{
    int digits = 0;
    for (const char *part : {area, prefix, number}) {
        for (const char *p = part ? part : ""; *p; p++) {
            // The cast matters because isdigit is undefined for negative values, which a plain
            // char can hold for characters beyond ASCII.
            if (!isdigit((unsigned char)*p))
                return 0;
            digits++;
        }
    }
    return digits == 10;
}

// Returns 1 when all four card fields are filled in. The message starts with the heading in either
// case and gains a line for each gap, so it is only meaningful when the result is 0.
int ycAccountCheckCard(const ycCardFields_t *card, char *message, size_t size)
{
    snprintf(message, size, "%s", S_MISSING);
    int ok = 1;
    if (s_Empty(card->number))
        ok = 0, s_Append(message, size, "Credit Card Number\n");
    // Looks the type up instead of testing for empty text, so an unknown name counts as missing
    // too. Callers rely on this when they later index s_cardCodes with the result of s_CardIndex.
    if (s_CardIndex(card->type) < 0)
        ok = 0, s_Append(message, size, "Credit Card Type\n");
    if (s_Empty(card->month))
        ok = 0, s_Append(message, size, "Expiration Month\n");
    if (s_Empty(card->year))
        ok = 0, s_Append(message, size, "Expiration Year\n");
    return ok;
}

// Gaps come first, all in one message; after that the first format error ends the check with a
// message of its own. phoneKind and stateCode are the converted values from ycAccountBuild, not
// the texts in f, so an unknown state name arrives here as an empty code.
int ycAccountValidate(const ycAccountFields_t *f, const char *phoneKind, const char *stateCode, char *message,
                      size_t size)
{
    snprintf(message, size, "%s", S_MISSING);
    int missing = 0;
    // The rows are in the order the lines appear in the alert. Prefix and number share one row, so
    // a gap in either or both gives a single "Phone Number" line.
    const struct {
        int empty;
        const char *line;
    } required[] = {
        {s_Empty(f->firstName), "First Name\n"},
        {s_Empty(f->lastName), "Last Name\n"},
        {s_Empty(f->street), "Address\n"},
        {s_Empty(f->city), "City\n"},
        {s_Empty(stateCode), "State\n"},
        {s_Empty(f->zip), "Zip Code\n"},
        {s_Empty(f->country), "Country\n"},
        {s_Empty(f->area), "Area Code\n"},
        {s_Empty(f->prefix) || s_Empty(f->number), "Phone Number\n"},
    };
    for (const auto &r : required)
        if (r.empty) {
            missing = 1;
            s_Append(message, size, r.line);
        }
    // Kept after the loop so that its line closes the list. It can return at once because every
    // other gap has been added by then.
    if (s_Empty(f->email)) {
        s_Append(message, size, "Email Address\n");
        return 0;
    }
    if (missing)
        return 0;
    // From here on the required fields are known to be neither null nor empty, which strlen
    // depends on. Each snprintf below also overwrites the heading left in the buffer by the gap
    // check.
    if (strlen(f->zip) < 5) {
        snprintf(message, size, "Invalid zip code.  Zip code must be 5 digits.");
        return 0;
    }
    if (s_Empty(phoneKind)) {
        snprintf(message, size,
                 "Work or Home number must be specified with your phone number.  Please Click on the arrow to the "
                 "right of the phone number entry field and select either Home or Work.");
        return 0;
    }
    if (!ycAccountCheckPhone(f->area, f->prefix, f->number)) {
        snprintf(message, size, "Invalid phone number");
        return 0;
    }
    if (!ycAccountCheckEmail(f->email)) {
        snprintf(message, size, "Invalid email address");
        return 0;
    }
    return 1;
}

// ---- dialogs ----

typedef struct {
    ycGUIWidget_t *firstName, *middleInitial, *lastName, *company, *street, *city, *state, *zip, *zip4, *country,
        *phoneKind, *area, *prefix, *number, *extension, *email;
} s_Personal_t;

typedef struct {
    ycGUIWidget_t *number, *type, *month, *year;
} s_Card_t;

// All dialogs and the fields inside them. A null dialog pointer means "not built yet" to the
// builders, and ycAccountDestroy returns the whole struct to that state.
static struct {
    ycGUIWidget_t *upgrade, *security, *retyped;
    s_Personal_t upPersonal;
    s_Card_t upCard;
    ycGUIWidget_t *info;
    s_Personal_t infoPersonal;
    ycGUIWidget_t *card;
    s_Card_t cardCard;
    ycGUIWidget_t *warning, *wait;
} s_ui;

static void s_Wipe(ycGUIWidget_t *field)
{
    // The cast drops const so the characters can be overwritten in the widget's own buffer. This
    // must come before the text is set to null, after which the old characters could no longer be
    // reached this way.
    char *text = (char *)ycEditTextGetText(field);
    if (text)
        ycLoginWipe(text, strlen(text));
    ycEditTextSetText(field, nullptr);
}

static void s_WipePending(void)
{
    ycLoginWipe(&s_pending, sizeof s_pending);
}

static void s_Set(ycGUIWidget_t *w, const char *text)
{
    // Lets callers fill edit fields and combo boxes alike: a widget that has a list box is treated
    // as a combo. Passing null as the text is how the clear functions empty a field.
    if (w && ycComboGetListbox(w))
        ycComboSetText(w, text);
    else
        ycEditTextSetText(w, text);
}

// Creates a combo box, fills its list with count items and adds it to the form. A null prompt
// leaves out the prompt line, as for the phone kind and the expiry date.
static ycGUIWidget_t *s_Combo(ycForm_t *form, const char *name, const char *prompt, int width,
                              const char *const *items, int count)
{
    ycGUIWidget_t *c = ycComboCreate(form->dialog, name, width, 0, 1, nullptr);
    if (!c)
        return nullptr;
    if (prompt)
        ycComboSetPrompt(c, prompt);
    // As tall as its drop button at least, which would otherwise stand out above a field without a
    // prompt line.
    if (ycGUIWidget_t *button = ycGUIWidgetGetChild(c, 1))
        if (ycGUIWidgetGetHeight(button) > ycGUIWidgetGetHeight(c)) {
            // Only the height changes. The button is placed again afterwards because its position
            // was worked out for the old size of the combo.
            ycGUIWidgetSetSize(c, width, ycGUIWidgetGetHeight(button));
            ycGUIPlaceUpdate(button);
        }
    for (int i = 0; i < count; i++)
        ycListboxAdd(ycComboGetListbox(c), items[i]);
    return ycFormAdd(form, c);
}

// Adds the personal block to a form and records its widgets in p. The prefix keeps the widget
// names of the two dialogs apart, as in "upgrade_first" and "account_first".
static void s_BuildPersonal(ycForm_t *f, const char *prefix, s_Personal_t *p)
{
    char n[64];
// Formats into n and yields n through the comma operator. All uses share that buffer, so one call
// must not use the macro twice.
#define S_NAME(x) (snprintf(n, sizeof n, "%s_%s", prefix, x), n)
    p->firstName = ycFormEdit(f, S_NAME("first"), "First name:", 160, 31, 0);
    p->middleInitial = ycFormEdit(f, S_NAME("mi"), "MI*:", 40, 3, 0);
    p->lastName = ycFormEdit(f, S_NAME("last"), "Last name:", 160, 31, 0);
    ycFormNewRow(f);
    p->company = ycFormEdit(f, S_NAME("company"), "Company*:", 376, 63, 0);
    ycFormNewRow(f);
    p->street = ycFormEdit(f, S_NAME("street"), "Street address:", 260, 63, 0);
    p->city = ycFormEdit(f, S_NAME("city"), "City:", 160, 31, 0);
    ycFormNewRow(f);
    // The list box helper wants a plain array of strings, so the names are pulled out of the table
    // here, in table order.
    const char *states[YC_STATE_COUNT];
    for (int i = 0; i < YC_STATE_COUNT; i++)
        states[i] = s_states[i].name;
    p->state = s_Combo(f, S_NAME("state"), "State:", 150, states, YC_STATE_COUNT);
    ycFormText(f, S_NAME("zip_text"), "ZIP Code:", 64);
    p->zip = ycFormEdit(f, S_NAME("zip"), nullptr, 56, 5, 0);
    ycFormText(f, S_NAME("zip4_text"), "-*", 16);
    p->zip4 = ycFormEdit(f, S_NAME("zip4"), nullptr, 48, 4, 0);
    p->country = ycFormEdit(f, S_NAME("country"), "Country:", 140, 31, 0);
    ycFormNewRow(f);
    ycFormText(f, S_NAME("phone_text"), "Phone no. (must indicate home or work #):", 150);
    static const char *const kinds[2] = {"Home", "Work"};
    p->phoneKind = s_Combo(f, S_NAME("phone_kind"), nullptr, 70, kinds, 2);
    ycFormText(f, S_NAME("paren_open"), "(", 8);
    p->area = ycFormEdit(f, S_NAME("area"), nullptr, 40, 3, 0);
    ycFormText(f, S_NAME("paren_close"), ")", 8);
    p->prefix = ycFormEdit(f, S_NAME("prefix"), nullptr, 40, 3, 0);
    ycFormText(f, S_NAME("dash"), "-", 8);
    p->number = ycFormEdit(f, S_NAME("number"), nullptr, 50, 4, 0);
    ycFormText(f, S_NAME("ext_text"), "ext.* ", 36);
    p->extension = ycFormEdit(f, S_NAME("ext"), nullptr, 50, 4, 0);
    ycFormNewRow(f);
    p->email = ycFormEdit(f, S_NAME("email"), "Email address:", 376, 63, 0);
    ycFormNewRow(f);
#undef S_NAME
}

static void s_Years(char years[10][8])
{
    // The current year (UTC) from the day count since 1970 (proleptic Gregorian calendar).
    int64_t days = plClockWallSeconds() / 86400;
    // Counts days from 1 March of year 0, so a leap day falls at the end of a counting year, and
    // splits them into 400-year eras of 146097 days. Day 0 (1 January 1970) gives z = 719468, era
    // = 4 and doe = 135080, hence yoe = 369.
    int64_t z = days + 719468, era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097, yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
    // mp counts months from March, so 10 and 11 are January and February and belong to the next
    // calendar year. For day 0, doy is 306 and mp is 10, giving 369 + 1600 + 1 = 1970.
    int64_t year = yoe + era * 400 + (mp >= 10 ? 1 : 0);
    for (int i = 0; i < 10; i++)
        snprintf(years[i], 8, "%04d", (int)(year + i));
}

// Adds the card block for either dialog that takes a card. The expiry list covers the current year
// and the nine after it, worked out once when the dialog is built.
static void s_BuildCard(ycForm_t *f, const char *prefix, s_Card_t *c)
{
    char n[64];
#define S_NAME(x) (snprintf(n, sizeof n, "%s_%s", prefix, x), n)
    c->number = ycFormEdit(f, S_NAME("card_number"), "Credit card number:", 160, 16, 0);
    c->type = s_Combo(f, S_NAME("card_type"), "Credit card type:", 140, s_cardNames, 3);
    ycFormText(f, S_NAME("expiry_text"), "Expiration date:", 100);
    static const char *const months[12] = {"01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12"};
    c->month = s_Combo(f, S_NAME("month"), nullptr, 50, months, 12);
    ycFormText(f, S_NAME("slash"), "/", 8);
    char years[10][8];
    s_Years(years);
    const char *yearList[10];
    for (int i = 0; i < 10; i++)
        yearList[i] = years[i];
    c->year = s_Combo(f, S_NAME("year"), nullptr, 64, yearList, 10);
    ycFormNewRow(f);
#undef S_NAME
}

// Declared ahead because the builders hand it to their dialogs, while its body needs the request
// functions further down.
static uint32_t s_Listener(ycGUIWidget_t *w, uint32_t, uint32_t message, void *payload);

static void s_BuildUpgrade(void)
{
    // Built once and then kept, so later calls return here and the widgets keep their contents.
    // Whoever shows the dialog afresh has to clear it, as ycLoginShowUpgrade does.
    if (s_ui.upgrade)
        return;
    s_ui.upgrade = ycDialogCreate(nullptr, "upgrade", "Upgrade to Leasing Member", 1, s_Listener);
    if (!s_ui.upgrade)
        return;
    ycForm_t f;
    ycFormStart(&f, s_ui.upgrade);
    s_ui.security = ycFormEdit(&f, "upgrade_security", "Choose a security password:", 200, 31, 1);
    s_ui.retyped = ycFormEdit(&f, "upgrade_security2", "Retype your security password:", 200, 31, 1);
    ycFormNewRow(&f);
    ycFormText(&f, "upgrade_important", "IMPORTANT: You will need to remember your Security Password.", 420);
    // Only reserves the room for a separating line. The lines themselves are added by ycFormLine
    // at the end, once the rest of the form is laid out.
    const int line1 = ycFormSkipLine(&f);
    ycFormText(&f, "upgrade_about", "Please tell us about yourself.", 420);
    ycFormNewRow(&f);
    s_BuildPersonal(&f, "upgrade", &s_ui.upPersonal);
    const int line2 = ycFormSkipLine(&f);
    s_BuildCard(&f, "upgrade", &s_ui.upCard);
    ycFormText(&f, "upgrade_optional", "*optional field", 200);
    ycFormLine(&f, "upgrade_line1", line1);
    ycFormLine(&f, "upgrade_line2", line2);
    ycDialogAddOK(s_ui.upgrade, "Upgrade");
    ycDialogAddCancel(s_ui.upgrade, "Cancel");
}

static void s_BuildInfo(void)
{
    if (s_ui.info)
        return;
    s_ui.info = ycDialogCreate(nullptr, "account_info", "Account Information", 1, s_Listener);
    if (!s_ui.info)
        return;
    ycForm_t f;
    ycFormStart(&f, s_ui.info);
    s_BuildPersonal(&f, "account", &s_ui.infoPersonal);
    ycFormText(&f, "account_optional", "*optional field", 200);
    ycDialogAddOK(s_ui.info, "Save");
    ycDialogAddCancel(s_ui.info, "Cancel");
}

static void s_BuildCardDialog(void)
{
    if (s_ui.card)
        return;
    s_ui.card = ycDialogCreate(nullptr, "credit_card", "Credit Card Information", 1, s_Listener);
    if (!s_ui.card)
        return;
    ycForm_t f;
    ycFormStart(&f, s_ui.card);
    s_BuildCard(&f, "card", &s_ui.cardCard);
    ycDialogAddOK(s_ui.card, "Save");
    ycDialogAddCancel(s_ui.card, "Cancel");
}

// Asks for confirmation before an address change is sent. By the time it is shown, the new data
// already waits in s_pending.
static void s_BuildWarning(void)
{
    if (s_ui.warning)
        return;
    s_ui.warning = ycDialogCreate(nullptr, "email_warning", "Email Change Warning!", 1, s_Listener);
    ycForm_t f;
    ycFormStart(&f, s_ui.warning);
    ycFormText(&f, "email_warning_text",
               "You have elected to change your current email address.  In doing so, your current password will be "
               "changed and a new password will be mailed to the email address you have entered.",
               300);
    ycDialogAddOK(s_ui.warning, "Save");
    ycDialogAddCancel(s_ui.warning, "Cancel");
}

static void s_ShowWait(int on)
{
    // The dialog is created on the first showing and afterwards only shown or hidden.
    if (on && !s_ui.wait) {
        // Not modal: a modal layer takes every key, and the view turns on while the card is checked.
        s_ui.wait = ycDialogCreate(nullptr, "account_wait", nullptr, 0, nullptr);
        ycForm_t f;
        ycFormStart(&f, s_ui.wait);
        ycFormText(&f, "account_wait_text",
                   "Please be patient. It will take a few minutes to validate your credit card information.", 300);
    }
    ycGUIWidgetShow(s_ui.wait, on);
    // Requests a repaint as soon as the notice is shown, because the caller starts the card
    // request straight afterwards.
    if (on)
        ycEventRepaint();
}

static void s_ClearPersonal(const s_Personal_t *p)
{
    for (ycGUIWidget_t *w : {p->firstName, p->middleInitial, p->lastName, p->company, p->street, p->city, p->state,
                             p->zip, p->zip4, p->country, p->phoneKind, p->area, p->prefix, p->number, p->extension,
                             p->email})
        s_Set(w, nullptr);
}

static void s_ClearCard(const s_Card_t *c)
{
    // The card number is overwritten rather than just cleared; the other three fields hold list
    // choices and are simply reset.
    s_Wipe(c->number);
    s_Set(c->type, nullptr);
    s_Set(c->month, nullptr);
    s_Set(c->year, nullptr);
}

// Texts taken from the dialogs, valid until the next take.
typedef struct {
    char t[16][64];
} s_Taken_t;

// Copies the sixteen texts into k and points the members of f at them. No text is owned by f, so k
// must live as long as f is used.
static void s_TakePersonal(const s_Personal_t *p, s_Taken_t *k, ycAccountFields_t *f)
{
    // This order must match the member order of ycAccountFields_t, because the struct below is
    // filled by position. Swapping two entries would compile and silently exchange their values.
    ycGUIWidget_t *w[16] = {p->firstName, p->middleInitial, p->lastName, p->company, p->street, p->city,
                            p->state,     p->zip,           p->zip4,     p->country, p->phoneKind, p->area,
                            p->prefix,    p->number,        p->extension, p->email};
    for (int i = 0; i < 16; i++)
        ycFormGet(w[i], k->t[i], sizeof k->t[i]);
    *f = ycAccountFields_t{k->t[0], k->t[1],  k->t[2],  k->t[3],  k->t[4],  k->t[5],  k->t[6],  k->t[7],
                           k->t[8], k->t[9], k->t[10], k->t[11], k->t[12], k->t[13], k->t[14], k->t[15]};
}

// As with the personal data, card only points into t, so t has to outlive it.
static void s_TakeCard(const s_Card_t *c, char t[4][33], ycCardFields_t *card)
{
    ycFormGet(c->number, t[0], 33);
    ycFormGet(c->type, t[1], 33);
    ycFormGet(c->month, t[2], 33);
    ycFormGet(c->year, t[3], 33);
    // Done after the copy, so the number then remains only in t, which s_Listener wipes once the
    // request is over.
    s_Wipe(c->number);
    *card = ycCardFields_t{t[0], t[1], t[2], t[3]};
}

// ---- building the record ----

ycAccountInfo_t *ycAccountPending(void)
{
    // Gives out the shared record itself, not a copy, so its contents change with the next build
    // or wipe.
    return &s_pending;
}

// Validates f and fills s_pending from it. Returns 1 when the record is ready to send and 0 when a
// dialog has taken over: either the form with an error, or the email warning, in which case the
// filled record stays for ycAccountEmailWarningAnswer. The dialog for the chosen mode must have
// been built beforehand.
int ycAccountBuild(const ycAccountFields_t *f, int upgrade)
{
    s_WipePending();
    // Turns the list text into the one-letter mark that leads the stored phone number. Anything
    // other than Home or Work, null included, becomes "", which ycAccountValidate reports as an
    // unspecified number type.
    const char *kind = f->phoneKind && strcmp(f->phoneKind, "Home") == 0   ? "H"
                       : f->phoneKind && strcmp(f->phoneKind, "Work") == 0 ? "W"
                                                                           : "";
    const char *code = ycAccountStateCode(f->state);
    char message[512];
    if (!ycAccountValidate(f, kind, code, message, sizeof message)) {
        ycGUIWidgetShow(upgrade ? s_ui.upgrade : s_ui.info, 1);
        ycAccountAlert(message, YC_ACCOUNT_ERROR);
        return 0;
    }
    ycAccountInfo_t *a = &s_pending;
    ysCopyField(a->firstName, f->firstName, sizeof a->firstName);
    ysCopyField(a->middleInitial, f->middleInitial, sizeof a->middleInitial);
    ysCopyField(a->lastName, f->lastName, sizeof a->lastName);
    ysCopyField(a->company, f->company, sizeof a->company);
    ysCopyField(a->city, f->city, sizeof a->city);
    ysCopyField(a->state, code, sizeof a->state);
    ysCopyField(a->country, f->country, sizeof a->country);
    ysCopyField(a->email, f->email, sizeof a->email);
    ysCopyField(a->region2, "none", sizeof a->region2);
    if (s_Empty(f->zip4)) {
        ysCopyField(a->zip, f->zip, sizeof a->zip);
    } else {
        // ZIP+4 is padded with leading zeros to four digits.
        char four[5] = "0000";
        // Copies at most four characters to the right-hand end of the zeros. For "12", n is 2 and
        // four becomes "0012", so zip 12345 is stored as "12345-0012".
        size_t n = strnlen(f->zip4, 4);
        memcpy(four + 4 - n, f->zip4, n);
        snprintf(a->zip, sizeof a->zip, "%.5s-%s", f->zip, four);
    }
    // The street is split over two fields of up to 31 characters each. One of 40 characters puts
    // 31 in street1 and the last 9 in street2; ycAccountShowInfo joins them again without a
    // separator.
    size_t street = strlen(f->street);
    snprintf(a->street1, sizeof a->street1, "%.31s", f->street);
    if (street > 31)
        snprintf(a->street2, sizeof a->street2, "%.31s", f->street + 31);
    // A fixed layout that ycAccountShowInfo takes apart by position: kind at 0, area code at 1,
    // prefix at 4, number at 7, extension from 11. Home 555 123-4567 ext. 89 becomes
    // "H555123456789".
    snprintf(a->phone, sizeof a->phone, "%s%s%s%s%s", kind, f->area, f->prefix, f->number,
             f->extension ? f->extension : "");
    // Applies only to the information dialog, since the upgrade dialog has its email field
    // disabled. The comparison is exact, so a change of case alone also brings up the warning. The
    // information dialog is shown first, so it is there again if the answer is Cancel.
    if (!upgrade && strcmp(a->email, s_fetchedEmail) != 0) {
        ycGUIWidgetShow(s_ui.info, 1);
        s_BuildWarning();
        ycGUIWidgetShow(s_ui.warning, 1);
        return 0;
    }
    return 1;
}

// ---- requests ----

static void s_Expiry(const ycCardFields_t *card, char out[12])
{
    // Year first, then month, with no separator: "2031" and "07" give "203107". ycAccountShowCard
    // can read this form back.
    snprintf(out, 12, "%.4s%.2s", card->year, card->month);
}

// Checks the security password, then the personal data, then the card, and only then calls the
// server. Returns 0 on success, -2 when the two passwords differ or one is empty, -37 when a field
// check fails, and otherwise the request's own result. Each failure shows the upgrade dialog
// again.
int ycAccountUpgrade(const char *security, const char *retyped, const ycAccountFields_t *fields,
                     const ycCardFields_t *card)
{
    s_BuildUpgrade();
    if (s_Empty(security) || s_Empty(retyped) || strcmp(security, retyped) != 0) {
        // Both entries are cleared, because after a mismatch there is no telling which one was
        // mistyped.
        s_Wipe(s_ui.security);
        s_Wipe(s_ui.retyped);
        ycGUIWidgetShow(s_ui.upgrade, 1);
        ycAccountAlert("Your new security password was not retyped correctly.", YC_ACCOUNT_ERROR);
        return -2;
    }
    ycLoginSetPendingSecurity(security);
    if (!ycAccountBuild(fields, 1))
        return -37;
    char message[256];
    if (!ycAccountCheckCard(card, message, sizeof message)) {
        ycGUIWidgetShow(s_ui.upgrade, 1);
        ycAccountAlert(message, YC_ACCOUNT_ERROR);
        return -37;
    }
    // Cannot be -1 here, since ycAccountCheckCard has just refused unknown types. That makes it
    // usable as an index into s_cardCodes.
    int type = s_CardIndex(card->type);
    s_pending.word1 = 0;
    s_pending.cardType = (uint32_t)type;
    char expiry[12];
    s_Expiry(card, expiry);
    s_ShowWait(1);
    uint32_t member = ycCommState.memberId, current = ycCommState.personalityId;
    // The lambda below captures these locals by reference, so they have to stay in place and
    // unchanged until ycLoginRequestCall returns.
    const char *pending = ycLoginGetPendingSecurity(), *number = card->number;
    int rc = ycLoginRequestCall([&] {
        return yuUpgradeAccount(member, current, pending, s_cardCodes[type], number, expiry, &s_pending);
    });
    // The notice is hidden and the record wiped before the result is looked at, so every way out
    // below leaves both done.
    s_ShowWait(0);
    s_WipePending();
    // A busy result brings the dialog back without an alert, unlike a real failure, which shows
    // the server's result as text.
    if (rc == YC_REQUEST_BUSY) {
        ycGUIWidgetShow(s_ui.upgrade, 1);
        return rc;
    }
    if (rc != 0) {
        ycGUIWidgetShow(s_ui.upgrade, 1);
        ycAccountAlert(ycLoginResultText(rc), YC_ACCOUNT_ERROR);
        return rc;
    }
    // From here the upgrade has succeeded. The member is marked as leasing before a running lease
    // manager is told to go on with the lease.
    ycLoginClearPendingSecurity();
    ycLoginSetLeasingMember(1);
    if (ycLeaseMgrRunning())
        ycLeaseMgrProcessLease();
    return 0;
}

// Drops the password and the record in any case. Outside the lease manager nothing else happens;
// inside it, the user goes either to the membership page or, if already there by the other
// membership route, to a login dialog.
void ycAccountUpgradeCancel(void)
{
    ycLoginClearPendingSecurity();
    s_WipePending();
    if (!ycLeaseMgrRunning())
        return;
    // Carrying on under the current membership is the choice of the manager's membership page.
    if (!ycLeaseMgrOtherMembership()) {
        ycLeaseMgrMembershipPage();
    } else {
        ycLoginShowDialog(2);
    }
}

// Sends s_pending as ycAccountBuild left it, so it must follow a build. emailChanged is set only
// when the user has confirmed the warning, and leads to a second request that replaces the
// password.
int ycAccountSave(int emailChanged)
{
    uint32_t member = ycCommState.memberId, current = ycCommState.personalityId;
    const char *security = ycLoginGetPendingSecurity();
    int rc = ycLoginRequestCall([&] { return yuSetAccountInfo(member, current, security, &s_pending); });
    if (rc != 0) {
        // Makes sure there is a dialog to show before the alert appears; the builder does nothing
        // if it already exists.
        s_BuildInfo();
        ycGUIWidgetShow(s_ui.info, 1);
        ycAccountAlert("Your account information could not be saved.", YC_ACCOUNT_ERROR);
        return rc;
    }
    s_WipePending();
    ycLoginClearPendingSecurity();
    // A new e-mail address: the server replaces the password and mails it there.
    if (emailChanged) {
        char login[YC_LOGIN_NAME_SIZE];
        snprintf(login, sizeof login, "%s", ycLoginSession.loginName);
        ycLoginRequestCall([&] { return yuChangePassword(member, current, login, nullptr); });
    }
    return 0;
}

int ycAccountSaveInfo(const ycAccountFields_t *fields)
{
    // Needed first because ycAccountBuild shows this dialog when a check fails. Its 0 also covers
    // a changed email address, where -37 means that the save is now waiting for the answer to the
    // warning.
    s_BuildInfo();
    if (!ycAccountBuild(fields, 0))
        return -37;
    return ycAccountSave(0);
}

// Finishes the save that ycAccountBuild interrupted. Cancel discards the record and leaves the
// information dialog open; Save hides that dialog and sends the waiting record as it is, without
// validating it again.
void ycAccountEmailWarningAnswer(int save)
{
    if (!save) {
        s_WipePending();
        return;
    }
    ycGUIWidgetShow(s_ui.info, 0);
    ycAccountBusy(1);
    ycAccountSave(1);
    ycAccountBusy(0);
}

// Saves a card in two requests: the current account record is fetched into s_pending, then sent
// back with the new card type along with the number and expiry. If the fetch fails, nothing is
// sent.
int ycAccountSaveCard(const ycCardFields_t *card)
{
    s_BuildCardDialog();
    char message[256];
    if (!ycAccountCheckCard(card, message, sizeof message)) {
        ycGUIWidgetShow(s_ui.card, 1);
        ycAccountAlert(message, YC_ACCOUNT_ERROR);
        return -37;
    }
    char expiry[12];
    s_Expiry(card, expiry);
    uint32_t member = ycCommState.memberId, current = ycCommState.personalityId;
    int rc = ycLoginRequestCall([&] { return yuGetAccountInfo(member, current, &s_pending); });
    if (rc != 0) {
        s_WipePending();
        // The card was not saved either way: the dialog comes back with what was typed, and a
        // server that failed or did not answer is said, never a dialog that just went.
        ycGUIWidgetShow(s_ui.card, 1);
        // Busy is passed back without an alert, as in the upgrade.
        if (rc != YC_REQUEST_BUSY)
            ycAccountAlert("Your credit card information could not be saved.", YC_ACCOUNT_ERROR);
        return rc;
    }
    int type = s_CardIndex(card->type);
    s_pending.cardType = (uint32_t)type;
    const char *security = ycLoginGetPendingSecurity(), *number = card->number;
    rc = ycLoginRequestCall([&] {
        return yuSetCreditCard(member, current, security, s_cardCodes[type], number, expiry, &s_pending);
    });
    // Wiped before the result is tested, so the fetched record does not outlive the request
    // whether or not it succeeded.
    s_WipePending();
    if (rc != 0) {
        ycGUIWidgetShow(s_ui.card, 1);
        ycAccountAlert("Your credit card information could not be saved.", YC_ACCOUNT_ERROR);
        return rc;
    }
    ycLoginClearPendingSecurity();
    return 0;
}

// ---- showing ----

void ycLoginShowUpgrade(void)
{
    // Opens the upgrade with empty fields, whatever an earlier visit left in them. The address
    // comes from the account and its field is disabled, so an upgrade cannot change it.
    s_BuildUpgrade();
    if (!s_ui.upgrade)
        return;
    ycGUIWidgetShow(s_ui.upgrade, 1);
    s_Wipe(s_ui.security);
    s_Wipe(s_ui.retyped);
    s_ClearPersonal(&s_ui.upPersonal);
    s_ClearCard(&s_ui.upCard);
    ycAccountInfo_t a;
    uint32_t member = ycCommState.memberId, current = ycCommState.personalityId;
    if (ycLoginRequestCall([&] { return yuGetAccountInfo(member, current, &a); }) == 0)
        ycEditTextSetText(s_ui.upPersonal.email, a.email);
    ycLoginWipe(&a, sizeof a);
    // Set at each opening, because the same dialog serves both as a step of the lease manager and
    // on its own.
    ycDialogSetTitle(s_ui.upgrade, ycLeaseMgrRunning() ? "Step 7 of 8" : "Upgrade to Leasing Member");
    ycGUIWidgetEnable(s_ui.upPersonal.email, 0);
}

// Fetches the account record for the show functions and handles failure for them: an alert and a
// return to the wizard, or nothing at all when busy. Callers need only stop on a nonzero result.
static int s_Fetch(ycAccountInfo_t *a)
{
    uint32_t member = ycCommState.memberId, current = ycCommState.personalityId;
    int rc = ycLoginRequestCall([&] { return yuGetAccountInfo(member, current, a); });
    if (rc == YC_REQUEST_BUSY)
        return rc;
    if (rc != 0) {
        ycAccountAlert(ycLoginResultText(rc), YC_ACCOUNT_ERROR);
        ycLoginBackToWizard();
    }
    return rc;
}

// Undoes the packing of ycAccountBuild, splitting the stored street, zip and phone back over their
// fields. The fetch comes first, so a failure leaves the dialog closed.
void ycAccountShowInfo(void)
{
    ycAccountInfo_t a;
    if (s_Fetch(&a) != 0)
        return;
    s_BuildInfo();
    const s_Personal_t *p = &s_ui.infoPersonal;
    ycGUIWidgetShow(s_ui.info, 1);
    s_Set(p->firstName, a.firstName);
    s_Set(p->middleInitial, a.middleInitial);
    s_Set(p->lastName, a.lastName);
    s_Set(p->company, a.company);
    s_Set(p->city, a.city);
    s_Set(p->country, a.country);
    char street[64];
    snprintf(street, sizeof street, "%s%s", a.street1, a.street2);
    s_Set(p->street, street);
    s_Set(p->state, ycAccountStateName(a.state));
    // "12345-0012" becomes "12345" and "0012". Without a dash the whole text goes to the first
    // field, and the second is emptied so that no earlier value remains.
    const char *dash = strchr(a.zip, '-');
    if (dash) {
        char zip[6];
        snprintf(zip, sizeof zip, "%.5s", a.zip);
        s_Set(p->zip, zip);
        s_Set(p->zip4, dash + 1);
    } else {
        s_Set(p->zip, a.zip);
        s_Set(p->zip4, nullptr);
    }
    s_Set(p->phoneKind, a.phone[0] == 'H' ? "Home" : "Work");
    // The length tests keep each offset inside the string when the stored number is short. With
    // "H555123", n is 7, so area code and prefix are filled while number and extension stay empty.
    size_t n = strlen(a.phone);
    char part[32];
    snprintf(part, sizeof part, "%.3s", n > 1 ? a.phone + 1 : "");
    s_Set(p->area, part);
    snprintf(part, sizeof part, "%.3s", n > 4 ? a.phone + 4 : "");
    s_Set(p->prefix, part);
    snprintf(part, sizeof part, "%.4s", n > 7 ? a.phone + 7 : "");
    s_Set(p->number, part);
    s_Set(p->extension, n > 11 ? a.phone + 11 : "");
    s_Set(p->email, a.email);
    // Remembered at each showing, so the next save is compared with the address the user was
    // actually shown.
    snprintf(s_fetchedEmail, sizeof s_fetchedEmail, "%s", a.email);
    ycLoginWipe(&a, sizeof a);
}

// Shows at most the first eight characters of the stored card number, together with the type and
// expiry date. The local copies of the record and the number are wiped at the end.
void ycAccountShowCard(void)
{
    ycAccountInfo_t a;
    if (s_Fetch(&a) != 0)
        return;
    s_BuildCardDialog();
    const s_Card_t *c = &s_ui.cardCard;
    ycGUIWidgetShow(s_ui.card, 1);
    char number[9], expiry[9];
    snprintf(number, sizeof number, "%.8s", a.cardNumber);
    snprintf(expiry, sizeof expiry, "%.8s", a.cardExpiry);
    s_Set(c->number, number);
    // cardType is unsigned, so the single upper bound is enough to protect the table access; any
    // other value leaves the box unset.
    s_Set(c->type, a.cardType <= 2 ? s_cardNames[a.cardType] : nullptr);
    char month[3], year[5];
    // Accepts two forms. "07/2031" is split at the slash, while "203107" is read as four
    // characters of year followed by the month; both give 07 and 2031. Without a slash, a text of
    // four characters or fewer leaves the month empty.
    if (const char *slash = strchr(expiry, '/')) {
        snprintf(month, sizeof month, "%.2s", expiry);
        snprintf(year, sizeof year, "%.4s", slash + 1);
    } else {
        snprintf(year, sizeof year, "%.4s", expiry);
        snprintf(month, sizeof month, "%.2s", strlen(expiry) > 4 ? expiry + 4 : "");
    }
    s_Set(c->month, month);
    s_Set(c->year, year);
    ycLoginWipe(&a, sizeof a);
    ycLoginWipe(number, sizeof number);
}

// ---- buttons ----

static uint32_t s_Listener(ycGUIWidget_t *w, uint32_t, uint32_t message, void *payload)
{
    // One listener serves all the dialogs that have buttons, told apart below by comparing w. Only
    // button notifications with a payload are handled.
    if (message != GUI_MSG_NOTIFY || !payload)
        return 0;
    // The click hid the dialog: it comes back as it was.
    if (ycLoginRefuseInput("the account dialogs", w))
        return 0;
    uint32_t id = ((const ycDialogEvent_t *)payload)->id;
    s_Taken_t taken;
    char cardText[4][33];
    ycAccountFields_t fields;
    ycCardFields_t card;
    if (w == s_ui.warning) {
        ycAccountEmailWarningAnswer(id == GUI_DIALOG_OK);
    } else if (w == s_ui.upgrade) {
        char security[33], retyped[33];
        ycFormGet(s_ui.security, security, sizeof security);
        ycFormGet(s_ui.retyped, retyped, sizeof retyped);
        // Emptied as soon as they are copied, for OK and Cancel alike. The copies are wiped at the
        // end of this branch, after the request has used them.
        s_Wipe(s_ui.security);
        s_Wipe(s_ui.retyped);
        if (id == GUI_DIALOG_OK) {
            s_TakePersonal(&s_ui.upPersonal, &taken, &fields);
            // card and fields point into the local buffers of this function, which works because
            // the upgrade call finishes before they go out of scope.
            s_TakeCard(&s_ui.upCard, cardText, &card);
            ycAccountBusy(1);
            ycAccountUpgrade(security, retyped, &fields, &card);
            ycAccountBusy(0);
        } else {
            // On OK, s_TakeCard wipes this field; Cancel does not go through it and has to do so
            // itself.
            s_Wipe(s_ui.upCard.number);
            ycAccountUpgradeCancel();
        }
        ycLoginWipe(security, sizeof security);
        ycLoginWipe(retyped, sizeof retyped);
    } else if (w == s_ui.info) {
        if (id == GUI_DIALOG_OK) {
            s_TakePersonal(&s_ui.infoPersonal, &taken, &fields);
            ycAccountBusy(1);
            ycAccountSaveInfo(&fields);
            ycAccountBusy(0);
        } else {
            // Cancel also drops the security password held for this change, so a later one has to
            // ask for it again.
            ycLoginClearPendingSecurity();
            ycLoginBackToWizard();
        }
    } else if (w == s_ui.card) {
        if (id == GUI_DIALOG_OK) {
            s_TakeCard(&s_ui.cardCard, cardText, &card);
            ycAccountBusy(1);
            ycAccountSaveCard(&card);
            ycAccountBusy(0);
        } else {
            s_Wipe(s_ui.cardCard.number);
            ycLoginClearPendingSecurity();
            ycLoginBackToWizard();
        }
    }
    // Reached by every dialog branch, so the card number copy is overwritten whatever the outcome.
    // In branches that took no card this only writes over an unused buffer.
    ycLoginWipe(cardText, sizeof cardText);
    return 0;
}

// Secret fields are overwritten first, while their widgets still exist, and only then are the
// dialogs destroyed. Clearing s_ui afterwards removes the dangling pointers and lets the builders
// create everything anew.
void ycAccountDestroy(void)
{
    for (ycGUIWidget_t *secret : {s_ui.security, s_ui.retyped, s_ui.upCard.number, s_ui.cardCard.number})
        if (secret)
            s_Wipe(secret);
    for (ycGUIWidget_t *d : {s_ui.upgrade, s_ui.info, s_ui.card, s_ui.warning, s_ui.wait})
        if (d)
            ycGUIWidgetDestroy(d);
    s_ui = {};
    s_WipePending();
    ycLoginWipe(s_fetchedEmail, sizeof s_fetchedEmail);
}
