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
int ycLeaseMgrIsInactive(void)
{
    return 1;
}
int ycConstructGUIIsActive(void)
{
    return 0;
}
