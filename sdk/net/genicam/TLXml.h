// The reduced GenICam node map: a description is parsed once and only the
// features of one FeatureTable are kept, each with where its register lies
// and how to read or write it. Never changed after construction, so any
// thread may read it.
#pragma once
#include "sdk/net/genicam/FeatureTable.h"
#include "sdk/net/genicam/RegisterPort.h"
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zedra {

// Descriptions, zipped or not, larger than this are refused.
inline constexpr uint32_t kMaxDescriptionBytes = 64u << 20;
// String registers longer than this are refused.
inline constexpr uint32_t kMaxStringRegister = 64u << 10;
// Elements nested deeper than this make the whole description unreadable.
inline constexpr int kMaxXmlDepth = 64;

struct TLNode {
    std::string name;
    FeatureType type = FeatureType::Integer; // the type the table asks for
    uint8_t isUnsigned = 0;
    int32_t littleEndian = 0;
    uint64_t address = 0;
    uint32_t length = 0;
    // A field inside the register (masked registers, struct entries):
    // bitWidth 0 means the whole register; bitShift counts from bit 0 of the value.
    uint8_t bitShift = 0, bitWidth = 0;
    // The register holds an IEEE float (4 or 8 bytes); integral reads round it
    // and integral writes convert to it. Set for Integer features a
    // description declares as Float.
    bool floatRegister = false;
    // The description gives this feature only a value (no Address, pAddress
    // or pValue): reads answer that value, writes are refused. Kept for
    // Integer, Enumeration and Float features; other kinds are left out.
    bool valueOnly = false;

    struct Integer {
        int32_t max = 0, min = 0, def = 0, inc = 0, value = 0;
    } integer;
    struct Float {
        float max = 0, min = 0, def = 0, value = 0;
    } real;
    uint32_t commandValue = 0;
    struct Enumeration {
        int32_t value = 0, def = 0;
        std::vector<int32_t> values;   // entry values in document order
        std::vector<std::string> names; // entry names, same order
        uint32_t count() const { return uint32_t(values.size()); }
    } enumeration;
    struct Boolean {
        uint8_t on = 1, off = 0, def = 0;
    } boolean;
};

using TLNodeMap = std::map<std::string, TLNode, std::less<>>;

class TLXml {
public:
    // Parses xmlText keeping the features of table; the outcome is status().
    TLXml(const std::string& xmlText, const FeatureTable* table);
    virtual ~TLXml();
    TLXml(const TLXml&) = delete;
    TLXml& operator=(const TLXml&) = delete;

    // E_FAIL until a parse completed, S_OK after (TLCamXml refines it).
    int32_t status() const { return status_; }
    const FeatureTable* table() const { return table_; }
    const TLNodeMap& nodes() const { return nodes_; }

    // The node of exactly that name, or null.
    const TLNode* findNode(std::string_view name) const;
    bool hasNode(std::string_view name) const { return findNode(name) != nullptr; }
    // The feature exists and lies in a register, so the device can change it.
    bool hasRegister(std::string_view name) const
    {
        const TLNode* n = findNode(name);
        return n && !n->valueOnly;
    }
    // name itself when such a node exists, else the first node name (in name
    // order) containing it, else null.
    const std::string* matchNodeName(std::string_view name) const;
    // The low byte of each entry value of the Enumeration "Lane" (empty without it).
    void laneTable(std::vector<uint8_t>& out) const;

protected:
    int32_t status_;
    const FeatureTable* table_;
    TLNodeMap nodes_;
};

// Description sources. Paths are file-system paths (UTF-8).
// Whole file; out is empty when it is empty, unreadable or too large.
void readFile(const std::string& path, std::string& out);
// The first file of a zip archive on disk; out empty on failure.
void readZipFile(const std::string& path, std::string& out);
// The first file of a zip archive in memory; false (out empty) on failure.
bool unzip(std::string_view zip, std::string& out);

// Register access by feature. Every form returns E_UNEXPECTED for a null map
// or node, E_NOTIMPL for a missing feature, 0x800700EA when fewer or more
// bytes moved than the register holds, else the port's result. A value-only
// feature reads as its value without the port, and refuses writes (E_NOTIMPL).
int32_t TLReadString(const RegisterPort& reader, const TLXml* xml, std::string_view name, std::string& out);
// Writes the feature "DeviceUserID" (zero-padded to its register length).
int32_t TLWriteString(const RegisterPort& writer, const TLXml* xml, const char* text);
int32_t TLReadIntegral(const RegisterPort& reader, const TLXml* xml, std::string_view name, uint32_t& out);
// Reads at the feature's address + offset.
int32_t TLReadIntegral(const RegisterPort& reader, const TLXml* xml, std::string_view name, int32_t& out, uint32_t offset);

// Writes value into node's register in its length and byte order. A bit-field
// node (bitWidth != 0) is refused with E_NOTIMPL: a write would clobber its
// neighbours.
int32_t WriteIntegral(const RegisterPort& writer, const TLNode* node, uint64_t value);
int32_t WriteIntegral(const RegisterPort& writer, const TLNode* node, uint32_t value);
int32_t WriteIntegral(const RegisterPort& writer, const TLNode* node, uint16_t value);
int32_t WriteIntegral(const RegisterPort& writer, const TLNode* node, uint8_t value);
// At the node's address + offset; the signed form sign-extends into 8-byte registers.
int32_t WriteIntegral(const RegisterPort& writer, const TLNode* node, uint32_t value, uint32_t offset);
int32_t WriteIntegral(const RegisterPort& writer, const TLNode* node, int32_t value, uint32_t offset);

} // namespace zedra
