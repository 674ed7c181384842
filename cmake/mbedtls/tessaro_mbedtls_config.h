/* The mbedTLS modules this tree builds, in place of the library's default selection: digests (MD5, SHA-256)
 * and RSA signature verification (PKCS#1 v1.5) with the key parsing it needs. No entropy, timing, file or
 * socket code, so nothing beyond the C runtime is imported (the 32-bit build must load on Windows XP). */
#ifndef TESSARO_MBEDTLS_CONFIG_H
#define TESSARO_MBEDTLS_CONFIG_H

#define MBEDTLS_HAVE_ASM
#define MBEDTLS_PKCS1_V15

#define MBEDTLS_ASN1_PARSE_C
#define MBEDTLS_BIGNUM_C
#define MBEDTLS_MD_C
#define MBEDTLS_MD5_C
#define MBEDTLS_OID_C
#define MBEDTLS_PK_C
#define MBEDTLS_PK_PARSE_C
#define MBEDTLS_PLATFORM_C  /* required on Windows: the C runtime's snprintf family */
/* The C runtime's own snprintf, not the library's Windows wrapper: that one calls _vsnprintf_s, which the
 * msvcrt.dll of Windows XP does not export (the OID module formats with snprintf). */
#define MBEDTLS_PLATFORM_SNPRINTF_MACRO snprintf
#define MBEDTLS_PLATFORM_VSNPRINTF_MACRO vsnprintf
#define MBEDTLS_RSA_C
#define MBEDTLS_SHA256_C

#include "mbedtls/check_config.h"

#endif
