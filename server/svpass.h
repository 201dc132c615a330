// Passwords: Argon2id hashes (libsodium's string form, salt and parameters inside), checked in
// constant time, on worker threads (one a core by default) when the loop must not wait; and the back-off after wrong
// passwords. Nothing here logs a password or keeps one beyond the call.
//
//     std::string h;
//     svPassHash("secret", &h);                       // 0 or -1
//     svPassVerify(h, "secret");                      // true
//     svPassVerifyAsync(h, "secret", [](bool ok) {}); // the answer comes on the loop thread
#pragma once
#include <cstdint>
#include <functional>
#include <string>

// Starts the hashing threads (as many as svPassSetWorkers asked for) unless they run.
int svPassInit(void);
// Stops the workers (pending answers are dropped).
void svPassDestroy(void);
int svPassHash(const std::string &password, std::string *hash);
bool svPassVerify(const std::string &hash, const std::string &password);
// The check on a worker thread; done runs on the loop thread (svNetPost) with the result.
void svPassVerifyAsync(const std::string &hash, const std::string &password, std::function<void(bool)> done);
// The hashing likewise; done gets the hash, or "" when it failed.
void svPassHashAsync(const std::string &password, std::function<void(const std::string &)> done);

// Back-off: after SV_PASS_FREE_TRIES wrong passwords in a row, each further one closes logins to
// that member for twice as long as the last, from 2 s up to SV_PASS_MAX_BLOCK s.
#define SV_PASS_FREE_TRIES 3
#define SV_PASS_MAX_BLOCK 300
// The time logins stay closed after the n-th wrong password in a row (0: not closed).
int64_t svPassBlockSeconds(uint32_t failures);

// The cost of new hashes: passes over memBytes of memory. The default is the library's interactive
// limits; a stored hash keeps the cost it was made with. 0, or -1 (outside what the library
// allows: the cost stays as it was).
int svPassSetCost(uint64_t ops, uint64_t memBytes);
void svPassGetCost(uint64_t *ops, uint64_t *memBytes);
// The hashing threads svPassInit starts: n, or 0 (the default) for one a core this process may
// run on. Takes effect at the next start.
void svPassSetWorkers(int n);
// The hashing threads running.
int svPassWorkers(void);

// Tests: the hash parameters' cost (the smallest libsodium allows), so hashing is fast.
void svPassSetCheap(bool cheap);
// A random password a member is given (registration, a reset): letters and digits that read
// without mix-ups.
std::string svPassNew(void);
