// Decoding a discovery reply's description. Every read checks that its bytes
// are there; a shortfall, a malformed short text or a list that does not fit
// rejects the payload. Nothing is read beyond the given length.
#include "sdk/net/GDesc.h"
#include "sdk/net/GigeProtocol.h"
#include <cstring>

namespace zedra {

using namespace gige;

// Linear search in list order, so the first entry wins if an id occurs twice; an unknown id gives
// nullptr. The pointer aims into paras and is valid only until that vector changes, as it does
// when unpack_info fills the description again.
const GPara* GDesc::para(uint32_t id) const
{
    for (const GPara& p : paras)
        if (p.id == id) return &p;
    return nullptr;
}

namespace {

// A cursor with a sticky failure: after the first shortfall each read yields zero or null and the
// position stays put. Callers can therefore read a run of fields and test ok() once at the end.
class Reader {
public:
    Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    bool ok() const { return ok_; }
    size_t pos() const { return pos_; }
    size_t left() const { return ok_ ? n_ - pos_ : 0; }
    const uint8_t* take(size_t k)
    {
        // pos_ stays at or below n_, so the subtraction cannot wrap, whereas pos_ + k could for a
        // huge k.
        if (!ok_ || n_ - pos_ < k) {
            ok_ = false;
            return nullptr;
        }
        const uint8_t* q = p_ + pos_;
        pos_ += k;
        return q;
    }
    void fail() { ok_ = false; }
    uint8_t u8()
    {
        const uint8_t* q = take(1);
        return q ? *q : 0;
    }
    uint16_t u16()
    {
        const uint8_t* q = take(2);
        return q ? rd16(q) : 0;
    }
    uint32_t u32()
    {
        const uint8_t* q = take(4);
        return q ? rd32(q) : 0;
    }
    uint64_t u64()
    {
        const uint8_t* q = take(8);
        return q ? rd64(q) : 0;
    }
    float f32()
    {
        const uint32_t v = u32();
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    double f64()
    {
        const uint64_t v = u64();
        double d;
        std::memcpy(&d, &v, 8);
        return d;
    }
    // Capacity K, length L, K bytes; L = 0xFF with all bytes 0xFF is unset.
    std::string text()
    {
        const uint8_t k = u8(), l = u8();
        const uint8_t* q = take(k);
        if (!q) return {};
        // Tested before the length check, because 0xFF as a plain length would exceed nearly every
        // capacity and be refused. The K bytes are consumed in each case: K = 16 with L = 3 moves
        // on 18 bytes and returns 3 characters.
        if (l == 0xFF) {
            for (size_t i = 0; i < k; ++i)
                if (q[i] != 0xFF) fail();
            return {};
        }
        if (l > k) {
            fail();
            return {};
        }
        return std::string(reinterpret_cast<const char*>(q), l);
    }
    // u16 byte size B, item count N, then B bytes read by item().
    template <class T, class F> bool list(std::vector<T>& out, F item)
    {
        const uint16_t b = u16();
        const uint8_t count = u8();
        // The whole body leaves the outer reader at once, so the next field is found by B alone,
        // however many items are understood. Only a body that runs past the data makes the list
        // fail.
        const uint8_t* body = take(b);
        if (!body) return false;
        Reader r(body, b);
        out.clear();
        while (out.size() < count && r.left() > 0) {
            // Items are read on a copy, so a partial one neither moves r nor reaches out. With B =
            // 10, N = 3 and 4-byte items, two are kept, the last 2 bytes are ignored and the
            // result is still true.
            Reader attempt = r;
            T v{};
            if (!item(attempt, v) || !attempt.ok()) break; // no whole item left
            r = attempt;
            out.push_back(std::move(v));
        }
        return true;
    }

private:
    const uint8_t* p_;
    size_t n_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Fields are stored as they are read, so after a failure info may be partly filled.
bool readHeader(Reader& r, GInfo& info)
{
    info.revision = r.u8();
    info.sid = r.text();
    info.sn = r.text();
    info.name = r.text();
    info.pdate = r.text();
    if (const uint8_t* m = r.take(6)) std::memcpy(info.mac, m, 6);
    return r.ok();
}

std::string addressText(const uint8_t* field)
{
    uint32_t a;
    // Only the first 4 bytes of the 16-byte field count. Zero is the same in either byte order, so
    // no swap is needed for the test, and the text is built byte by byte.
    std::memcpy(&a, field, 4); // network order
    if (a == 0) return {};
    const uint8_t* b = field;
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
}

} // namespace

int unpack_header(const uint8_t* payload, size_t length, GInfo& info)
{
    Reader r(payload, length);
    return readHeader(r, info) ? int(r.pos()) : -1;
}

int unpack_info(const uint8_t* payload, size_t length, GInfo& info)
{
    if (!payload || length == 0) return -1;
    Reader r(payload, length);
    if (!readHeader(r, info)) return -1;
    GDesc& d = info.desc;
    info.ipMode = r.u8();
    // These 16 bytes are not kept, but must be consumed so that the mask starts at the right
    // place.
    r.take(16);
    if (const uint8_t* m = r.take(16)) info.mask = addressText(m);
    if (const uint8_t* g = r.take(16)) info.gateway = addressText(g);
    d.flags = r.u64();
    d.flags2 = r.u32();
    d.xpixsz = r.f32();
    d.ypixsz = r.f32();
    d.ioctrol = r.u8();
    d.bayer = r.u8();
    d.headerKind = r.u8();
    d.defres = r.u8();
    d.deffmt = r.u8();
    // The array sizes in GDesc fix how many values are read here, so resizing one of them shifts
    // every later field.
    for (uint16_t& v : d.limits) v = r.u16();
    for (double& v : d.matrix) v = r.f64();
    d.commandPort = r.u16();
    d.streamPort = r.u16();
    auto u32item = [](Reader& x, uint32_t& v) { v = x.u32(); return x.ok(); };
    auto u16item = [](Reader& x, uint16_t& v) { v = x.u16(); return x.ok(); };
    auto u8item = [](Reader& x, uint8_t& v) { v = x.u8(); return x.ok(); };
    // Earlier shortfalls are caught here too, since list() returns false on a reader that has
    // already failed.
    if (!r.list(d.flashZones, u32item)) return -1;
    d.eraseBlock = r.u32();
    d.eepromSize = r.u32();
    d.model = r.text();
    d.oem = r.text();
    d.fwver = r.text();
    d.hwver = r.text();
    d.fpgaver = r.text();
    for (uint16_t& v : d.roifactor) v = r.u16();
    for (uint16_t& v : d.roimin) v = r.u16();
    if (!r.ok() || !r.list(d.ispoffset, u16item)) return -1;
    d.vminmargin = r.u32();
    d.sensorclock = r.u32();
    d.vminmax = r.u32();
    if (const uint8_t* t = r.take(12)) std::memcpy(d.timing, t, 12);
    d.extrabytes = r.u32();
    d.aux = r.u32();
    d.tsclock = r.f64();
    if (!r.ok()) return -1;
    if (!r.list(d.trailer, [](Reader& x, GTrailerItem& v) {
            v.kind = x.u16();
            v.offset = int16_t(x.u16());
            return x.ok();
        }))
        return -1;
    const uint8_t rev = info.revision;
    if (!r.list(d.resolutions, [&](Reader& x, GResolution& v) {
            v.width = x.u32();
            v.height = x.u32();
            v.value1 = x.u32();
            v.value2 = x.u32();
            v.value3 = x.u32();
            v.lineTime8 = x.u32();
            v.lineTimeHigh = x.u32();
            v.lines = x.u32();
            v.pixels = x.u32();
            // The nested lists are bounded by the body of the resolutions list. A false return
            // ends that list with the items read so far; it does not reject the payload.
            if (!x.ok() || !x.list(v.divisors, u32item)) return false;
            if (rev >= 2 && !x.list(v.formats, u8item)) return false;
            return x.ok();
        }))
        return -1;
    if (!r.list(d.paras, [](Reader& x, GPara& v) {
            v.id = x.u32();
            v.min = int32_t(x.u32());
            v.max = int32_t(x.u32());
            v.def = int32_t(x.u32());
            return x.ok();
        }))
        return -1;
    if (rev >= 2) {
        if (!r.list(d.u16list, u16item)) return -1;
        d.sixth = r.text();
        if (!r.ok()) return -1;
    }
    if (rev >= 3) {
        // The copy restores both position and ok flag. With just the 2 trailer bytes left, list()
        // takes them as its size and then fails on the count.
        Reader before = r;
        if (!r.list(d.pixelFormats, u8item)) {
            // Revision 3 may end without the list: the trailer word stands in its place.
            if (rev != 3) return -1;
            r = before;
            // A failed list() returns before it clears its output, so values from an earlier
            // unpack could otherwise remain.
            d.pixelFormats.clear();
        }
    }
    if (rev >= 4 && !r.list(d.bytelist, u8item)) return -1;
    // The result is the number of bytes consumed, which may be less than length; bytes after the
    // trailer word are left to the caller.
    info.trailerWord = r.u16();
    return r.ok() ? int(r.pos()) : -1;
}

} // namespace zedra
