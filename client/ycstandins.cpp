// Stand-ins for services that the built modules call and no module of the program defines yet:
// the connection manager's shell, community and leasing services. Each does nothing (a query
// answers "none").
#include "client/ycshell.h"
#include "client/ycstandins.h"
#include "building/ylease.h"
#include "community/ycommunity.h"
#include "community/yfriends.h"
#include "runtime/ylog.h"


void ycLoginUpdatePersonality(void) {}
void ycLeaseMgrConnectionLost(void) {}
int ycAvatarSelectPick(ygObject_t *)
{
    return 0;
}
int ycLeaseMgrIsInactive(void)
{
    return 1;
}
int ycConstructGUIIsActive(void)
{
    return 0;
}
