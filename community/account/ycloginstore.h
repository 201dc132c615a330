// Stored logins: the logins used on this machine, kept in the per-user preference store. Slots 1
// to 10 hold logins registered here, slots 11 to 15 other logins that logged in here (when those
// five are full, 12..15 move down one slot and the newest takes 15). Each slot has "Login%d" (the
// name as typed), "MemPassword%d" (the saved password, or the sealed empty text when none is
// saved) and "LastProfileNum%d" (decimal). "Last" is the slot of the last member login ("0" after
// a guest login) and "AnonAcctno" the account that guest logins run under.
//
// Saved passwords never stand in the clear: where a Secret Service answers on the session bus the
// password goes to the desktop keyring (one item per slot, labelled with the login name) and
// "MemPassword%d" holds only the marker "keyring"; otherwise it holds the password sealed
// (AES-256-GCM, with a form byte) under a key made at random for this user on first use and kept
// in the user's store, as hex text. A value sealed under another key, or damaged, reads as "no
// saved password": a wrong key is detected, never guessed. A value in the older form (cipher code
// 1 under this user's key block) is read once and written again sealed.
//
// Call pattern: ycLoginStoreInit () at start-up; then n = ycLoginFindSlot (name);
// ycLoginReadPassword (n, pw) ... ycLoginWipe (pw, sizeof pw).
//
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#define YC_LOGIN_SLOTS 15
#define YC_LOGIN_NAME_SIZE 32       // login names: at most 31 characters
#define YC_LOGIN_PASSWORD_SIZE 33   // passwords: at most 32 characters
#define YC_LOGIN_ANON_MIN 2147483648u

// Loads this user's key for saved passwords, making and storing a random one on first use, and
// installs the key block of the older form where the user has one. 0, or -1 when no key could be
// made or kept (passwords are then not saved).
int ycLoginStoreInit(void);

int ycLoginGetLastSlot(void);
void ycLoginSetLastSlot(int slot);
uint32_t ycLoginGetAnonAccount(void);
void ycLoginSetAnonAccount(uint32_t account);

// Each false (0) for a slot outside 1..15, a missing or too long value, or (name, password) an
// empty one; out is then empty.
int ycLoginReadName(int slot, char out[YC_LOGIN_NAME_SIZE]);
int ycLoginReadPassword(int slot, char out[YC_LOGIN_PASSWORD_SIZE]);
int ycLoginReadProfile(int slot, int *out);
// A slot outside 1..15 or a null text writes nothing. An empty password saves "no password".
void ycLoginWriteName(int slot, const char *name);
void ycLoginWritePassword(int slot, const char *password);
void ycLoginWriteProfile(int slot, int profile);

// First slot of 1..10, then of 11..15, whose name equals name without regard to case; 0 when none.
int ycLoginFindSlot(const char *name);
// Group 0 counts filled slots from slot 1, group 1 from slot 11.
int ycLoginCountSlots(int group);
// Stores a login in the next slot of the group (password null or empty: none saved).
void ycLoginStoreNew(const char *name, const char *password, int group);

// Clears a buffer that held a secret, in a way the compiler keeps.
void ycLoginWipe(void *buf, size_t size);
