// The texts and resolution table a model row added at run time points to
// (Ethernet and GenICam cameras). Rows are never freed, so neither is this.
#pragma once
#include "sdk/usb/ModelTable.h"
#include <string>
#include <zedracam.h>

namespace zedra {

struct RunTimeRowTexts {
    std::string cls;
    std::u16string name;
    ResolutionEntry res[ZEDRACAM_MAX_RES] = {};
};

// A new, process-lifetime store for one row's texts; safe from any thread.
RunTimeRowTexts& keepRowTexts();

} // namespace zedra
