#pragma once
// The measurement messages: what the manager tells its canvas (and through
// it the main window), and what the result table sends back.

enum eMMsg : int {
    MM_NONE = 0,
    MM_UPDATE = 1,           // shapes or their values changed (value1 0: every row)
    MM_CURSOR = 2,           // value1 1: picture value2 (3 arrow, 4 move, 5 label move); 2: Qt cursor value2
    MM_TOOL_RESET = 3,       // the tool went back to select
    MM_SHAPE_ADDED = 4,      // value1: the row of the new shape
    MM_SHAPE_REMOVED = 5,    // value1: the former row, -1 after all shapes left
    MM_CURRENT_CHANGED = 6,  // the current shape changed
    MM_SELECTION_ADDED = 7,  // value1: the row a Ctrl click added to the selection
    MM_RANGE_SELECTED = 8,   // table only: first row in the low, last row in the high 16 bits
};
