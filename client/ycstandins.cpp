// Stand-ins for services that the built modules call and no module of the program defines yet:
// the connection manager's shell, community and leasing services and the interface bar's
// "sound" check box. Each does nothing (a query answers "none").
#include "client/ycshell.h"
#include "client/ycstandins.h"
#include "building/ylease.h"
#include "community/ycommunity.h"
#include "community/yfriends.h"
#include "runtime/ylog.h"

void ycInterfaceSetSound(int)
{
}

int ycVersionInit(void)
{
    return 0;
}

void ycInterfaceSetOnline(int)
{
}

void ycInterfaceChatClosed(void)
{
}

int ycIsNavigating(void)
{
    return 0;
}

void ycUserPosition(float *x, float *y)
{
    *x = 0.0f;
    *y = 0.0f;
}

int yfPeerInit(int, int, int, const char *, const int *)
{
    return 0;
}
void yfPeerConnected(int) {}
void yfPeerChannelClosed(int) {}
void yfPeerSocketClosed(int32_t) {}
int yfrActivate(uint32_t, uint32_t, const char *)
{
    return 0;
}
void yfrSendPosition(void) {}
void yfrClearList(void) {}
void ycLoginUpdatePersonality(void) {}
void ycLeaseMgrConnectionLost(void) {}
