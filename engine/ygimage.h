// Decoded pictures in main memory: frame chains with a delay and optional square mip levels, read
// from engine image files (".yif", LZO frames), fetched by "http://" names, or decoded by the
// picture adapter.
#pragma once
#include <cstdint>

#include "platform/image/plimage.h"
#include "runtime/yfile.h"

typedef struct ygImage_s {
    uint16_t height, width;
    uint8_t format;              // 2: 32-bit pixels blue, green, red, alpha; else 16-bit pixels
    uint8_t *pixels;             // width x height pixels, rows top first
    uint8_t *mips[8];            // square levels 128, 64, ..., 1 pixels wide, or null
    struct ygImage_s *next;
    float delay;                 // seconds
} ygImage;

// The largest picture a fetch takes is one byte short of this.
#define YG_FETCH_LIMIT 65536

// Each reader closes the file in every case and logs one level-1 line on failure.
ygImage *ygReadImage(const char *name, yfFile_t *file);
ygImage *ygReadYGImage(const char *name, yfFile_t *file);
ygImage *ygFetchImage(const char *url);
ygImage *ygImageConvertImageMagick(plImage_t *list);
// Pixels whose colour lies within 5 of the key on every channel become transparent, others opaque.
void ygImageKeyMatte(plImage_t *frame, uint8_t red, uint8_t green, uint8_t blue);
ygImage *ygImageNew(void);
void ygImageFree(ygImage *image);
uint8_t *ygImageUnpackLZO(const uint8_t *data, uint32_t size, uint32_t expected);
// Image objects are never written: closes the file and returns 0.
int ygWriteImage(void *object, yfFile_t *file);
