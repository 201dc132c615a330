// E-mail launcher: hands a "mailto:" link to the desktop's handler for mail links, or starts the
// user's mail program with no address. Programs are started with an argument list, never through a
// shell: a link is one argument of "xdg-email"; the mail program is the stored command's program
// part (the settings store's value "(Default)" of "mailto\shell\open\command"), started without
// arguments.
//
// Call pattern: ycEmail ("mailto:someone@example.org") or ycEmail (nullptr). Main thread only.
#pragma once
#include <string>

#include "platform/kernel/plprocess.h"

#define YC_EMAIL_KEY "mailto\\shell\\open\\command"
#define YC_EMAIL_VALUE "(Default)"
#define YC_EMAIL_HANDLER "xdg-email"

// Starts a program: a bare command searched on the path (search 1) or a program path (search 0),
// with the argument list after argv[0] (null-terminated, may be null).
typedef plProcess_t (*ycEmailStarter_t)(const char *program, int search, const char *const *args);
// Null: the platform's process start; a started process is released, not waited for.
void ycEmailSetStarter(ycEmailStarter_t starter);

// 0 when the program was started, -1 otherwise (logged at level 4). A URL holding a control
// character is refused.
int ycEmail(const char *url);
// The program part of a stored command: up to its first space outside double quotes (a quote after
// a backslash opens no quoted part), the quotes kept. 0, or -1 for a quoted part without its end.
int ycEmailCutCommand(const char *command, std::string *program);
