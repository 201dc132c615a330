// Member-account requests to the App Server as blocking calls: each operation sends its request
// on channel 10 and waits for the matching reply, which a direct callback on the message thread
// takes only from the App Server's socket. Results are the server's, or the exchange's failure
// (the send result, -30 after the time-out, 226 for a login that timed out). A caller whose thread
// runs a loop that must go on makes them on a worker thread.
#pragma once
#include <cstdint>

#define YU_CHANNEL 10
#define YU_TIMEOUT (-30)
#define YU_LOGIN_TIMEOUT 226
#define YU_LOGIN_OK2 32   // a login result that is a success as 0 is; the reply's fields are read
#define YU_EMPTY_FIELD (-37)
#define YU_BAD_EMAIL (-38)
#define YU_WAIT_S 10
#define YU_LONG_WAIT_S 120

// Laid out as "llllc128c32c64c64" (304 bytes).
typedef struct {
    uint32_t profile;       // the personality's number within the member
    uint32_t word2;
    uint32_t avatar;        // avatar model number; 0 = the member's own image
    uint32_t word4;
    char description[128];
    char name[32];
    char interests[64];
    char email[64];
} ycPersonality_t;

// Laid out as "c64c32c4c32c32c32c32c16c12c16c32c32c64lllllc8c8c12" (448 bytes).
typedef struct {
    char company[64];
    char firstName[32];
    char middleInitial[4];
    char lastName[32];
    char street1[32];
    char street2[32];
    char city[32];
    char state[16];
    char zip[12];
    char region2[16];
    char country[32];
    char phone[32];
    char email[64];
    uint32_t word1;
    uint32_t cardType;      // also the header word of the credit-card request
    uint32_t word3;
    uint32_t word4;
    uint32_t word5;
    char cardNumber[8];
    char cardExpiry[8];
    char spare[12];
} ycAccountInfo_t;

static_assert(sizeof(ycPersonality_t) == 304, "personality record is a wire layout");
static_assert(sizeof(ycAccountInfo_t) == 448, "account record is a wire layout");

// Sets the reply callback of the ids 53, 55, ..., 79; 0. yuDestroy removes them.
int yuInit(void);
void yuDestroy(void);

int yuLogin(uint32_t *memberId, const char *userName, const char *password, uint32_t *personalityId,
            uint32_t *accountNumber, uint32_t further, ycPersonality_t *personality, uint32_t *flags);
int yuLogout(uint32_t memberId, uint32_t personalityId);
int yuVerifySecurityPassword(uint32_t memberId, uint32_t personalityId, const char *securityPassword);
int yuChangeSecurityPassword(uint32_t memberId, uint32_t personalityId, const char *oldPassword, const char *newPassword);
// newPassword null: only checks the password.
int yuChangePassword(uint32_t memberId, uint32_t personalityId, const char *password, const char *newPassword);
// firstName and secondName: at least 32 bytes each, receive suggested names for -34, -35, -36.
int yuRegister(uint32_t *memberId, const char *userName, const char *password, const ycAccountInfo_t *account,
               const ycPersonality_t *personality, char *firstName, char *secondName, const char *sourceTag);
int yuSwitchPersonality(uint32_t memberId, uint32_t currentId, uint32_t newId, ycPersonality_t *personality);
// list: room for five records. *count receives the server's count (it may be above five).
int yuGetPersonalities(uint32_t memberId, uint32_t personalityId, uint32_t *count, ycPersonality_t *list);
// nameOut: at least 32 bytes; receives the suggested name with -36.
int yuCreatePersonality(uint32_t memberId, uint32_t personalityId, uint32_t flags, ycPersonality_t personality,
                        char *nameOut);
int yuDeletePersonality(uint32_t memberId, uint32_t currentId, uint32_t deleteId);
int yuGetAccountInfo(uint32_t memberId, uint32_t personalityId, ycAccountInfo_t *account);
int yuSetAccountInfo(uint32_t memberId, uint32_t personalityId, const char *password, const ycAccountInfo_t *account);
int yuUpgradeAccount(uint32_t memberId, uint32_t personalityId, const char *card1, const char *card2,
                     const char *card3, const char *card4, const ycAccountInfo_t *account);
int yuSetCreditCard(uint32_t memberId, uint32_t personalityId, const char *card1, const char *card2,
                    const char *card3, const char *card4, const ycAccountInfo_t *account);
