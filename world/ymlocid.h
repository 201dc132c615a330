// Location ids for the world's modules: the packing lives in runtime/ylocid.h, where the server
// uses it too; include either.
#pragma once
#include "runtime/ylocid.h"
