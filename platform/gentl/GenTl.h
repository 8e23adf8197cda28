// The GenTL producer interface as the library calls it: status codes, the
// constants it passes, the 29 entry points and their table. Producers are
// outside libraries; these are the signatures of the standard's C interface.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zedra::plat::gentl {

using Status = int32_t;
using Handle = void*; // system, interface, device, port, stream, buffer, event

// All 64 bits set, for the timeoutMs argument of calls such as EventGetData. A wait given this
// value ends only with an event or an error, so the waiting thread cannot count on coming back by
// itself.
inline constexpr uint64_t kInfinite = ~uint64_t(0);

// Status codes.
inline constexpr Status kSuccess = 0;
// The failures run without a gap from -1001 to -1022, all below zero, so a comparison with
// kSuccess tells each of them from success. The numbers belong to the C interface and cannot be
// reassigned here.
inline constexpr Status kError = -1001;
// The answer to a call made before GCInitLib or after GCCloseLib.
inline constexpr Status kNotInitialized = -1002;
inline constexpr Status kNotImplemented = -1003;
inline constexpr Status kResourceInUse = -1004;
inline constexpr Status kAccessDenied = -1005;
inline constexpr Status kInvalidHandle = -1006;
inline constexpr Status kInvalidId = -1007;
inline constexpr Status kNoData = -1008;
inline constexpr Status kInvalidParameter = -1009;
inline constexpr Status kIo = -1010;
// EventGetData returns this when timeoutMs passes without an event; the event handle stays usable
// and the wait can be repeated.
inline constexpr Status kTimeout = -1011;
inline constexpr Status kAbort = -1012;
inline constexpr Status kInvalidBuffer = -1013;
inline constexpr Status kNotAvailable = -1014;
inline constexpr Status kInvalidAddress = -1015;
// Text calls read the buffer's capacity from *size and return this when the answer does not fit.
// The terminating zero counts, so the id "cam0" needs 5 bytes.
inline constexpr Status kBufferTooSmall = -1016;
// Indexes start at 0: with a count of 3, the values 0 to 2 are valid and 3 is not.
inline constexpr Status kInvalidIndex = -1017;
inline constexpr Status kParsingChunkData = -1018;
inline constexpr Status kInvalidValue = -1019;
inline constexpr Status kResourceExhausted = -1020;
inline constexpr Status kOutOfMemory = -1021;
inline constexpr Status kBusy = -1022;

// Values passed.
inline constexpr int32_t kInfoTypeString = 1;       // INFO_DATATYPE of a text answer
// These numbers have meaning only for the call they go to: this one and kDeviceAccessReadOnly are
// both 2, and as plain int32_t the compiler cannot tell them apart.
inline constexpr int32_t kInterfaceInfoTlType = 2;  // TLGetInterfaceInfo: transport-layer type
inline constexpr int32_t kDeviceAccessReadOnly = 2;
// Access modes are separate values, not bits to combine: 2 | 4 would be 6, which is neither mode.
inline constexpr int32_t kDeviceAccessExclusive = 4;
inline constexpr int32_t kUrlInfoUrl = 0;           // GCGetPortURLInfo: the URL text
// GCUnregisterEvent takes the source and this number, not the event handle, so both must match the
// registration.
inline constexpr int32_t kEventNewBuffer = 1;
inline constexpr int32_t kAcqStartDefault = 0;
// Stops at once instead of waiting for the buffer being filled.
inline constexpr int32_t kAcqStopKill = 1;

// EventGetData's record for a new-buffer event.
struct NewBufferData {
    // The producer writes this record as raw bytes, so the order and size of the fields are part
    // of the binary interface.
    Handle buffer;
    // The user pointer that was given to DSAnnounceBuffer for this buffer.
    void* user;
};
// Two 8-byte pointers; a build with 4-byte pointers stops here.
static_assert(sizeof(NewBufferData) == 16);

