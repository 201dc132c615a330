// The desktop keyring: secrets kept by a Secret Service on the session bus (through libsecret),
// one item per (key, number) pair, labelled for the user. Every call is synchronous and answers
// "no service" (-1 / 0) when no Secret Service answers on the session bus.
//
// Call pattern: if (plKeyringAvailable ()) plKeyringStore ("login", 3, "Yaro login ann", pw);
// later plKeyringLookup ("login", 3, buf, sizeof buf).
//
// Main thread only.
#pragma once
#include <cstddef>

// 1 when a Secret Service answers on the session bus (asked once, then remembered), else 0.
int plKeyringAvailable(void);
// Stores (or replaces) the secret of (key, number) under the label. 0, or -1.
int plKeyringStore(const char *key, int number, const char *label, const char *secret);
// Reads the secret into buf (always terminated). Its length; -1 when there is no such item, no
// service, or the secret does not fit in buf (nothing is then left in buf).
int plKeyringLookup(const char *key, int number, char *buf, size_t size);
// Removes the item. 0 when it was removed or was not there, -1 when no service answers.
int plKeyringClear(const char *key, int number);
// For tests: 0 makes the module act as if no service answered; 1 asks the bus again.
void plKeyringSetEnabled(int on);
