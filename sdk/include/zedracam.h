/* zedracam: the camera library's flat C interface.
 * Every export returns an HRESULT (negative on failure) unless noted. */
#ifndef ZEDRACAM_H
#define ZEDRACAM_H

#include <stdint.h>
#include <stddef.h>

#ifdef __cplusplus
#define ZEDRACAM_EXTERN extern "C"
#else
#define ZEDRACAM_EXTERN extern
#endif
#define ZEDRACAM_API ZEDRACAM_EXTERN __attribute__((visibility("default")))

#ifndef ZEDRA_HRESULT_DEFINED
#define ZEDRA_HRESULT_DEFINED
typedef int32_t HRESULT;
#endif

/* Wide text at the boundary is UTF-16 so records keep their sizes. */
typedef char16_t zwchar;

#define ZC_S_OK             ((HRESULT)0x00000000)
#define ZC_S_FALSE          ((HRESULT)0x00000001)
#define ZC_E_NOTIMPL        ((HRESULT)0x80004001)
#define ZC_E_POINTER        ((HRESULT)0x80004003)
#define ZC_E_FAIL           ((HRESULT)0x80004005)
#define ZC_E_UNEXPECTED     ((HRESULT)0x8000FFFF)
#define ZC_E_PENDING        ((HRESULT)0x8000000A)
#define ZC_E_ACCESSDENIED   ((HRESULT)0x80070005)
#define ZC_E_OUTOFMEMORY    ((HRESULT)0x8007000E)
#define ZC_E_INVALIDARG     ((HRESULT)0x80070057)
#define ZC_E_WRONG_THREAD   ((HRESULT)0x8001010E) /* RPC_E_WRONG_THREAD */
#define ZC_E_TIMEOUT        ((HRESULT)0x8001011F) /* a wait ran out */
#define ZC_E_BUSY           ((HRESULT)0x800700AA) /* device busy */
#define ZC_E_MOREDATA       ((HRESULT)0x800700EA)
#define ZC_E_GEN_FAILURE    ((HRESULT)0x8007001F) /* device failure */
#define ZC_E_WRITE_VERIFY   ((HRESULT)0x80070017) /* verify after write failed */
#define ZC_E_NETUNREACH     ((HRESULT)0x80072743)

#endif /* ZEDRACAM_H */
