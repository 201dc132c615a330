// Layout check of a panel as the toolkit laid it out: every control inside the panel's client area,
// no two controls overlapping, and every control given the room its text needs. One line per fault
// ("<where>: <what>"), none for a sound layout. The panel must be shown and its events pumped.
#pragma once
#include <string>
#include <vector>

#include "platform/window/plpanel.h"

inline std::vector<std::string> plPanelLayoutFaults(plPanel_t panel, const std::string &where)
{
    std::vector<std::string> out;
    int l, t, r, b;
    if (!plPanelGetRect(panel, &l, &t, &r, &b)) {
        out.push_back(where + ": no panel");
        return out;
    }
    const int width = r - l, height = b - t;
    int ids[64];
    const int n = plPanelControlIds(panel, ids, 64);
    struct Box {
        int id, x, y, w, h;
    };
    std::vector<Box> boxes;
    for (int i = 0; i < n && i < 64; i++) {
        Box c = {ids[i], 0, 0, 0, 0};
        if (!plPanelControlRect(panel, c.id, &c.x, &c.y, &c.w, &c.h)) {
            out.push_back(where + ": control " + std::to_string(c.id) + " not laid out");
            continue;
        }
        if (c.x < 0 || c.y < 0 || c.x + c.w > width || c.y + c.h > height)
            out.push_back(where + ": control " + std::to_string(c.id) + " outside the panel");
        if (plPanelControlFits(panel, c.id) != 1)
            out.push_back(where + ": control " + std::to_string(c.id) + " has no room for its text");
        for (const Box &o : boxes)
            if (c.x < o.x + o.w && o.x < c.x + c.w && c.y < o.y + o.h && o.y < c.y + c.h)
                out.push_back(where + ": controls " + std::to_string(o.id) + " and " + std::to_string(c.id) +
                              " overlap");
        boxes.push_back(c);
    }
    return out;
}
