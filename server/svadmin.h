// The administration commands of yaroserver: init, member add, demo and status. Each opens the
// data folder's store, does its work in transactions and closes it; a running server sees the
// changes at once (the store is shared through the database file).
//
//     svAdminInit("/srv/yaro", "build/yaroworld", &why);
#pragma once
#include <string>

// Makes the data folder (0700) and its database, and imports a world folder when one is named.
// 0, or -1 with *why.
int svAdminInit(const std::string &dataDir, const std::string &worldDir, std::string *why);
// Adds a member whose login and first personality are `name`, with the two passwords given (the
// program asks for them on the terminal). 0, or -1 with *why.
int svAdminAddMember(const std::string &dataDir, const std::string &name, const std::string &email, bool leasing,
                     const std::string &password, const std::string &security, std::string *why);
// The demo members ann, bob and cy with their personalities, friends and Ann's two properties,
// marked as demo; those that exist already are left as they are. 0, or -1 with *why.
int svAdminDemo(const std::string &dataDir, std::string *why);
// A few lines on the data folder's state.
int svAdminStatus(const std::string &dataDir, std::string *text, std::string *why);
