// Opening and closing channels: the message layer's channel operations that stand on sockets.
#include <cstdio>

#include "runtime/net/ymessage.h"
#include "runtime/net/ympacket.h"
#include "runtime/net/ymsocket.h"
#include "runtime/ylog.h"

// Opens and closes channels on top of the socket layer. Each open validates its arguments against
// a copy of the table entry, refuses a channel that is not closed, stores the receive queue and
// then lets the socket layer connect or listen. Socket results are turned into YM_ codes here.
// Channel numbers run from 0 to ymChannelCount() inclusive.
static int s_BadChannel(int channel)
{
    return channel < 0 || channel > ymChannelCount();
}

// The entry pointer is good only under the lock, so lookup and write share one locked stretch. The
// opens call this before they touch a socket, because s_Queue in the packet module picks the
// receive queue from this field when a message arrives.
static void s_SetQueue(int channel, int queue)
{
    ymChannelLock();
    if (ymChannel_t *e = ymChannelEntry(channel))
        e->queue = (uint32_t)queue;
    ymChannelUnlock();
}

ymResult_t ymOpenChannelToService(int channel, const char *service, int queue, uint32_t flags)
{
    if (!ymIsInitialised() || s_BadChannel(channel) || queue < 0 || queue >= YM_RECEIVE_QUEUES || !service)
        return YM_BADARG;
    ymChannel_t ch;
    if (ymGetChannel(channel, &ch) != YM_OK)
        return YM_BADARG;
    if (ch.type != YM_CHANNEL_CLOSED) {
        ylLogWrite(9, "ymOpenChannelToService: ERROR Channel already open %d", channel);
        return YM_ALREADY_OPEN;
    }
    s_SetQueue(channel, queue);
    char name[64];
    snprintf(name, sizeof name, "%s", service);
    // The name is tried first as given, then with 1, 2 and so on appended, as in "Game", "Game1",
    // "Game2". The loop ends at a connect or at the first name the list lacks, so a listed service
    // that refuses every connect ends in YM_NO_SERVICE.
    for (int n = 1;; n++) {
        ymService_t svc;
        if (ymFindService(name, &svc) != YM_OK) {
            ylLogWrite(9, "ymOpenChannelToService: ERROR Service not in service list [%s]", name);
            return YM_NO_SERVICE;
        }
        // A nonzero flag in the list entry gives YM_SERVICE_UNAVAILABLE although the connect
        // succeeded, so that code does not mean the channel stayed closed.
        if (ymskConnect(channel, flags, svc.host, (int)svc.port) == 0)
            return svc.flag ? YM_SERVICE_UNAVAILABLE : YM_OK;
        snprintf(name, sizeof name, "%s%d", service, n);
        ylLogWrite(9, "ymOpenChannelToService: ERROR connecting to service, will try [%s]", name);
    }
}

ymResult_t ymOpenChannelToPeer(int channel, const char *ip, int port, int queue, uint32_t flags)
{
    ylLogWrite(9, "ymOpenChannelToPeer: Channel =  %d IP = %s Port = %d QUEUE = %d", channel, ip ? ip : "", port,
               queue);
    ymChannel_t ch;
    if (!ymIsInitialised() || s_BadChannel(channel) || queue < 0 || queue >= YM_RECEIVE_QUEUES ||
        ymGetChannel(channel, &ch) != YM_OK)
        return YM_BADARG;
    if (ch.type != YM_CHANNEL_CLOSED) {
        ylLogWrite(9, "ymOpenChannelToPeer: ERROR Channel already open %d type = %d", channel, (int)ch.type);
        return YM_ALREADY_OPEN;
    }
    s_SetQueue(channel, queue);
    if (ymskConnect(channel, flags, ip, port) != 0) {
        ylLogWrite(9, "ymOpenChannelToPeer: Connection Failed [%s]/%d", ip ? ip : "", port);
        return YM_CLOSED;
    }
    return YM_OK;
}

ymResult_t ymOpenListenChannel(int channel, int network, int queue, char *hostOut, int *port)
{
    ymChannel_t ch;
    if (!ymIsInitialised() || s_BadChannel(channel) || queue < 0 || queue >= YM_RECEIVE_QUEUES || !port ||
        ymGetChannel(channel, &ch) != YM_OK)
        return YM_BADARG;
    // The two mode bits are removed for the range check only; the socket layer gets the full
    // value. 9 is 1 with YM_FLAG_PLAIN and passes as 1, while 5 keeps its YM_FLAG_SHARED bit and
    // is refused.
    int net = network & ~(YM_FLAG_PLAIN | YM_FLAG_STREAM);
    if (net < 0 || net > 2) {
        ylLogWrite(9, "ymOpenListenChannel: Invalid Network %d", network);
        return YM_BADARG;
    }
    if (ch.type != YM_CHANNEL_CLOSED) {
        ylLogWrite(9, "ymOpenListenChannel: ERROR Channel already open %d", channel);
        return YM_ALREADY_OPEN;
    }
    s_SetQueue(channel, queue);
    // Starts empty, so hostOut receives a terminated text even when the open fails. The caller's
    // buffer must hold 16 bytes, enough for a dotted IPv4 address and its NUL.
    char host[16] = "";
    int rc = ymskOpenListenChannel(channel, network, host, port);
    if (hostOut)
        snprintf(hostOut, 16, "%s", host);
    // A failed bind keeps its own code for the caller; other failures merge into YM_CLOSED.
    if (rc == YM_BIND_FAILED)
        return rc;
    if (rc != 0) {
        ylLogWrite(9, "ymOpenListenChannel: Open Failed [%s]/%d", host, *port);
        return YM_CLOSED;
    }
    return YM_OK;
}

ymResult_t ymCloseChannel(int channel)
{
    if (s_BadChannel(channel))
        return YM_BADARG;
    ymskCloseChannel(channel);
    return YM_OK;
}

ymResult_t ymCloseChannelSocket(int channel, int32_t socketWord)
{
    ymskCloseChannelSocket(channel, socketWord);
    return YM_OK;
}
