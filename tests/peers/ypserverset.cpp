// Starting and stopping the loopback server set.
#include "tests/peers/ypserverset.h"

#include "tests/peers/yppageserver.h"

// Builds four servers that call into each other and takes them down again in dependency order. The
// chat server checks logins with the App Server, the App Server asks the chat server for member
// counts, and the Update Server runs the script of a feed that drains what the App Server
// publishes. These links are lambdas holding raw pointers, so each pointed-to server must outlive
// the calls made through them.
#define YP_APP_CODE 5
#define YP_CHAT_CODE 6
#define YP_UPDT_CODE 7
#define YP_PAGE_CONNECTIONS 100000

int ypServerSet::start(const ypServerOptions &o, std::string *error)
{
    // Lets start be called again on a running set: the old servers go before new ones take their
    // ports.
    stop();
    ypWorld world;
    std::string why;
    if (world.load(o.world, &why) != 0) {
        if (error)
            *error = "world fixture: " + why;
        return -1;
    }
    app = std::make_unique<ypAppServer>(world, o.folder, YP_APP_CODE, 54, o.boundMs, o.appPort);
    ypAppServer *a = app.get();
    chat = std::make_unique<ypChatServer>(
        world, [a](const std::string &name, uint32_t member, uint32_t pers) { return a->isLoggedIn(name, member, pers); },
        YP_CHAT_CODE, 55, o.boundMs, o.chatPort);
    ypChatServer *c = chat.get();
    // Closes the circle between the two servers; it has to wait until the chat server exists and
    // has an address.
    app->setChat(c->address(), [c](const std::string &room) { return c->memberCount(room); });
    feed = std::make_unique<ypUpdtFeed>([a] { return a->takePublished(); });
    updt = std::make_unique<ypUpdtServer>(YP_UPDT_CODE, 56, feed->script(), o.boundMs, o.updtPort);
    page = std::make_unique<ypHttpServer>(ypPageHandler(o.pages), YP_PAGE_CONNECTIONS, o.boundMs);
    // Port 0 marks a server that is not listening. Only the first failure in this order is named.
    const char *failed = !app->port() ? "App Server" : !chat->port() ? "chat server" : !updt->port() ? "Update Server"
                         : !page->port()                                                      ? "page server"
                                                                                              : nullptr;
    if (failed) {
        if (error)
            *error = std::string(failed) + ": cannot listen on its port";
        stop();
        return -1;
    }
    return 0;
}

void ypServerSet::stop()
{
    if (app && chat)   // the App Server asks the chat server for member counts until here
        app->setChat(chat->address(), nullptr);
    // Users go before what they use: the Update Server before its feed, and the feed and chat
    // server before the App Server.
    page.reset();
    updt.reset();
    feed.reset();
    chat.reset();
    app.reset();
}
