// Object files and the per-type operation tables. An object file is a small little-endian header
// (type, URL, description, flags, event names, actual URL, rating) and then the data of its type;
// images, texture maps and the model types are read from plain content files instead. Everything
// that depends on the type goes through ygObjectTypeOps, indexed by the type code.
#pragma once
#include "runtime/yfile.h"
#include "world/ygobject.h"

// A reader gets the object's name (for messages) and the open file and closes the file whatever
// happens; a writer gets the type data and the open output file and closes it before returning.
typedef void *(*ygObjectRead_t)(const char *name, yfFile_t *file);
typedef int (*ygObjectWrite_t)(void *data, yfFile_t *file);
typedef void *(*ygObjectCreate_t)(void);
typedef void (*ygObjectFree_t)(void *data);
// The model types are read by name, without an opened file.
typedef void *(*ygObjectReadName_t)(const char *name);
// A copy of a solid's or particle system's data into the copy's data (1 done, 0 failed).
typedef int (*ygObjectCopy_t)(void *from, void *to);

#define YG_OBJ_TABLE 22   // type codes 0..21; 0, 8, 11 and 21 stay empty

typedef struct {
    ygObjectRead_t read[YG_OBJ_TABLE];
    ygObjectWrite_t write[YG_OBJ_TABLE];
    ygObjectCreate_t create[YG_OBJ_TABLE];
    ygObjectFree_t free[YG_OBJ_TABLE];
    ygObjectReadName_t readName[YG_OBJ_TABLE];   // types 14 and 17..20
    ygObjectCopy_t copy[YG_OBJ_TABLE];           // types 1 and 10
} ygObjectTypeOps_t;

extern ygObjectTypeOps_t ygObjectTypeOps;

// Header limits: URL and description 255 bytes, event names 255, the actual URL 2047 and its zero.
#define YG_OBJ_TEXT_MAX 255
#define YG_OBJ_ACTUALURL_MAX 2047
// Event names nest at most this deep while one is read.
#define YG_OBJ_EVENT_DEPTH 16

// Reads an object and installs it in the cache without a reference. The folder is not used.
ygObject_t *ygReadObject(const char *name, const char *folder, ygObjectType_t type, const char *alias);
// 1 written or skipped (images, objects written before, solids on threads without flag 1), 0 failed.
// The file goes below the updates folder, where the file manager finds it again.
int ygWriteObject(ygObject_t *object);
// The same under another name (a solid copy goes to its source's file).
int ygWriteObjectAs(ygObject_t *object, const char *name);
