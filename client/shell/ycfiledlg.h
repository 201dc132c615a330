// File dialogs: the open and save choosers, which do not block the frame loop. The main window's
// record marks a dialog open (YC_WINDOW_FILEDIALOG) until its answer has been delivered, and the
// open dialog starts in the folder of the last file opened (ycFileDialogFolder).
//
// Call pattern: a dialog is started with ycOpenFileDialogAsync or ycSaveFileDialogAsync and its
// answer handed to the callback by ycPollFileDialog from the frame update. Main thread only.
#pragma once

// File dialogs. The callback gets the chosen path (open: a malloc'd copy it owns, null when
// cancelled; save: the caller's buffer, empty when cancelled).
typedef void (*ycFileDialogCallback_t)(char *result);
// Filter set 0 all files, 1 the picture files. 1 when started, 0 when refused (no callback, a
// dialog is already open, or the chooser could not be shown).
int ycOpenFileDialogAsync(ycFileDialogCallback_t callback, int filterSet);
// The buffer holds 256 characters; its text is the proposed name.
int ycSaveFileDialogAsync(ycFileDialogCallback_t callback, char *buffer);
// From the frame update while a dialog is open: 1 when the answer went to the callback.
int ycPollFileDialog(void);
