// Page server: answers GET requests of the loopback HTTP server from the files of one folder.
// Only plain names below the folder are served ("/" is "/index.html"); anything else is 404.
#pragma once
#include <string>

#include "tests/peers/yphttpserver.h"

ypHttpServer::Handler ypPageHandler(const std::string &folder);
