// Publishing a site to the App Server: every new logo image goes up under a blob number the server
// hands out (140/141, then 134/135), the site's objects go up as one actor-instance file in the site
// blob (134/135), every link is registered (128/129) and last the site's place and size are sent
// (136/137). Each step is started by the reply to the one before; the outcome reaches the
// request's completion callback exactly once, or after 180 s of silence as a time-out.
//
//     static ycPublishRequest_t req;        // kept by the caller until the completion has run
//     req.done = onDone; req.extent = 1; req.location = code; ... actors ...
//     if (ycPublishSite(&req) != 0) s_UnregisterPublishCallbacks();
//     ... onDone(code) from the main loop ... s_UnregisterPublishCallbacks();
//
// The site blob is written with the objects moved relative to a site root, their logos renamed to
// the blob names, tagged and their descriptions prefixed with the site name; every one of these
// changes is put back on the live actors once the file is written. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "world/ygobject.h"

#define YC_PUBLISH_MAX_LOGOS 4160
#define YC_PUBLISH_MAX_ACTORS 64
#define YC_PUBLISH_URLS 65
#define YC_PUBLISH_TEXT 256
#define YC_PUBLISH_TIMEOUT_MS 180000u

typedef enum {
    YC_PUBLISH_OK = 0,
    YC_PUBLISH_FAILED = 1,      // a server refusal, a failed send or a failed callback registration
    YC_PUBLISH_NO_BLOB = 2,     // no blob number
    YC_PUBLISH_NO_IMAGE_MEMORY = 3,
    YC_PUBLISH_FILE = 4,        // a file that cannot be opened, read or written
    YC_PUBLISH_NO_SITE_MEMORY = 5,
    YC_PUBLISH_TIMEOUT = 6,
} ycPublishResult_t;

typedef struct {
    ygObject_t *actor;    // an actor object (type 15); not held
    int32_t urlCount;     // 0..65: entry 0 the actor's own, then its children's
    char url[YC_PUBLISH_URLS][YC_PUBLISH_TEXT];
    char description[YC_PUBLISH_URLS][YC_PUBLISH_TEXT];
    uint32_t linkFlags[YC_PUBLISH_URLS];
} ycPublishActor_t;

typedef struct {
    void (*done)(int code);   // a ycPublishResult_t
    uint32_t extent;          // units on a side
    uint32_t location;        // location id of the site's unit
    int32_t newLogoCount;     // 0..4160
    char siteName[255];
    char newLogos[YC_PUBLISH_MAX_LOGOS][255];   // image files under "Updates"
    int32_t actorCount;       // 1..64
    ycPublishActor_t actors[YC_PUBLISH_MAX_ACTORS];
    float siteX, siteY;       // written by the site-update step
    float third;              // -160 x extent
    float fourth;             // sent as it is (0)
    uint32_t elementNo;       // middle digits of the object tags
    uint32_t firstTag;        // first value of the tag counter
} ycPublishRequest_t;

// For tests: when set to n > 0, the n-th buffer a file is read into from then on cannot be
// allocated (the actor file and the site blob are read in that order for the site blob).
extern int ycPublishFailAlloc;

// 0 started (done follows exactly once), 1 refused (logged; done is not called).
int ycPublishSite(ycPublishRequest_t *request);
// Removes the time-out, unregisters every reply callback still registered and ends the run.
void s_UnregisterPublishCallbacks(void);
// 1 while a publish runs.
int ycPublishInProgress(void);

// Names (exposed for the build manager and tests). The nine octal digits of a site and the seven of
// its tract; the extension of a logo file name (after its first '.', "gif" without one), cut to
// the 8-byte field of the blob message (7 characters and the zero).
void ycPublishSiteName(uint32_t location, char out[10]);
void ycPublishTractName(uint32_t location, char out[8]);
void ycPublishExtension(const char *fileName, char out[8]);
// The blob record: u16 type (5 image, 10 site), u8 name length with its zero, the name and its
// zero, u32 data length, the data (little-endian).
#define YC_BLOB_IMAGE 5
#define YC_BLOB_SITE 10
std::string ycPublishBlobRecord(uint16_t type, const char *name, const std::string &data);
