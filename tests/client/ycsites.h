// Shared by the going-to-sites, URL history and picking tests: the page viewer binding over
// recording imports (fetch, show, same server by host) and hooks (no leader commands, the server's
// locate, which never answers, the fallback place 777, 888 and content rating 3). Every call is
// recorded as one text.
#pragma once
#include <string>
#include <vector>

typedef std::vector<std::string> SiteCalls;

void SitesInstallBinding(void);
void SitesRemoveBinding(void);
// The calls recorded since the last take.
SiteCalls SitesTake(void);
void SitesRecord(const std::string &call);
