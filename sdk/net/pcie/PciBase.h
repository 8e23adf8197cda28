// One PCIe frame-grabber board: its register file and the register protocol
// over it (requests, acknowledges, responses), controller commands, and the
// token that lets one user at a time (an open camera or the manager's probe)
// work the board. Shared by the manager's map and the cameras opened on it.
#pragma once
#include "platform/pcie/PcieBus.h"
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace zedra {

// The device id of an interface path: the path's fixed parts taken out
// (prefix, "dev_", "subsys_", "rev_", the class); empty when too long.
std::string pcieDeviceId(const std::u16string& path);
// A failed file call's result: 0x8007xxxx for a Windows error code.
int32_t pcieFileError(uint32_t code);

class PciBase {
public:
    PciBase(std::string id, std::unique_ptr<plat::PcieFile> file, std::u16string path);
    virtual ~PciBase();
    PciBase(const PciBase&) = delete;
    PciBase& operator=(const PciBase&) = delete;

    const std::string& id() const { return id_; }
    const std::u16string& path() const { return path_; }

    // Register-file transfers: bytes moved, or a negative HRESULT.
    int32_t readfile(void* buffer, uint32_t length, uint64_t offset);
    int32_t writefile(const void* buffer, uint32_t length); // at the request window
    // Polls the acknowledge word until it names the request: 0, the read's
    // failure, or 0x8001011F after timeoutMs.
    int32_t WaitAck(uint16_t requestId, uint64_t ackOffset, uint32_t timeoutMs);
    // One register read; the caller holds portMutex. length: bytes wanted (at
    // most 65535) on entry, data bytes copied on return. The response's bytes
    // read, or a negative HRESULT: its header must name this request and
    // carry exactly the bytes asked for, else nothing counts as read.
    int32_t ReadMem(uint64_t address, void* data, uint32_t& length, uint32_t timeoutMs);
    // ReadMem under portMutex.
    int32_t ReadPort(uint64_t address, void* data, uint32_t& length, uint32_t timeoutMs);
    // One register write (acknowledge within 50 ms); the caller holds portMutex. 0 or a negative HRESULT.
    int32_t WriteMem(uint64_t address, const void* data, uint32_t length);
    // WriteMem under portMutex.
    int32_t WritePort(uint64_t address, const void* data, uint32_t length);
    // Controller commands (no lock, no acknowledge): bytes written or a negative HRESULT.
    int32_t WriteFPGA(uint8_t command);
    int32_t writeController(uint8_t command, const uint8_t (&payload)[12]);

    // The board's token: taken without waiting (the probe), within
    // timeoutMs of the platform clock (an opening camera), given back.
    bool tryTake();
    bool take(uint32_t timeoutMs);
    void give();

    std::mutex portMutex; // one request with its acknowledge and response at a time

private:
    uint16_t nextRequestId();

    std::string id_;
    std::u16string path_;
    std::unique_ptr<plat::PcieFile> file_;
    uint32_t requestCounter_ = 0; // guarded by portMutex
    std::atomic<int> token_{1};
};

} // namespace zedra
