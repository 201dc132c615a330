// Line reader of the client's text files: one line at a time, "#"-style comments cut off, white
// space trimmed, the rest split into words where double quotes group words that hold blanks.
#pragma once
#include <cstdio>

#define YG_LINE_SIZE 1023   // 1022 characters and the terminator
#define YG_MAX_WORDS 31

// Reads and splits the next line. Returns the line (empty for a blank or comment-only line, with
// 0 words), or null at the end of the file or on a read error. The line and the words point into
// the calling thread's own buffer and stay valid until that thread reads again.
char *ygReadTokens(FILE *fp, char *words[YG_MAX_WORDS], int *wordCount, int commentChar);
// The same, and *overflow (when not null) set to 1 when the line held more words than the array
// (its last word then keeps the rest of the line), else 0.
char *ygReadTokensChecked(FILE *fp, char *words[YG_MAX_WORDS], int *wordCount, int commentChar, int *overflow);
// Reads up to 1022 characters (a longer line comes back in pieces) and trims them; null at the end.
char *ygReadLine(FILE *fp, int commentChar);
// In place: cuts at the first comment character, trims white space at both ends, moves the rest to
// the start of the buffer; returns the line.
char *ygTrimLine(char *line, int commentChar);
// In place: stores a pointer to each word and returns their number. A line of more than 31 words
// keeps the rest of the line, as it stands, in the 31st word.
int ygSplitWords(char *line, char *words[YG_MAX_WORDS]);
// The same, with the overflow signal of ygReadTokensChecked.
int ygSplitWordsChecked(char *line, char *words[YG_MAX_WORDS], int *overflow);
