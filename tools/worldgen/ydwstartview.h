// Where the default world's welcome site shows in the default start view: the client at 1024 x 768
// with the position camera at (1057792, 1057792, 100), heading 0, pitch 10, lens 65 degrees, sees
// the welcome logo straight ahead inside this screen box (pixels, origin top-left, right and
// bottom exclusive). A click at the box's centre lands on the welcome site.
#pragma once

#define YDW_START_VIEW_WIDTH 1024
#define YDW_START_VIEW_HEIGHT 768
#define YDW_WELCOME_BOX_LEFT 343
#define YDW_WELCOME_BOX_TOP 259
#define YDW_WELCOME_BOX_RIGHT 682
#define YDW_WELCOME_BOX_BOTTOM 602
