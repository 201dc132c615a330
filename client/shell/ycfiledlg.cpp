// File dialogs: the open and save choosers, started without waiting and answered from the frame
// update.
#include "client/shell/ycfiledlg.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "client/shell/ycevent.h"
#include "client/shell/ycwindow.h"
#include "client/view/ycuser.h"
#include "platform/window/plchooser.h"
#include "runtime/ylog.h"

#define YC_SAVE_BUFFER 256
#define YC_OPEN_PATH_MAX 512

// The open dialog: the caller's callback, the save buffer (null for an open dialog).
static struct {
    ycFileDialogCallback_t callback;
    char *saveBuffer;
} s_dlg;

static const plFileFilter_t s_allFiles[] = {{"All Files (*.*)", "*.*"}};
static const plFileFilter_t s_pictures[] = {
    {"JPEG Files (*.jpe, *.jpg)", "*.jpe;*.jpg"},
    {"GIF Files (*.gif)", "*.gif"},
    {"BMP Files (*.bmp)", "*.bmp"},
    {"Targa Files (*.tga)", "*.tga"},
};

static int s_Start(ycFileDialogCallback_t callback, int save, char *buffer, int filterSet)
{
    ycWindowPlace_t *w = ycUserWindow();
    if (!callback || (w->flags & YC_WINDOW_FILEDIALOG) || (save && !buffer))
        return 0;
    plWindow_t owner = ycPlatformGetMainWindow();
    // A proposed name with a folder opens the chooser in that folder, showing its files.
    std::string proposed = save ? buffer : "", folder;
    size_t slash = proposed.rfind('/');
    if (slash != std::string::npos) {
        folder = proposed.substr(0, slash ? slash : 1);
        proposed.erase(0, slash + 1);
    }
    int ok = save ? plChooserStart(owner, 1, "Save As", folder.empty() ? nullptr : folder.c_str(), proposed.c_str(),
                                   nullptr, 0)
             : filterSet == 1
                 ? plChooserStart(owner, 0, "Open", ycFileDialogFolder, nullptr, s_pictures, 4)
                 : plChooserStart(owner, 0, "Open", ycFileDialogFolder, nullptr, s_allFiles, 1);
    if (!ok)
        return 0;
    s_dlg.callback = callback;
    s_dlg.saveBuffer = save ? buffer : nullptr;
    w->flags |= YC_WINDOW_FILEDIALOG;
    return 1;
}

int ycOpenFileDialogAsync(ycFileDialogCallback_t callback, int filterSet)
{
    return s_Start(callback, 0, nullptr, filterSet);
}

int ycSaveFileDialogAsync(ycFileDialogCallback_t callback, char *buffer)
{
    return s_Start(callback, 1, buffer, 0);
}

int ycPollFileDialog(void)
{
    if (!s_dlg.callback)
        return 0;
    std::string path;
    int answer = plChooserPoll(&path);
    if (answer == 0)
        return 0;
    // A chooser that went away unanswered (-1) counts as cancelled, so the frame goes on.
    bool chosen = answer == 1 && !path.empty();
    char *result = nullptr;
    if (s_dlg.saveBuffer) {
        result = s_dlg.saveBuffer;
        if (chosen && path.size() < YC_SAVE_BUFFER) {
            memcpy(result, path.c_str(), path.size() + 1);
        } else {
            if (chosen)
                ylLogWrite(YL_ERROR, "ycSaveFileDialog: ?path too long...");
            result[0] = 0;
        }
    } else if (chosen && path.size() < YC_OPEN_PATH_MAX) {
        result = strdup(path.c_str());
        // The next open starts in the folder of this file.
        size_t slash = path.find_last_of('/');
        std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash ? slash : 1);
        if (folder.size() < sizeof ycFileDialogFolder)
            memcpy(ycFileDialogFolder, folder.c_str(), folder.size() + 1);
    } else if (chosen) {
        ylLogWrite(YL_ERROR, "ycOpenFileDialog: ?path too long...");
    }
    ycFileDialogCallback_t callback = s_dlg.callback;
    s_dlg.callback = nullptr;
    s_dlg.saveBuffer = nullptr;
    callback(result);
    return 1;
}
