// Registry stand-in: typed values (DWORD, string, binary) kept in files under
// $ZEDRA_REGISTRY_DIR (default $XDG_CONFIG_HOME/zedra/registry), with the
// HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER trees side by side. Key paths use
// backslashes as on Windows ("SYSTEM", "Software\\Zedra\\capi\\Model").
// Key and value names compare without regard to ASCII case, as on Windows.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zedra::plat {

enum class Hive { LocalMachine, CurrentUser };

// Value types, numbered as the Windows registry numbers them.
enum class RegType : uint32_t { String = 1, Binary = 3, Dword = 4 };

struct RegValue {
    RegType type = RegType::Binary;
    std::vector<uint8_t> data; // strings are UTF-8 without a terminator
};

// Folder that holds both trees (read from the environment at each call).
std::string regRootDir();

std::optional<RegValue> regReadValue(Hive hive, const std::string& key, const std::string& name);
bool regWriteValue(Hive hive, const std::string& key, const std::string& name, const RegValue& value);

// Typed reads answer only for a value of that type (a DWORD of exactly 4 bytes).
std::optional<uint32_t> regReadDword(Hive hive, const std::string& key, const std::string& name);
std::optional<std::string> regReadString(Hive hive, const std::string& key, const std::string& name);
std::optional<std::vector<uint8_t>> regReadBinary(Hive hive, const std::string& key, const std::string& name);

bool regWriteDword(Hive hive, const std::string& key, const std::string& name, uint32_t value);
bool regWriteString(Hive hive, const std::string& key, const std::string& name, const std::string& value);
bool regWriteBinary(Hive hive, const std::string& key, const std::string& name, const std::vector<uint8_t>& value);

bool regKeyExists(Hive hive, const std::string& key);
bool regDeleteValue(Hive hive, const std::string& key, const std::string& name);
bool regDeleteKey(Hive hive, const std::string& key); // the key and everything below it
std::vector<std::string> regValueNames(Hive hive, const std::string& key);
std::vector<std::string> regSubKeys(Hive hive, const std::string& key);

} // namespace zedra::plat
