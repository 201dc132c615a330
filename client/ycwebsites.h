// Web sites standing in the current scene and small utilities shared with the page viewer binding.
#pragma once

// Frees *slot and stores a fresh copy of text there (null only frees); returns the new string.
// The copy is exactly as long as the text. When no memory can be had *slot becomes null.
char *ycSetString(char **slot, const char *text);
