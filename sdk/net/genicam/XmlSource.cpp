// Where description texts come from: whole files and the first file of a zip
// archive, unpacked from memory through minizip. Every size is capped, so a
// device or file cannot make us allocate without bound.
#include "sdk/net/genicam/TLXml.h"
#include "sdk/runtime/Trace.h"
#include <algorithm>
#include <cstring>
#include <fstream>
#include <unzip.h>

namespace zedra {

namespace {

// minizip's file functions over a buffer in memory.
struct MemoryFile {
    // A view, not a copy: the bytes handed to unzip must stay in place until unzClose.
    std::string_view data;
    // Stays between 0 and data.size(), because memRead advances by no more than what is left and
    // memSeek refuses to pass the end; the subtractions in both rely on that.
    size_t pos = 0;
};

// Hands back the MemoryFile given as the last member of io, which is how the other callbacks get
// it as their stream argument.
voidpf memOpen(voidpf opaque, const char*, int) { return opaque; }

uLong memRead(voidpf, voidpf stream, void* buf, uLong size)
{
    auto* f = static_cast<MemoryFile*>(stream);
    // With 100 bytes and pos at 90, a request for 16 yields 10; at the end it yields 0.
    const size_t n = std::min<size_t>(size, f->data.size() - f->pos);
    std::memcpy(buf, f->data.data() + f->pos, n);
    f->pos += n;
    return uLong(n);
}

uLong memWrite(voidpf, voidpf, const void*, uLong) { return 0; }

long memTell(voidpf, voidpf stream) { return long(static_cast<MemoryFile*>(stream)->pos); }

long memSeek(voidpf, voidpf stream, uLong offset, int origin)
{
    auto* f = static_cast<MemoryFile*>(stream);
    size_t base;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = f->pos; break;
    case ZLIB_FILEFUNC_SEEK_END: base = f->data.size(); break;
    default: return -1;
    }
    // Compares against the room after base instead of adding first, so a huge offset cannot wrap
    // round. Of 100 bytes with base 60, offset 40 lands on the end and 41 is refused.
    if (offset > f->data.size() - base) return -1;
    f->pos = base + offset;
    return 0;
}

int memClose(voidpf, voidpf) { return 0; }
int memError(voidpf, voidpf) { return 0; }

} // namespace

void readFile(const std::string& path, std::string& out)
{
    out.clear();
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return;
    // The file was opened at its end, so this position is the size; -1 from a failed tellg is
    // caught together with the empty file below.
    const std::streamoff size = in.tellg();
    if (size <= 0) return;
    if (uint64_t(size) > kMaxDescriptionBytes) {
        ZTRACE_DEBUG("%s: %s, too large, %lld", "readFile", path.c_str(), static_cast<long long>(size));
        return;
    }
    out.resize(size_t(size));
    in.seekg(0);
    if (!in.read(out.data(), size)) out.clear();
}

void readZipFile(const std::string& path, std::string& out)
{
    std::string zip;
    readFile(path, zip);
    out.clear();
    // The result can be ignored because unzip leaves out empty when it fails.
    if (!zip.empty()) unzip(zip, out);
}

bool unzip(std::string_view zip, std::string& out)
{
    out.clear();
    MemoryFile file{zip};
    zlib_filefunc_def io{memOpen, memRead, memWrite, memTell, memSeek, memClose, memError, &file};
    unzFile uf = unzOpen2("memory", &io);
    if (!uf) {
        ZTRACE_DEBUG("%s: unzOpen2 failed", "unzip");
        return false;
    }
    bool ok = false;
    int ret = unzGoToFirstFile(uf);
    if (ret != UNZ_OK) {
        ZTRACE_DEBUG("%s: unzGoToFirstFile, ret = %d", "unzip", ret);
    } else {
        unz_file_info info{};
        ret = unzGetCurrentFileInfo(uf, &info, nullptr, 0, nullptr, 0, nullptr, 0);
        // The size is the archive's own claim, so it is checked before out is resized to it; the
        // cap also makes it fit the unsigned and int casts below.
        if (ret != UNZ_OK || info.uncompressed_size == 0 || info.uncompressed_size > kMaxDescriptionBytes) {
            ZTRACE_DEBUG("%s: unzGetCurrentFileInfo, ret = %d", "unzip", ret);
        } else if ((ret = unzOpenCurrentFile(uf)) != UNZ_OK) {
            ZTRACE_DEBUG("%s: unzOpenCurrentFile, ret = %d", "unzip", ret);
        } else {
            out.resize(info.uncompressed_size);
            ret = unzReadCurrentFile(uf, out.data(), unsigned(out.size()));
            // Closing checks the CRC of what was read.
            const int closed = unzCloseCurrentFile(uf);
            if (ret != int(out.size()) || closed != UNZ_OK) ZTRACE_DEBUG("%s: unzReadCurrentFile, ret = %d", "unzip", ret);
            else ok = true;
        }
    }
    unzClose(uf);
    if (!ok) {
        ZTRACE_DEBUG("%s: failed", "unzip");
        out.clear();
        return false;
    }
    ZTRACE_DEBUG("%s: ok, size = %u", "unzip", unsigned(out.size()));
    return true;
}

} // namespace zedra
