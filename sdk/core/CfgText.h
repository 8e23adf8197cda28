// Text forms of the configuration store's settings tree: INI or JSON text and
// files read into a tree, and byte blobs kept as hexadecimal text.
#pragma once
#include <boost/property_tree/ptree_fwd.hpp>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zedra {

using CfgTree = boost::property_tree::ptree;

// Reads a whole file and hands its text to CfgStr; a missing file changes nothing.
void CfgFile(const std::string& path, char mode, CfgTree& tree);

// Reads text into the tree with the JSON reader for mode 'j' and the INI
// reader otherwise; text the reader rejects leaves the tree empty.
void CfgStr(const std::string& text, char mode, CfgTree& tree);

// Writes the tree as JSON (json = true) or INI text; false on a writer error,
// with the error's text in `error`.
bool CfgWrite(const CfgTree& tree, bool json, std::string& out, std::string& error);

// "x" followed by two lower-case hex digits per byte.
std::string blobToText(const uint8_t* data, size_t length);
// Accepts the "x" form and bare hex of even length; anything else is empty.
std::vector<uint8_t> textToBlob(std::string_view text);

} // namespace zedra
