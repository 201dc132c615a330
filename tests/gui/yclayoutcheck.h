// Layout check of a toolkit dialog as it is shown: every visible control lies inside its parent,
// no two visible siblings overlap, and every text fits its control in the default font (a static
// text's wrapped lines, a dialog button's label, an edit field's or combo box's prompt). Gives one
// line per fault ("<dialog>: <what>"), none for a sound layout.
#pragma once
#include <string>
#include <vector>

#include "engine/y3dfont.h"
#include "gui/ycbutton.h"
#include "gui/ycdialog.h"
#include "gui/ycedittext.h"
#include "gui/ycgui.h"
#include "gui/ycguiwidget.h"
#include "gui/ycstatictext.h"
#include "gui/yctextblock.h"

// Collects layout faults by walking a dialog's widget tree and appending lines to one shared
// vector. guiLayoutFaults starts the walk, and guiLayoutWalk tests the visible children of a
// widget against it, checks their texts, descends into them and then compares them in pairs. The
// fault lines name a control by its widget name or, when that is empty, by its button label, the
// first 24 characters of its static text or its kind number. The dialog must already be laid out,
// since the current positions and sizes are read.
inline std::string guiLayoutName(ycGUIWidget_t *w)
{
    const char *n = ycGUIWidgetGetName(w);
    if (n && n[0])
        return n;
    if (ycGUIWidgetGetKind(w) == GUI_KIND_DIALOGBUTTON) {
        const ycDialogButton_t *b = (const ycDialogButton_t *)ycGUIWidgetGetData(w, GUI_KIND_DIALOGBUTTON);
        return std::string("button \"") + (b && b->label ? b->label : "") + "\"";
    }
    if (ycGUIWidgetGetKind(w) == GUI_KIND_STATICTEXT) {
        char *t = ycTextBlockGetText(ycStaticTextGetBlock(w));
        return std::string("text \"") + (t ? std::string(t).substr(0, 24) : "") + "\"";
    }
    return "kind " + std::to_string(ycGUIWidgetGetKind(w));
}

// Tests one control by its kind, and kinds not listed add nothing. A text exactly as wide or as
// high as its control still fits.
inline void guiLayoutTextFaults(ycGUIWidget_t *w, const std::string &where, std::vector<std::string> *out)
{
    // May be null, in which case the prompt checks below are skipped. Static texts and button
    // labels are measured by their own functions.
    Y3DFONT *font = ycGUIGetDefaultFont();
    const int width = ycGUIWidgetGetWidth(w), height = ycGUIWidgetGetHeight(w);
    switch (ycGUIWidgetGetKind(w)) {
    case GUI_KIND_STATICTEXT: {
        ycTextBlock_t *b = ycStaticTextGetBlock(w);
        if (b && ycTextBlockGetWidest(b) > width)
            out->push_back(where + ": " + guiLayoutName(w) + " wider than its control");
        if (ycStaticTextGetTextHeight(w) > height)
            out->push_back(where + ": " + guiLayoutName(w) + " taller than its control");
        break;
    }
    case GUI_KIND_DIALOGBUTTON: {
        const ycDialogButton_t *b = (const ycDialogButton_t *)ycGUIWidgetGetData(w, GUI_KIND_DIALOGBUTTON);
        // One fault covers both directions: a label that is too wide or a line that is too high. A
        // button without a label is passed over.
        if (b && b->label && (ycButtonLabelWidth(b->label) > width || ycButtonLineHeight() > height))
            out->push_back(where + ": " + guiLayoutName(w) + " label does not fit");
        break;
    }
    case GUI_KIND_EDIT: {
        const ycEditTextOne_t *e = (const ycEditTextOne_t *)ycGUIWidgetGetData(w, GUI_KIND_EDIT);
        if (e && e->prompt && font && ygTextGetWidth(e->prompt, font) > width)
            out->push_back(where + ": prompt \"" + e->prompt + "\" of " + guiLayoutName(w) + " wider than its field");
        break;
    }
    case GUI_KIND_MULTIEDIT: {
        const ycEditText_t *e = (const ycEditText_t *)ycGUIWidgetGetData(w, GUI_KIND_MULTIEDIT);
        // The prompt is measured as one unwrapped run here too, although the field has several
        // lines.
        if (e && e->prompt && font && ygTextGetWidth(e->prompt, font) > width)
            out->push_back(where + ": prompt \"" + e->prompt + "\" of " + guiLayoutName(w) + " wider than its field");
        break;
    }
    default: break;
    }
}

// Walks the visible controls under w.
inline void guiLayoutWalk(ycGUIWidget_t *w, const std::string &where, std::vector<std::string> *out)
{
    // Hidden children are dropped before any check, and everything beneath them goes unvisited
    // with them. Controls that share a place but are shown in turn therefore raise no fault.
    std::vector<ycGUIWidget_t *> shown;
    for (int i = 1; i <= ycGUIWidgetGetChildCount(w); i++) {
        ycGUIWidget_t *c = ycGUIWidgetGetChild(w, i);
        if (c && ycGUIWidgetGetVisible(c))
            shown.push_back(c);
    }
    for (ycGUIWidget_t *c : shown) {
        // Child and parent positions are compared directly, as both are in the same coordinates. A
        // child may touch its parent's edges.
        if (ycGUIWidgetGetX(c) < ycGUIWidgetGetX(w) || ycGUIWidgetGetY(c) < ycGUIWidgetGetY(w) ||
            ycGUIWidgetGetRight(c) > ycGUIWidgetGetRight(w) || ycGUIWidgetGetBottom(c) > ycGUIWidgetGetBottom(w))
            out->push_back(where + ": " + guiLayoutName(c) + " outside " + guiLayoutName(w));
        guiLayoutTextFaults(c, where, out);
        guiLayoutWalk(c, where, out);
    }
    // Starting j after i takes each pair of siblings once: three controls give three comparisons.
    // Controls with different parents are not compared.
    for (size_t i = 0; i < shown.size(); i++)
        for (size_t j = i + 1; j < shown.size(); j++) {
            ycGUIWidget_t *a = shown[i], *b = shown[j];
            // Two boxes are apart when one ends at or before the start of the other on either
            // axis. A control ending at x 20 and one starting at x 20 therefore do not overlap.
            const bool apart = ycGUIWidgetGetRight(a) <= ycGUIWidgetGetX(b) ||
                               ycGUIWidgetGetRight(b) <= ycGUIWidgetGetX(a) ||
                               ycGUIWidgetGetBottom(a) <= ycGUIWidgetGetY(b) ||
                               ycGUIWidgetGetBottom(b) <= ycGUIWidgetGetY(a);
            if (!apart)
                out->push_back(where + ": " + guiLayoutName(a) + " overlaps " + guiLayoutName(b));
        }
}

inline std::vector<std::string> guiLayoutFaults(ycGUIWidget_t *dialog, const std::string &where)
{
    std::vector<std::string> out;
    if (!dialog) {
        // Reported as a fault, because an empty result would make a dialog that was not created
        // look sound.
        out.push_back(where + ": no dialog");
        return out;
    }
    guiLayoutWalk(dialog, where, &out);
    return out;
}
