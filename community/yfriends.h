// Friends protocol: the friend list, presence and status messages to friends.
#pragma once

// Tells every friend with an open session that the user is active again (1) or away (0). Does
// nothing before the friends protocol has started or after it has ended.
void yfSendActiveState(int active);
