// The GUI's alert as a test reads it: the text the user sees now, closed as the user would close it.
#pragma once
#include <string>

#include "gui/ycdialog.h"
#include "gui/ycgui.h"
#include "gui/ycstatictext.h"

// "title: text" of the alert shown now, which is then closed with OK; "" when none is shown.
inline std::string ycTestTakeAlert(void)
{
    ycGUIWidget_t *alert = ycGUIWidgetFind("alert", nullptr);
    if (!alert || !ycGUIWidgetIsShown(alert))
        return "";
    const ycDialog_t *d = (const ycDialog_t *)ycGUIWidgetGetData(alert, GUI_KIND_DIALOG);
    ycGUIWidget_t *text = ycGUIWidgetGetChild(alert, ycGUIWidgetGetChildCount(alert));
    const ycTextBlock_t *block = text ? ycStaticTextGetBlock(text) : nullptr;
    std::string taken = std::string(d && d->title ? d->title : "") + ": " + (block && block->text ? block->text : "");
    ycDialogClickButton(alert, GUI_DIALOG_OK);
    return taken;
}
