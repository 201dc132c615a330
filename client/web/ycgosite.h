// Going to sites and typed URLs: ycGoToSite opens a site's page in the page viewer and moves
// the user there (a flight over long distances, a travel over short ones, the page only while a
// chat scene is shown, mail links to the mail launcher); ycGoSiteTypedUrl takes the text of the
// interface bar's URL field, records it and asks where its site lies; ycGoSiteNormalizeUrl turns a
// typed text into a web address; ycLocateWorldPage finds where a page of the world itself stands.
//
// Call pattern: the pick of a site, the navigation request runner and the community features call
// ycGoToSite; the GUI's "url" and "go" actions call ycGoSiteTypedUrl; the locate of a URL and the
// bookmarks call ycLocateWorldPage before they ask the App Server. Main thread only.
#pragma once
#include <string>

#include "client/web/ycweblib.h"
#include "engine/ygcamera.h"
#include "runtime/yptrarray.h"
#include "gui/ycguiwidget.h"
#include "world/ygobject.h"

// Opens the page of url (may be null) and moves the position camera to target (x, y; z is
// replaced by the landing height) with the site object (may be null), stand-off and heading.
void ycGoToSite(const char *url, float *target, ygObject_t *site, float standOff, float heading);
// Text typed into the URL field (the field shows the normalised address afterwards), located
// through ycLocateUrl. The address of a site whose sign stands in the current scene opens the page
// a click on the sign opens; should the App Server not place it, the sign's place stands in.
void ycGoSiteTypedUrl(const char *text, ycGUIWidget_t *urlField);
// The web address of a typed text: one word becomes "http://www.<word>.com" (with a colon only
// ".com" is added), a dotted name gains "http://" unless it has a colon; leading blanks go,
// backslashes become slashes, one trailing slash is dropped. Empty for no word at all.
std::string ycGoSiteNormalizeUrl(const char *text);

// Pages of the world itself: "file:" URLs naming an existing file inside the world folder's
// "pages" folder, which the signs of the world open and the viewer's star bookmarks. The App
// Server knows web sites only, so these are found in the world here.
// True when url is such a page; *path (when given) receives its resolved file name.
bool ycUrlIsWorldPage(const char *url, std::string *path);
// Locates a page of the world itself at once: at the sign of the current scene that opens it (its
// actual URL, else its URL, names the same file), answered with the sign's place and, as z, minus
// the stand-off from which the sign's middle is seen 10 degrees up (at least 80). A page that no
// sign opens has no place in the world: a go-to-site locate (ycURLPositionGoToSite) parks it as a
// page to show only, and other callers get no answer, so nobody moves. 0 when url is not a page of
// the world (the App Server is asked as for any address), else 1.
int ycLocateWorldPage(const char *url, long value, ycLocateCallback_t callback);
// The sign of the current scene that opens the page of the world url: 1 with its place and the
// stand-off from which a click on it is seen; 0 when there is none.
int ycWorldPageSign(const char *url, float *x, float *y, float *standOff);
// The address of a page as another client names it: a page of the world itself as
// "file:pages/<its name there>" (its own path, below this machine's world folder, names nothing on
// another one, whose world holds the same page), any other address as it stands.
std::string ycWorldPageSharedName(const char *url);
// The web address of the site whose sign in the current scene opens the page of the world url
// (the address the page stands for), or empty when url is no such page.
std::string ycSiteAddressOfPage(const char *url);
