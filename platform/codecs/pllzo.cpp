// LZO1X decompression over liblzo2's checked decompressor.
#include "platform/codecs/pllzo.h"

#include <lzo/lzo1x.h>

#include <mutex>

// Unpacks LZO1X data into the caller's buffer after a one-time library start; made carries the
// capacity in and the number of bytes produced back out.
static std::once_flag s_once;
static int s_ready;

int plLzoDecompress(const uint8_t *in, size_t inLen, uint8_t *out, size_t outCap, size_t *outLen)
{
    std::call_once(s_once, [] { s_ready = (lzo_init() == LZO_E_OK); });
    if (!s_ready || !in || !out || !outLen)
        return -1;
    lzo_uint made = outCap;
    int rc = lzo1x_decompress_safe(in, inLen, out, &made, nullptr);
    *outLen = made;
    return rc == LZO_E_OK ? 0 : -1;
}
