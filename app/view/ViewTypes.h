#pragma once
// Plain enumerations the views pass through signals.

enum eViewType { VIEW_LIVE = 0, VIEW_STILL = 1, VIEW_PROCESSING = 2 };

enum eAuxRectType { AUX_WHITE_BALANCE = 1, AUX_BLACK_BALANCE = 2, AUX_AUTO_EXPOSURE = 3 };
