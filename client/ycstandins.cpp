// Stand-ins for services that the built modules call and no module of the program defines yet:
// the connection manager's shell, community and leasing services. Each does nothing (a query
// answers "none").
#include "client/ycshell.h"
#include "client/ycstandins.h"
#include "building/ylease.h"
#include "community/ycommunity.h"
#include "community/yfriends.h"
#include "runtime/ylog.h"


int yfPeerInit(int, int, int, const char *, const int *)
{
    return 0;
}
void yfPeerConnected(int) {}
void yfPeerChannelClosed(int) {}
void yfPeerSocketClosed(int32_t) {}
void ycLoginUpdatePersonality(void) {}
void ycLeaseMgrConnectionLost(void) {}
void ycAvatarSetPendingChat(const char *, uint32_t) {}
void ycUserGoToSite(const char *, float, float, float, ygObject_t *, float, float) {}
static int s_labels = 1;
int ycTerrainGetLabels(void)
{
    return s_labels;
}
void ycTerrainSetLabels(int on)
{
    s_labels = on != 0;
}
