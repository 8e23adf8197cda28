// Settings text as a camera reads it from an INI or JSON file or EEPROM
// record: the first byte picks the reader; a tree that reads is written back.
#include "fuzz/FuzzInput.h"
#include "sdk/core/CfgText.h"

#include <boost/property_tree/ptree.hpp>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zedra::fuzz::Input in(data, size);
    const bool json = in.byte() & 1;
    const std::string text(reinterpret_cast<const char*>(in.rest()), in.restSize());
    zedra::CfgTree tree;
    zedra::CfgStr(text, json ? 'j' : 'i', tree);
    std::string out, error;
    zedra::CfgWrite(tree, json, out, error);
    zedra::CfgTree back;
    if (!out.empty()) zedra::CfgStr(out, json ? 'j' : 'i', back);
    return 0;
}
