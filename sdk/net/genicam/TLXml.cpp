// Parse of a GenICam description into the reduced node map: only features of
// the map's table are kept, each resolved to one register (address, length,
// byte order, sign, bit field) and its stored values.
#include "sdk/net/genicam/TLXml.h"
#include "sdk/runtime/Trace.h"
#include <zedracam.h>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <unordered_map>

namespace zedra {

namespace {

using Tree = boost::property_tree::ptree;

// The constructor checks size and nesting, reads the text into a property tree and hands the root
// to a Parser. The Parser first indexes the named elements, then walks the tree and passes those
// whose name and tag fit the feature table to checkNode, which reads the inline values, follows a
// pValue to its register and stores the node if keep accepts it. A feature that cannot be resolved
// is dropped and the parse goes on, whereas malformed numbers throw and end it with a failed
// status. The tree and the index exist only during construction; later lookups use the node map
// alone.
constexpr int kMaxPointerHops = 8; // pValue chains longer than this are not followed

// Boost's XML reader puts attributes into a child called "<xmlattr>". The returned pointer refers
// into the tree and is valid only as long as it.
const std::string* attrName(const Tree& el)
{
    auto attrs = el.get_child_optional("<xmlattr>");
    if (!attrs) return nullptr;
    auto it = attrs->find("Name");
    return it == attrs->not_found() ? nullptr : &it->second.data();
}

// Looks at direct children and takes the first of that tag. Null means absent; an element that is
// present but empty gives an empty string, which the number conversions reject by throwing.
const std::string* childText(const Tree& el, const char* tag)
{
    auto it = el.find(tag);
    return it == el.not_found() ? nullptr : &it->second.data();
}

// Unsigned conversion with automatic base; throws on text that holds no number.
uint64_t toU64(const std::string& s) { return std::stoull(s, nullptr, 0); }
// Going through unsigned lets register-style hex wrap: 0xFFFFFFFF gives -1, and so does the text
// -1.
int32_t toI32(const std::string& s) { return int32_t(uint32_t(toU64(s))); }
float toFloat(const std::string& s) { return std::stof(s); }

// Fits a float limit into the integer fields: 1e10 becomes 2147483647, 2.5 becomes 3 and NaN
// becomes 0.
int32_t saturateI32(double v)
{
    if (!(v == v)) return 0;
    if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (v <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(std::lround(v));
}

// Tags that can be a feature. walk searches inside elements of other tags, and registerOf refuses
// to follow a pValue out of them.
bool isNodeTag(std::string_view tag)
{
    for (const char* t : {"Integer", "IntReg", "Enumeration", "StringReg", "String", "Command", "Boolean", "Float", "FloatReg"})
        if (tag == t) return true;
    return false;
}

bool isFloatTag(std::string_view tag) { return tag == "Float" || tag == "FloatReg"; }

// Elements that are registers themselves (the others hold a value or point to one).
bool isRegisterTag(std::string_view tag) { return tag == "IntReg" || tag == "StringReg" || tag == "FloatReg"; }

bool acceptedByType(FeatureType type, std::string_view tag)
{
    switch (type) {
    case FeatureType::String: return tag == "String" || tag == "StringReg";
    // Cameras commonly declare these as Float (exposure, gain, frame rate).
    case FeatureType::Integer: return tag == "Integer" || tag == "IntReg" || isFloatTag(tag);
    case FeatureType::Float: return isFloatTag(tag);
    case FeatureType::Command: return tag == "Command";
    case FeatureType::Enumeration: return tag == "Enumeration";
    // Commonly an Enumeration with the entries Off and On.
    case FeatureType::Boolean: return tag == "Boolean" || tag == "Enumeration";
    }
    return false;
}

// Depth of element nesting, found without building anything, so a hostile
// description cannot drive the recursive XML reader into the stack limit.
bool nestingWithin(const std::string& s, int limit)
{
    int depth = 0;
    size_t i = 0;
    const size_t n = s.size();
    // Gives the position just past the terminator, or the end of the text when it is missing,
    // which ends the scan.
    auto skipTo = [&](size_t from, const char* end) {
        size_t j = s.find(end, from);
        return j == std::string::npos ? n : j + std::strlen(end);
    };
    while ((i = s.find('<', i)) != std::string::npos) {
        // Comments and CDATA may contain '<' that opens no element, so they are skipped whole.
        if (s.compare(i, 4, "<!--") == 0) {
            i = skipTo(i + 4, "-->");
        } else if (s.compare(i, 9, "<![CDATA[") == 0) {
            i = skipTo(i + 9, "]]>");
        } else if (i + 1 < n && s[i + 1] == '?') {
            i = skipTo(i + 2, "?>");
        } else if (i + 1 < n && s[i + 1] == '!') {
            // A DOCTYPE can hold declarations in square brackets, each with its own '>'. Only a
            // '>' outside the brackets closes it.
            int brackets = 0;
            size_t j = i + 2;
            for (; j < n; ++j) {
                if (s[j] == '[') ++brackets;
                else if (s[j] == ']') --brackets;
                else if (s[j] == '>' && brackets <= 0) break;
            }
            i = j + 1;
        } else if (i + 1 < n && s[i + 1] == '/') {
            --depth;
            i = skipTo(i + 2, ">");
        } else {
            // A '>' inside a quoted attribute value does not end the tag.
            char quote = 0;
            size_t j = i + 1;
            for (; j < n; ++j) {
                const char c = s[j];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (j >= n) return true; // unterminated: the reader reports it
            // A self-closing tag opens no level. With a limit of 1, <a><b/></a> passes and
            // <a><b></b></a> does not.
            if (s[j - 1] != '/' && ++depth > limit) return false;
            i = j + 1;
        }
    }
    return true;
}

// Points into the parsed tree and owns nothing. The parent is kept because a StructEntry takes its
// address and length from the element around it.
struct Named {
    const Tree* el;
    const Tree* parent;
    std::string_view tag;
};

// Every element with a Name attribute, first in document order winning, as a
// depth-first search from the root would find it.
class NameIndex {
public:
    explicit NameIndex(const Tree& root) { add(root, 0); }
    const Named* find(std::string_view name) const
    {
        auto it = map_.find(name);
        return it == map_.end() ? nullptr : &it->second;
    }

private:
    // Inserting an element before descending into it, with try_emplace, is what makes the first
    // occurrence of a name win. The map's keys view attribute text in the tree, so the tree must
    // outlive the index.
    void add(const Tree& el, int depth)
    {
        if (depth > kMaxXmlDepth) return;
        for (const auto& [tag, child] : el) {
            // The attribute holder is not an element and has no Name of its own.
            if (tag == "<xmlattr>") continue;
            if (const std::string* name = attrName(child)) map_.try_emplace(*name, Named{&child, &el, tag});
            add(child, depth + 1);
        }
    }
    std::unordered_map<std::string_view, Named> map_;
};

// Holds references to the table and the output map, and its index points into the tree, so all
// three must outlive it.
class Parser {
public:
    // The whole index is built before walk starts, so a pValue or pAddress may name an element
    // that comes later in the document.
    Parser(const Tree& root, const FeatureTable& table, TLNodeMap& nodes) : index_(root), table_(table), nodes_(nodes) {}

    void walk(const Tree& el, int depth)
    {
        if (depth > kMaxXmlDepth) return;
        for (const auto& [tag, child] : el) {
            // Groups and other containers are searched for features; a feature element is not, so
            // nothing nested in one becomes a feature.
            if (!isNodeTag(tag)) {
                walk(child, depth + 1);
                continue;
            }
            const std::string* name = attrName(child);
            if (!name) continue;
            auto t = table_.find(*name);
            if (t == table_.end()) continue;
            if (acceptedByType(t->second, tag)) checkNode(t->second, *name, tag, child);
            else ZTRACE_DEBUG("%s: type mismatch, %s", "parse", name->c_str());
        }
    }

private:
    // Address, length, byte order and sign of el; the address adds to what is
    // there, the rest replaces it. False when a pAddress cannot be resolved.
    bool registerInfo(const Tree& el, TLNode& n, bool fixed)
    {
        // Several Address elements add up: 0x1000 and 0x20 give 0x1020. A second call for the
        // pValue target adds to that sum.
        for (auto [it, end] = el.equal_range("Address"); it != end; ++it) n.address += toU64(it->second.data());
        if (const std::string* p = childText(el, "pAddress")) {
            const Named* target = index_.find(*p);
            const std::string* v = target ? childText(*target->el, "Value") : nullptr;
            // An address computed by the device cannot be known here.
            if (!v) {
                ZTRACE_DEBUG("%s: %s, address unknown", "checkNode", n.name.c_str());
                return false;
            }
            n.address += toU64(*v);
        }
        // A Float feature takes only its address from here; keep accepts it without a length
        // check.
        if (n.type == FeatureType::Float && !n.floatRegister) return true;
        if (const std::string* v = childText(el, "Length")) {
            const uint64_t len = toU64(*v);
            // Clamps instead of truncating, as 0x100000004 would otherwise turn into 4 and pass
            // the length check in keep.
            n.length = len > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : uint32_t(len);
        }
        // Byte order and sign mean nothing for a string.
        if (!fixed) return true;
        // Absent or unrecognised text keeps the current setting, which checkNode starts as
        // little-endian.
        if (const std::string* v = childText(el, "Endianess")) {
            if (*v == "LittleEndian") n.littleEndian = 1;
            else if (*v == "BigEndian") n.littleEndian = 0;
        }
        if (const std::string* v = childText(el, "Sign")) n.isUnsigned = *v == "Signed" ? 0 : 1;
        return true;
    }

    // The bit field of a masked register or struct entry, once the register's
    // length and byte order are known. Big-endian registers number bit 0 as
    // the most significant.
    bool bitField(const Tree& el, TLNode& n)
    {
        const std::string* bit = childText(el, "Bit");
        const std::string* lsbText = childText(el, "LSB");
        const std::string* msbText = childText(el, "MSB");
        if (!bit && !lsbText && !msbText) return true;
        const uint64_t bits = uint64_t(n.length) * 8;
        // A missing LSB or MSB falls back to the matching edge of the register, so a field with
        // only one bound reaches to that edge.
        uint64_t lsb = bit ? toU64(*bit) : lsbText ? toU64(*lsbText) : (n.littleEndian ? 0 : bits - 1);
        uint64_t msb = bit ? lsb : msbText ? toU64(*msbText) : (n.littleEndian ? bits - 1 : 0);
        uint64_t shift, width;
        if (n.littleEndian) {
            if (msb < lsb) return false;
            // LSB 4 and MSB 7 give shift 4 and width 4.
            shift = lsb;
            width = msb - lsb + 1;
        } else {
            // Here the LSB carries the larger number. Testing it against the register size also
            // keeps the subtraction below from wrapping.
            if (lsb < msb || lsb >= bits) return false;
            // In a four-byte register, MSB 0 and LSB 7 name the top byte: shift 31 - 7 = 24, width
            // 8.
            shift = bits - 1 - lsb;
            width = lsb - msb + 1;
        }
        if (bits == 0 || shift + width > bits) return false;
        // A field covering the whole register is stored as no field, so writeBits still accepts
        // the node and valueOf does not shift by 64.
        if (width < bits) {
            n.bitShift = uint8_t(shift);
            n.bitWidth = uint8_t(width);
        }
        return true;
    }

    // Follows a pValue to the register that holds the value: through plain
    // value nodes, to an element with an address or to a struct entry. A value
    // the device computes (converters, swiss knives) has no register.
    const Named* registerOf(const std::string& pValue) const
    {
        const Named* target = index_.find(pValue);
        // The hop limit also ends circular references: two nodes pointing at each other yield null
        // after eight steps.
        for (int hop = 0; target && hop < kMaxPointerHops; ++hop) {
            const Tree& el = *target->el;
            // Tested before the tag, so a register of a kind isNodeTag does not list, such as a
            // masked one, is still accepted.
            if (el.find("Address") != el.not_found() || el.find("pAddress") != el.not_found()) return target;
            if (target->tag == "StructEntry") return target;
            const std::string* next = childText(el, "pValue");
            if (!next || !isNodeTag(target->tag)) return nullptr;
            target = index_.find(*next);
        }
        return nullptr;
    }

    // The default is held by a separate element named after the feature, so "Gain" looks for
    // "GainDef".
    const std::string* defaultText(const std::string& name) const
    {
        const Named* d = index_.find(name + "Def");
        return d ? childText(*d->el, "Value") : nullptr;
    }

    // Builds the node locally and stores it in the last step, so an early return drops the feature
    // without leaving a half-filled entry.
    void checkNode(FeatureType type, const std::string& name, std::string_view tag, const Tree& el)
    {
        TLNode n;
        n.name = name;
        n.type = type;
        const bool fixed = type == FeatureType::Integer || type == FeatureType::Command || type == FeatureType::Enumeration || type == FeatureType::Boolean;
        // Starting values for when the description gives no Sign or Endianess.
        if (fixed) n.isUnsigned = n.littleEndian = 1;
        const bool declaredFloat = type == FeatureType::Integer && isFloatTag(tag);
        // Only a FloatReg holds float bits by itself. A plain Float learns its encoding from the
        // pValue target further down.
        n.floatRegister = type == FeatureType::Integer && tag == "FloatReg";
        if (!registerInfo(el, n, fixed)) return;
        const bool located = el.find("Address") != el.not_found() || el.find("pAddress") != el.not_found() ||
                             el.find("pValue") != el.not_found();
        if (!located && !isRegisterTag(tag)) {
            // A value node has no address: never a read of address 0. Only
            // numbers and enumerations have a value worth keeping.
            if (type != FeatureType::Integer && type != FeatureType::Float && tag != "Enumeration") {
                ZTRACE_DEBUG("%s: %s, no register", "checkNode", name.c_str());
                return;
            }
            n.valueOnly = true;
        }

        if (type == FeatureType::Integer && declaredFloat) {
            // Text of a float element needs the float conversion: integer parsing would stop early
            // and read 1e6 as 1.
            auto f = [&](const char* t, int32_t& out) {
                if (const std::string* v = childText(el, t)) out = saturateI32(toFloat(*v));
            };
            f("Value", n.integer.value);
            f("Max", n.integer.max);
            f("Min", n.integer.min);
            f("Inc", n.integer.inc);
            if (const std::string* d = defaultText(name)) n.integer.def = saturateI32(toFloat(*d));
        } else if (type == FeatureType::Integer) {
            auto i = [&](const char* t, int32_t& out) {
                if (const std::string* v = childText(el, t)) out = toI32(*v);
            };
            i("Value", n.integer.value);
            i("Max", n.integer.max);
            i("Min", n.integer.min);
            i("Inc", n.integer.inc);
            if (const std::string* d = defaultText(name)) n.integer.def = toI32(*d);
        } else if (type == FeatureType::Float) {
            if (auto v = el.get_child_optional("Value")) n.real.value = v->get_value<float>();
            if (const std::string* v = childText(el, "Max")) n.real.max = toFloat(*v);
            if (const std::string* v = childText(el, "Min")) n.real.min = toFloat(*v);
            if (const std::string* d = defaultText(name)) n.real.def = toFloat(*d);
        } else if (type == FeatureType::Command) {
            if (const std::string* v = childText(el, "CommandValue")) n.commandValue = uint32_t(toU64(*v));
        } else if (tag == "Enumeration") {
            auto& e = n.enumeration;
            for (const auto& [childTag, entry] : el) {
                if (childTag != "EnumEntry") continue;
                const std::string* entryName = attrName(entry);
                const std::string* value = childText(entry, "Value");
                // An incomplete entry is skipped as a whole, which keeps names and values paired
                // by index.
                if (!entryName || !value) continue;
                e.names.push_back(*entryName);
                e.values.push_back(toI32(*value));
            }
            if (const std::string* v = childText(el, "Value")) e.value = toI32(*v);
            const std::string* d = defaultText(name);
            // Without a default element the first entry counts as the default, or 0 when there are
            // no entries.
            e.def = d ? toI32(*d) : e.values.empty() ? 0 : e.values.front();
            if (type == FeatureType::Boolean) booleanFromEntries(n);
        } else if (type == FeatureType::Boolean) {
            if (const std::string* v = childText(el, "OnValue")) n.boolean.on = uint8_t(toU64(*v));
            if (const std::string* v = childText(el, "OffValue")) n.boolean.off = uint8_t(toU64(*v));
            if (const std::string* d = defaultText(name)) n.boolean.def = uint8_t(toU64(*d));
        }

        if (const std::string* p = childText(el, "pValue")) {
            const Named* reg = registerOf(*p);
            if (!reg) {
                ZTRACE_DEBUG("%s: %s, no register", "checkNode", name.c_str());
                return;
            }
            const bool entry = reg->tag == "StructEntry";
            // For a struct entry the location belongs to the enclosing register, while the entry
            // itself supplies the bit positions.
            if (!registerInfo(entry ? *reg->parent : *reg->el, n, fixed)) return;
            if (entry && fixed) {
                // Applied after the register's own Sign, so the entry's setting wins.
                if (const std::string* v = childText(*reg->el, "Sign")) n.isUnsigned = *v == "Signed" ? 0 : 1;
            }
            if (type == FeatureType::Integer && reg->tag == "FloatReg") n.floatRegister = true;
            // Must come before bitField, which derives its bounds from the length.
            if (fixed && n.length == 0) n.length = 4;
            if (fixed && !bitField(*reg->el, n)) {
                ZTRACE_DEBUG("%s: %s, bad bit field", "checkNode", name.c_str());
                return;
            }
        }

        if (!keep(n)) return;
        // The first stored node of a name stays and later duplicates are ignored. The key comes
        // from the tree's string, not from n, so moving n does not affect it.
        nodes_.try_emplace(name, std::move(n));
    }

    // An Enumeration standing for a Boolean: on and off from its entries.
    static void booleanFromEntries(TLNode& n)
    {
        const auto& e = n.enumeration;
        bool haveOn = false, haveOff = false;
        for (size_t i = 0; i < e.names.size(); ++i) {
            if (e.names[i] == "On" || e.names[i] == "True") { n.boolean.on = uint8_t(e.values[i]); haveOn = true; }
            if (e.names[i] == "Off" || e.names[i] == "False") { n.boolean.off = uint8_t(e.values[i]); haveOff = true; }
        }
        // With exactly two entries of other names, order decides: first is off, second is on.
        // Entries Disabled = 0 and Enabled = 1 give off 0 and on 1.
        if (!haveOn && !haveOff && e.values.size() == 2) {
            n.boolean.off = uint8_t(e.values[0]);
            n.boolean.on = uint8_t(e.values[1]);
        }
        n.boolean.def = uint8_t(e.def);
    }

    // Last check before storing. It may also change the node, giving an unspecified length four
    // bytes.
    static bool keep(TLNode& n)
    {
        const char* name = n.name.c_str();
        switch (n.type) {
        case FeatureType::String:
            if (n.length == 0) {
                ZTRACE_DEBUG("%s: %s, zero length", "checkNode", name);
                return false;
            }
            // TLReadString applies the same limit before it allocates its buffer.
            if (n.length > kMaxStringRegister) {
                ZTRACE_DEBUG("%s: %s, bad length", "checkNode", name);
                return false;
            }
            return true;
        case FeatureType::Float: return true;
        default: break;
        }
        if (n.length == 0) n.length = 4;
        // These are the lengths the numeric reads and writes can transfer; a float register needs
        // the size of a float or a double.
        const bool sizeOk = n.floatRegister ? (n.length == 4 || n.length == 8)
                                            : (n.length == 1 || n.length == 2 || n.length == 4 || n.length == 8);
        if (!sizeOk) {
            ZTRACE_DEBUG("%s: %s, bad length", "checkNode", name);
            return false;
        }
        // Applies to Enumeration features only; a Boolean declared as an Enumeration is kept
        // without entries.
        if (n.type == FeatureType::Enumeration && n.enumeration.values.empty()) {
            ZTRACE_DEBUG("%s: %s, enum empty", "checkNode", name);
            return false;
        }
        return true;
    }

    NameIndex index_;
    const FeatureTable& table_;
    TLNodeMap& nodes_;
};

} // namespace

// The status starts as failure and turns to success only after the walk has finished. Nodes stored
// before an exception stay in the map, so test the status, not the map's size.
TLXml::TLXml(const std::string& xmlText, const FeatureTable* table) : status_(ZC_E_FAIL), table_(table)
{
    if (!table) return;
    try {
        // Must precede read_xml, which recurses once per nesting level.
        if (xmlText.size() > kMaxDescriptionBytes || !nestingWithin(xmlText, kMaxXmlDepth)) {
            ZTRACE_DEBUG("%s: ex = %s", "TLXml", "description too large or too deeply nested");
            return;
        }
        Tree doc;
        std::istringstream in(xmlText);
        boost::property_tree::read_xml(in, doc, boost::property_tree::xml_parser::trim_whitespace | boost::property_tree::xml_parser::no_comments);
        ZTRACE_DEBUG("%s: read xml ok", "TLXml");
        // Well-formed XML with another root element leaves the status at failure.
        auto root = doc.get_child_optional("RegisterDescription");
        if (!root) return;
        Parser parser(*root, *table, nodes_);
        parser.walk(*root, 0);
        ZTRACE_DEBUG("%s: parse ok, %u", "TLXml", unsigned(nodes_.size()));
        status_ = ZC_S_OK;
    } catch (const std::exception& e) {
        ZTRACE_DEBUG("%s: ex = %s", "TLXml", e.what());
    }
}

TLXml::~TLXml() = default;

// Null when the feature was not in the table, not in the description or was dropped by the parse.
// The pointer refers to the map's own entry.
const TLNode* TLXml::findNode(std::string_view name) const
{
    auto it = nodes_.find(name);
    return it == nodes_.end() ? nullptr : &it->second;
}

// An exact name wins; otherwise the first key, in the map's order, that contains name is returned.
const std::string* TLXml::matchNodeName(std::string_view name) const
{
    if (auto it = nodes_.find(name); it != nodes_.end()) return &it->first;
    for (const auto& [key, node] : nodes_)
        if (key.find(name) != std::string::npos) return &key;
    return nullptr;
}

// Clearing first means a description without the feature gives an empty list, not the caller's old
// content. Each value is cut to its low byte.
void TLXml::laneTable(std::vector<uint8_t>& out) const
{
    out.clear();
    const TLNode* lane = findNode("Lane");
    if (!lane) return;
    for (int32_t v : lane->enumeration.values) out.push_back(uint8_t(v));
}

} // namespace zedra
