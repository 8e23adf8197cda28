/*
 * Moves settings between text and a property tree, and bytes between binary and hexadecimal text.
 * CfgFile loads a file and passes its text to CfgStr, which checks the nesting of JSON before
 * Boost's recursive reader sees it. Parser and writer exceptions end here: reading then leaves an
 * empty tree, and writing returns false with a message. The functions share no state beyond what
 * the caller passes in.
 */
#include "sdk/core/CfgText.h"

#include "sdk/runtime/Trace.h"

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <fstream>
#include <sstream>

namespace zedra {

namespace {

// Boost's JSON reader descends once per nesting level, so text nested deeply
// enough overflows the stack. Settings trees are a few levels deep.
constexpr int kMaxJsonDepth = 64;

// Counts open braces and brackets outside strings and stops at the first one beyond the limit, so
// with 64 the 65th open level is refused. Whether the brackets match is left to the JSON reader.
bool nestsDeeperThan(std::string_view text, int limit)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Steps over the escaped character, so the quote in \" does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > limit)
                return true;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return false;
}

} // namespace

void CfgFile(const std::string& path, char mode, CfgTree& tree)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    // Settings files are small; anything near this size is not one.
    constexpr std::streamoff kMaxFile = 16 << 20;
    // A failed tellg gives -1 and is caught here as well. The tree keeps its old content in this
    // case, unlike after a parse error.
    if (size < 0 || size > kMaxFile) {
        ZTRACE_ERROR("%s: bad file length, %s", "CfgFile", path.c_str());
        return;
    }
    in.seekg(0, std::ios::beg);
    std::string text(static_cast<size_t>(size), '\0');
    in.read(text.data(), size);
    // Keeps just the bytes that were really read, in case the read came up short.
    text.resize(static_cast<size_t>(in.gcount()));
    CfgStr(text, mode, tree);
}

void CfgStr(const std::string& text, char mode, CfgTree& tree)
{
    if (traceDebugOn()) {
        std::string shown = text;
        // Line breaks and tabs become spaces in a copy, so the trace stays on one line and the
        // parsed text is untouched.
        for (char& c : shown)
            if (c == '\t' || c == '\n' || c == '\r')
                c = ' ';
        trace_printf("%s: %s", "CfgStr", shown.c_str());
    }
    // Empty text leaves the tree as it was; it does not clear it.
    if (text.empty())
        return;
    if (mode == 'j' && nestsDeeperThan(text, kMaxJsonDepth)) {
        ZTRACE_DEBUG("%s: ex = %s", "CfgStr", "nested too deeply");
        tree.clear();
        return;
    }
    try {
        std::istringstream in(text);
        if (mode == 'j')
            boost::property_tree::read_json(in, tree);
        else
            boost::property_tree::read_ini(in, tree);
        ZTRACE_DEBUG("%s: ok", "CfgStr");
    } catch (const std::exception& e) {
        ZTRACE_DEBUG("%s: ex = %s", "CfgStr", e.what());
        tree.clear();
    }
}

// The INI writer throws on trees nested deeper than sections and keys. On failure out is emptied;
// on success error is not touched.
bool CfgWrite(const CfgTree& tree, bool json, std::string& out, std::string& error)
{
    try {
        std::ostringstream os;
        if (json)
            boost::property_tree::write_json(os, tree);
        else
            boost::property_tree::write_ini(os, tree);
        out = os.str();
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        out.clear();
        return false;
    }
}

// The bytes 0A FF become "x0aff", and an empty blob becomes "x".
std::string blobToText(const uint8_t* data, size_t length)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(1 + 2 * length);
    s.push_back('x');
    for (size_t i = 0; i < length; ++i) {
        s.push_back(digits[data[i] >> 4]);
        s.push_back(digits[data[i] & 15]);
    }
    return s;
}

namespace {
int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

// "x0aff" gives the bytes 0A FF. An empty result stands for an empty blob and for malformed text
// alike, so a caller cannot tell them apart. Digits may be of either case, but the prefix must be
// a lower-case x.
std::vector<uint8_t> textToBlob(std::string_view text)
{
    if (!text.empty() && text.front() == 'x')
        text.remove_prefix(1);
    if (text.size() % 2)
        return {};
    std::vector<uint8_t> out(text.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        int hi = hexValue(text[2 * i]), lo = hexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return {};
        out[i] = uint8_t(hi << 4 | lo);
    }
    return out;
}

} // namespace zedra
