// Readers of the process configuration "DllCfg": keys at the top level of the
// INI file beside the library, then the same names as values directly under
// HKEY_LOCAL_MACHINE\SYSTEM of the registry stand-in, which win.
#pragma once
#include <cstdint>
#include <string>

namespace zedra {

// LogLevel's extra value (also accepted as the text "0x10000"): verbose level
// plus the low-level detail lines.
inline constexpr uint32_t kLogLevelDetail = 0x10000;
// DisableSIMD and DisableIPP act only on this exact value.
inline constexpr uint32_t kDisableGuard = 0x0D15AB1E;

// Each applies the keys it finds, in table order; an absent value changes nothing.
void readDllCfgFile(const std::string& iniPath);
void readDllCfgRegistry();

// Scales the USB block size of every USB row of the model table by `percent`.
void CfgUsbBlockSize(uint32_t percent);
// New block size of one row: the product raised to the next multiple of
// 1024 (USB 3.0) or 512; a zero product keeps the old size.
uint32_t scaledBlockSize(uint32_t blockSize, bool usb3, uint32_t percent);

} // namespace zedra
