/* A host program as a user writes it: links the installed camera library
   and prints the cameras it finds, one line each. */
#include <zedracam.h>
#include <stdio.h>

int main(void)
{
    static DeviceRecordV2 list[ZEDRACAM_MAX_DEVICES];
    const uint32_t n = Zedracam_EnumV2(list);
    printf("%s %u camera(s)\n", DllVersion(), n);
    for (uint32_t i = 0; i < n; ++i) {
        char name[65];
        uint32_t k = 0;
        for (; k < 64 && list[i].displayname[k]; ++k)
            name[k] = list[i].displayname[k] < 0x80 ? (char)list[i].displayname[k] : '?';
        name[k] = '\0';
        printf("camera: %s\n", name);
    }
    return 0;
}
