// Reading a PCIe camera's description (manifest, zipped file in 1024-byte
// register reads) and finding or registering its model.
#include "sdk/net/pcie/PciCam.h"
#include "platform/text/TextCodec.h"
#include "sdk/net/genicam/TLCamXml.h"
#include "sdk/net/pcie/PciBase.h"
#include "sdk/net/pcie/PcieProtocol.h"
#include "sdk/runtime/Trace.h"
#include "sdk/usb/ModelTable.h"
#include <algorithm>
#include <vector>

namespace zedra {

namespace {

// Copies text into a record field of n wide characters, always terminated.
void copyText(zwchar* field, size_t n, std::u16string_view text)
{
    // At most n - 1 characters are copied, so the terminator always fits: a 64-character field
    // takes 63 and cuts the rest. n must be at least 1, because n - 1 would wrap at 0.
    const size_t len = std::min(text.size(), n - 1);
    std::copy_n(text.data(), len, field);
    field[len] = 0;
}

} // namespace

// Each failing step returns early and leaves model_ null, so a null model() marks a board that
// could not be described. desc_ is set before the row lookup, so a description alone does not
// prove there is a model.
PciCam::PciCam(std::shared_ptr<PciBase> base) : base_(std::move(base))
{
    ZTRACE_DEBUG("%s: id = %s", "PciCam", base_->id().c_str());
    copyText(record_.id, 64, u"|" + plat::utf8ToUtf16(base_->id()));
    const std::string xml = readxml();
    if (xml.empty()) return;
    auto desc = std::make_shared<TLCamXml>(xml, reader());
    if (desc->status() < 0) return;
    desc_ = std::move(desc);
    // A row registered under the model's name serves every board of that
    // model; otherwise the description's own row, found again by its class
    // text whenever this board is described anew.
    if (const ModelEntry* row = findModelByClass(desc_->modelName.c_str())) model_ = &row->info;
    else model_ = claimCameraModel(*desc_);
    if (!model_) {
        ZTRACE_ERROR("%s: no model row, id = %s", "PciCam", base_->id().c_str());
        return;
    }
    record_.model = model_;
    if (model_->name) copyText(record_.displayname, 64, model_->name);
    ZTRACE_DEBUG("%s: ok, id = %s", "PciCam", base_->id().c_str());
}

PciCam::~PciCam() { ZTRACE_DEBUG("%s: id = %s", "~PciCam", base_->id().c_str()); }

RegisterPort PciCam::reader() const
{
    // The lambda holds its own shared pointer to the board, so the port may outlive this PciCam.
    // ReadPort locks portMutex itself, so the port must not be called with that mutex held. Its
    // positive byte count becomes 0, and the data length comes back in bytes.
    return [base = base_](uint64_t address, void* data, uint32_t& bytes) -> int32_t {
        const int32_t hr = base->ReadPort(address, data, bytes, 50);
        return hr < 0 ? hr : 0;
    };
}

RegisterPort PciCam::writer() const
{
    // As in reader(), the board is kept alive by the capture and a byte count is turned into 0.
    return [base = base_](uint64_t address, void* data, uint32_t& bytes) -> int32_t {
        const int32_t hr = base->WritePort(address, data, bytes);
        return hr < 0 ? hr : 0;
    };
}

std::string PciCam::readxml()
{
    // Adds one check to ReadPort: a response with fewer data bytes than asked for is a failure
    // too, so the steps below can rely on full buffers.
    auto read = [&](uint64_t address, void* data, uint32_t length, uint32_t timeoutMs) -> int32_t {
        uint32_t got = length;
        const int32_t hr = base_->ReadPort(address, data, got, timeoutMs);
        if (hr < 0) {
            ZTRACE_ERROR("%s: hr = 0x%08x", "readxml", uint32_t(hr));
            return hr;
        }
        if (got != length) {
            ZTRACE_ERROR("%s: bad length", "readxml");
            return int32_t(0x800700EA);
        }
        return 0;
    };
    uint8_t word[8];
    if (read(pcieproto::kManifestRegister, word, 8, 50) < 0) return {};
    const uint64_t manifest = pcieproto::rd64(word);
    ZTRACE_ERROR("%s: manifest = 0x%llx", "readxml", (unsigned long long)manifest);
    // The manifest's first 8 bytes are skipped and only the first entry is read. The file's
    // address is at byte 8 of that entry and its size at byte 16.
    uint8_t entry[pcieproto::kManifestEntryBytes];
    if (read(manifest + 8, entry, sizeof entry, 50) < 0) return {};
    const uint64_t address = pcieproto::rd64(entry + 8), size = pcieproto::rd64(entry + 16);
    ZTRACE_ERROR("%s: addr = 0x%llx, size = %llu", "readxml", (unsigned long long)address, (unsigned long long)size);
    // The size comes from the board, so it is bounded before it sets the allocation and the number
    // of reads.
    if (size < 1 || size > kMaxDescriptionFile) return {};
    std::string zip(size, '\0');
    // The last read takes only what is left: a size of 2500 gives reads of 1024, 1024 and 452
    // bytes. One failed read drops the whole file.
    for (uint64_t off = 0; off < size; off += 1024)
        if (read(address + off, zip.data() + off, uint32_t(std::min<uint64_t>(1024, size - off)), 250) < 0) return {};
    std::string text;
    unzip(zip, text);
    return text;
}

} // namespace zedra
