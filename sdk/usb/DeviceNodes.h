// Device management through the configuration manager's device-node tree:
// finding a camera's device nodes by its id, re-plugging, enabling and
// disabling them, and describing the chain of nodes above a camera.
#pragma once
#include "platform/devnode/DevNodeTree.h"
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zedra {

int32_t hrFromCfgRet(uint32_t cr);

// Nodes of a bare camera id: a WinUSB path yields its first matching node, a
// kernel-driver id every node of that product id. E_INVALIDARG when none.
int32_t GetDevInst(const std::u16string& bareId, std::vector<plat::DevInst>& list);

bool isWinUsbPath(const std::u16string& bareId);
// "~", "ip:" and "mac:" ids name network cameras.
bool isGigeId(const std::u16string& bareId);

// After the node is enabled again: opens the camera on "<bareId>;updatefw",
// resets it and closes it; E_POINTER when no camera opened.
using ReopenAndReset = std::function<int32_t(const std::u16string& openString)>;

int32_t UsbReplug(plat::DevInst node, const std::u16string& bareId, const ReopenAndReset& reopen);
// Both return the number of nodes handled, or a negative HRESULT.
int32_t replugById(const std::u16string& bareId, const ReopenAndReset& reopen);
int32_t enableById(const std::u16string& bareId, bool enable);

// One text per node from the camera's first node upwards, up to and
// including the first node whose hardware id begins with "ACPI".
std::vector<std::u16string> dumpNodeStack(const std::u16string& bareId);

} // namespace zedra
