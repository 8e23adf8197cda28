// Why the last open of a USB device file failed, in words for the trace and
// the user (which node, which permission, which rule), as the real back-end
// knows it; "" after an open that worked or when the back-end says nothing.
#pragma once
#include <string>

namespace zedra::plat {

std::string lastUsbOpenProblem();
void setUsbOpenProblem(const std::string& text);

} // namespace zedra::plat
