// Shared set-up of the chat tests: the friends set-up (Ann, member 1001, personality 2001, signed
// in), the chat protocol started with its sends, opens and closes recorded in the same log as the
// friends' sends, the chat rooms and window model emptied, with a recording view, and the
// preference store in a scratch folder.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "community/chat/ycchatrooms.h"
#include "community/chat/ycchatwin.h"
#include "community/chat/ychatsession.h"
#include "tests/community/yftest_support.h"

class ChatTest : public FriendsTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Joining through the App Server and a join response of result 0 for that room and number.
    void enterRoom(const char *room = "Lobby", uint32_t number = 7);
    // Hands a record to a handler as the dispatcher would.
    template <typename Rec> void feed(int (*proc)(int, int32_t, int, void *, int), Rec r, int channel = 3)
    {
        proc(channel, 0, 0, &r, (int)sizeof r);
    }
    void memberState(const char *name, uint32_t rank = 5, uint32_t mode = 0);
    std::vector<ychRoomCmd_t> roomCommands() const;
    // The window layer's double answers the message boxes: the "Room Transition Error" boxes
    // shown since, and the text of the last.
    void useBoxDouble();
    int errorBoxes() const;
    std::string lastError() const;

public:
    static std::vector<std::string> opened;   // "host:port" of each chat channel opened
    static std::function<void()> duringOpen;  // run while a chat channel opens (what the program does meanwhile)
    static int closed, beeps, openResult;
    static int askAnswer, asked;

private:
    bool boxDouble = false;
    int boxesBefore = 0;
};
