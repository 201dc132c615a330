// Detached signatures of files: Ed25519 over the SHA-512 digest of the file's bytes, through
// libgcrypt. A public key is written as 64 hexadecimal digits (the 32-byte point), a secret key the
// same way (the 32-byte seed); a signature is its 64 raw bytes, the form of a ".sig" file.
#pragma once
#include <cstddef>
#include <cstdint>

#define PL_SIGN_KEY_HEX 64     // digits of a key, without the NUL
#define PL_SIGN_SIG_LEN 64     // bytes of a signature

#define PL_SIGN_OK 0
#define PL_SIGN_BAD (-1)        // well formed, but does not verify
#define PL_SIGN_BAD_KEY (-2)    // the key is not 64 hexadecimal digits or not a valid point
#define PL_SIGN_BAD_SIG (-3)    // the signature is not 64 bytes
#define PL_SIGN_NO_FILE (-4)    // the file cannot be read
#define PL_SIGN_FAILED (-5)     // the library failed

// Verifies sig (sigLen bytes) of the file against the public key (hex text; white space around it
// is ignored). PL_SIGN_OK only for a signature that verifies.
int plSignVerifyFile(const char *fileName, const uint8_t *sig, size_t sigLen, const char *publicKeyHex);

// For release tools and tests: a fresh key pair as hex text (each at least PL_SIGN_KEY_HEX + 1 bytes).
int plSignGenerateKey(char *secretHex, char *publicHex);
// Signs the file with the secret key into sig (PL_SIGN_SIG_LEN bytes).
int plSignFile(const char *fileName, const char *secretHex, uint8_t *sig);
