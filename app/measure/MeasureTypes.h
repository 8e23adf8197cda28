#pragma once
// Messages the measurement manager posts to its canvas.

enum eMMsg {
    MMSG_NONE = 0,
    MMSG_SHAPES_CHANGED = 1,
    MMSG_CURSOR = 2,
    MMSG_TOOL_SELECT = 3,
    MMSG_CURRENT_SHAPE = 6,
};
