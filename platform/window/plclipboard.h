// The desktop clipboard's plain text. Text here is single-byte (Latin-1); it is turned into UTF-8
// and back only at the toolkit. Main thread. On the window layer's double the clipboard is a
// text of the process.
#pragma once
#include <string>

// Puts the text on the clipboard (the program owns it until another does). 1, or 0 when the
// window layer is not started or the text cannot be converted.
int plClipboardPut(const char *text);
// 1 with the clipboard's text, 0 when it holds no text.
int plClipboardGet(std::string *text);
// The double only: empties its clipboard.
void plClipboardDoubleClear(void);
