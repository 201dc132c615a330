// The connection manager's calls into the site update. They live apart from the module so that a
// program can bring its own in their place without taking the rest of the site update.
#include "runtime/net/ycomm.h"
#include "runtime/net/ysitupdt.h"

void ycUpdtStart(void)
{
    ysuStart();
}

void ycUpdtStop(void)
{
    ysuStop();
}
