// Clipboard text for the GUI's cut, copy and paste.
//
// Call pattern: ycClipboardPutText on a copy, ycClipboardTextLength and ycClipboardGetText on a
// paste. Main thread only.
#pragma once
#include <cstddef>

// Clipboard text; a paste keeps newlines and the bytes 32 to 126 only.
// 0 with the kept text and a terminator in the buffer; 1 when there is no buffer or text, or the
// kept text is empty or does not fit (its length must be smaller than size).
int ycClipboardGetText(char *buffer, int size);
// 0 when put (each newline as CR LF), 1 on failure.
int ycClipboardPutText(const char *text);
// The characters a paste would keep; 0 when there is no text.
int ycClipboardTextLength(void);
// A new copy (malloc) with a carriage return before every newline, and its size with the
// terminator in *size; null for a null text. The caller frees it.
char *ycTextToCRLF(const char *text, size_t *size);
