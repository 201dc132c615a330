// The four loopback servers together, as the client finds them: the App Server, the chat server it
// names, the Update Server fed by the App Server's publishing, and the page server. Used by the
// `yaroservers` program and by tests that want the whole set. The message layer must be up
// (ymInit) with the formats registered (ypRegisterFormats).
#pragma once
#include <memory>
#include <string>

#include "tests/peers/ypappserver.h"
#include "tests/peers/ypchatserver.h"
#include "tests/peers/yphttpserver.h"
#include "tests/peers/ypupdtfeed.h"
#include "tests/peers/ypupdtserver.h"

struct ypServerOptions {
    std::string world;    // seed fixture file
    std::string folder;   // the servers' own folder (exists)
    std::string pages;    // folder the page server serves
    int boundMs = 60000;  // every server stops by itself after this
    int appPort = 0, updtPort = 0, chatPort = 0, pagePort = 0;   // 0: the kernel picks
};

class ypServerSet {
public:
    // 0, or -1 with *error saying what could not start (the rest is stopped again).
    int start(const ypServerOptions &o, std::string *error);
    void stop();
    ~ypServerSet() { stop(); }

    // Declared in the order they may be torn down last to first: the chat server asks the App
    // Server, the Update Server takes from the feed, which takes from the App Server.
    std::unique_ptr<ypAppServer> app;
    std::unique_ptr<ypChatServer> chat;
    std::unique_ptr<ypUpdtFeed> feed;
    std::unique_ptr<ypUpdtServer> updt;
    std::unique_ptr<ypHttpServer> page;
};
