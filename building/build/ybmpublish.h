// Publishing from the build manager: the site is first kept as an object group (named after the
// window's site name, with " 1", " 2" ... when that group exists), then one publish request is
// filled from the site (its new logos in use, once each, and the links of every object and its
// children) and handed to ycPublishSite. The completion places the site from the group and leaves
// build mode, or restores the objects from the group and tells the user in the Build Manager
// window's message dialog.
//
//     ybmPublishConfirmed();           // OK in the publish dialog
//
// Main thread only.
#pragma once
#include <cstddef>

#include "building/build/ycpublish.h"

#define YBM_PUBLISH_FAILED_TEXT "Sorry, your creation could not be published."

// The usable form of a name: 0 and the copy with each of "*./:<>?\| and the double quote as "_",
// or 1 for an empty name.
int ybmUsableName(const char *name, char *out, size_t size);
// 1 when the group's site file exists.
int ybmGroupExists(const char *group);
// The group name for publishing made from the window's site name: 0 and the name, 1 for none.
int ybmPublishGroupName(char *out, size_t size);

// OK in the publish dialog: keeps the group and publishes; 0 started, 1 refused (message shown).
int ybmPublishConfirmed(void);
// Fills the request and starts publishing: 0 started, 1 refused.
int ybmPublish(void);
// The completion handler.
void ybmPublishDone(int result);
// The request last filled.
const ycPublishRequest_t *ybmPublishRequest(void);