extern "C" {
using GCInitLibFn = Status (*)();
using GCCloseLibFn = Status (*)();
using GCReadPortFn = Status (*)(Handle port, uint64_t address, void* buffer, size_t* size);
using GCWritePortFn = Status (*)(Handle port, uint64_t address, const void* buffer, size_t* size);
using GCRegisterEventFn = Status (*)(Handle source, int32_t event, Handle* eventHandle);
using GCUnregisterEventFn = Status (*)(Handle source, int32_t event);
using EventGetDataFn = Status (*)(Handle event, void* buffer, size_t* size, uint64_t timeoutMs);
using TLOpenFn = Status (*)(Handle* system);
using TLCloseFn = Status (*)(Handle system);
using TLGetNumInterfacesFn = Status (*)(Handle system, uint32_t* count);
using TLGetInterfaceIDFn = Status (*)(Handle system, uint32_t index, char* id, size_t* size);
using TLGetInterfaceInfoFn = Status (*)(Handle system, const char* id, int32_t what, int32_t* type, void* buffer,
                                        size_t* size);
using TLOpenInterfaceFn = Status (*)(Handle system, const char* id, Handle* iface);
using TLUpdateInterfaceListFn = Status (*)(Handle system, uint8_t* changed, uint64_t timeoutMs);
using IFCloseFn = Status (*)(Handle iface);
using IFGetNumDevicesFn = Status (*)(Handle iface, uint32_t* count);
using IFGetDeviceIDFn = Status (*)(Handle iface, uint32_t index, char* id, size_t* size);
using IFUpdateDeviceListFn = Status (*)(Handle iface, uint8_t* changed, uint64_t timeoutMs);
using IFOpenDeviceFn = Status (*)(Handle iface, const char* id, int32_t access, Handle* device);
using DevGetPortFn = Status (*)(Handle device, Handle* port);
using DevGetDataStreamIDFn = Status (*)(Handle device, uint32_t index, char* id, size_t* size);
using DevOpenDataStreamFn = Status (*)(Handle device, const char* id, Handle* stream);
using DevCloseFn = Status (*)(Handle device);
using DSAnnounceBufferFn = Status (*)(Handle stream, void* data, size_t size, void* user, Handle* buffer);
using DSStartAcquisitionFn = Status (*)(Handle stream, int32_t flags, uint64_t count);
using DSStopAcquisitionFn = Status (*)(Handle stream, int32_t flags);
using DSCloseFn = Status (*)(Handle stream);
using DSQueueBufferFn = Status (*)(Handle stream, Handle buffer);
using GCGetPortURLInfoFn = Status (*)(Handle port, uint32_t index, int32_t what, int32_t* type, void* buffer,
                                      size_t* size);
}

// The 29 entry points, in binding order.
#define ZEDRA_GENTL_FUNCTIONS(X) \
    X(GCInitLib) \
    X(GCCloseLib) \
    X(GCReadPort) \
    X(GCWritePort) \
    X(GCRegisterEvent) \
    X(GCUnregisterEvent) \
    X(EventGetData) \
    X(TLOpen) \
    X(TLClose) \
    X(TLGetNumInterfaces) \
    X(TLGetInterfaceID) \
    X(TLGetInterfaceInfo) \
    X(TLOpenInterface) \
    X(TLUpdateInterfaceList) \
    X(IFClose) \
    X(IFGetNumDevices) \
    X(IFGetDeviceID) \
    X(IFUpdateDeviceList) \
    X(IFOpenDevice) \
    X(DevGetPort) \
    X(DevGetDataStreamID) \
    X(DevOpenDataStream) \
    X(DevClose) \
    X(DSAnnounceBuffer) \
    X(DSStartAcquisition) \
    X(DSStopAcquisition) \
    X(DSClose) \
    X(DSQueueBuffer) \
    X(GCGetPortURLInfo)

// ProducerLibrary::bind fills a local table and copies it out only when complete, so a table
// starting empty is either all null or fully bound.
struct Functions {
// For GCInitLib this gives "GCInitLibFn GCInitLib = nullptr;", so each name in the list needs a
// type of the same name plus Fn.
#define ZEDRA_GENTL_MEMBER(name) name##Fn name = nullptr;
    ZEDRA_GENTL_FUNCTIONS(ZEDRA_GENTL_MEMBER)
#undef ZEDRA_GENTL_MEMBER
};

// Must follow the list above: a longer list fails to compile where the names are defined, while a
// shorter one leaves null names at the end.
inline constexpr size_t kFunctionCount = 29;
extern const char* const kFunctionNames[kFunctionCount];

} // namespace zedra::plat::gentl
