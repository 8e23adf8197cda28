// The smallest zip archive: one stored file with its local header, central
// directory entry and end record (little-endian fields, CRC-32 from zlib).
#include "sim/gentl/SimGentlCamera.h"
#include <zlib.h>

namespace zedra::sim::gentl {

namespace {

void put16(std::string& s, uint32_t v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8 & 0xFF));
}
void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

} // namespace

std::string storedZip(const std::string& name, const std::string& data) {
    const uint32_t crc =
        uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
    const uint32_t size = uint32_t(data.size());
    std::string z;
    put32(z, 0x04034b50); // local file header
    put16(z, 20);         // version needed
    put16(z, 0);          // flags
    put16(z, 0);          // stored
    put16(z, 0);          // time
    put16(z, 0x21);       // date (1980-01-01)
    put32(z, crc);
    put32(z, size);
    put32(z, size);
    put16(z, uint32_t(name.size()));
    put16(z, 0);
    z += name;
    z += data;
    const uint32_t central = uint32_t(z.size());
    put32(z, 0x02014b50); // central directory entry
    put16(z, 20);
    put16(z, 20);
    put16(z, 0);
    put16(z, 0);
    put16(z, 0);
    put16(z, 0x21);
    put32(z, crc);
    put32(z, size);
    put32(z, size);
    put16(z, uint32_t(name.size()));
    put16(z, 0); // extra
    put16(z, 0); // comment
    put16(z, 0); // disk
    put16(z, 0); // internal attributes
    put32(z, 0); // external attributes
    put32(z, 0); // local header offset
    z += name;
    const uint32_t centralSize = uint32_t(z.size()) - central;
    put32(z, 0x06054b50); // end of central directory
    put16(z, 0);
    put16(z, 0);
    put16(z, 1);
    put16(z, 1);
    put32(z, centralSize);
    put32(z, central);
    put16(z, 0);
    return z;
}

} // namespace zedra::sim::gentl
