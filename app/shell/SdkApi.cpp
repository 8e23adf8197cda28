#include "app/shell/SdkApi.h"

#include "app/shell/Branding.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

#include <array>
#include <cstring>

SdkApi* g_sdkApi = nullptr;

namespace {

// Entry names are built in a fixed buffer; a prefix that leaves no room for the
// longest suffix is cut short rather than written past the end, and the
// look-up then simply finds nothing.
constexpr std::size_t kNameBufferSize = 128;

void buildEntryName(char (&out)[kNameBufferSize], const char* prefix, const char* name)
{
    out[0] = '\0';
    std::size_t used = 0;
    if (name[0] == '_' && prefix) {
        used = strnlen(prefix, kNameBufferSize - 1);
        std::memcpy(out, prefix, used);
    }
    const std::size_t room = kNameBufferSize - 1 - used;
    const std::size_t n = strnlen(name, room);
    std::memcpy(out + used, name, n);
    out[used + n] = '\0';
}

template <typename F>
void resolve(QLibrary& lib, const char* prefix, const char* name, F& slot)
{
    char full[kNameBufferSize];
    buildEntryName(full, prefix, name);
    slot = reinterpret_cast<F>(lib.resolve(full));
}

using PrefixFn = const char* (*)();

// Loads one library and asks it for its prefix; null when either fails.
const char* loadWithPrefix(QLibrary*& slot, const QString& path)
{
    // The libraries stay loaded for the life of the process.
    slot = new QLibrary(path);
    if (!slot->load())
        return nullptr;
    auto prefixFn = reinterpret_cast<PrefixFn>(slot->resolve("DllPrefix"));
    if (!prefixFn)
        return nullptr;
    const char* prefix = prefixFn();
    return prefix ? prefix : "";
}

constexpr std::array<const char*, kSdkSlotCount> kSlotNames = {
    "zedracam", "zedranam",
#define ZV_SLOT_NAME(member, name, type) name,
    ZV_NAM_SLOTS(ZV_SLOT_NAME) ZV_CAM_SLOTS(ZV_SLOT_NAME)
#undef ZV_SLOT_NAME
};

} // namespace

namespace {

bool bindFrom(SdkApi& api, const QString& camPath, const QString& namPath)
{
    g_sdkApi = &api;
    const char* camPrefix = loadWithPrefix(api.camLib, camPath);
    if (!camPrefix)
        return false;
#define ZV_BIND(member, name, type) resolve(*api.camLib, camPrefix, name, api.member);
    ZV_CAM_SLOTS(ZV_BIND)
#undef ZV_BIND

    const char* namPrefix = loadWithPrefix(api.namLib, namPath);
    if (!namPrefix)
        return false;
#define ZV_BIND(member, name, type) resolve(*api.namLib, namPrefix, name, api.member);
    ZV_NAM_SLOTS(ZV_BIND)
#undef ZV_BIND
    return true;
}

} // namespace

bool bindCameraLibrariesFrom(SdkApi& api, const QString& folder)
{
    const QString base = folder + QLatin1Char('/');
    return bindFrom(api, base + QLatin1String(brandSdkLibraryName()), base + QLatin1String(brandSecondLibraryName()));
}

bool bindCameraLibraries(SdkApi& api)
{
    const QString appDir = QCoreApplication::applicationDirPath();
    const QString sdkName = QLatin1String(brandSdkLibraryName());
    if (QFileInfo::exists(appDir + QStringLiteral("/lib") + sdkName + QStringLiteral(".so")))
        return bindCameraLibrariesFrom(api, appDir);
    // Installed: the camera library in the system's library folder under its
    // versioned name (the unversioned link belongs to the development files),
    // the second library in the program's own folder below it.
    const QString libDir = appDir + QStringLiteral("/" ZORVISTA_LIBDIR_FROM_BINDIR "/");
    return bindFrom(api, libDir + QStringLiteral("lib") + sdkName + QStringLiteral(".so." ZEDRACAM_SOVERSION_TEXT),
                    libDir + QStringLiteral("zorvista/") + QLatin1String(brandSecondLibraryName()));
}

const char* sdkSlotName(std::size_t slot)
{
    return slot < kSlotNames.size() ? kSlotNames[slot] : nullptr;
}

const void* sdkSlot(const SdkApi& api, std::size_t slot)
{
    if (slot == 0)
        return api.camLib;
    if (slot == 1)
        return api.namLib;
    std::size_t i = 2;
#define ZV_PICK(member, name, type) \
    if (i++ == slot)                \
        return reinterpret_cast<const void*>(api.member);
    ZV_NAM_SLOTS(ZV_PICK)
    ZV_CAM_SLOTS(ZV_PICK)
#undef ZV_PICK
    return nullptr;
}
