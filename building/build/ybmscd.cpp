// The site file's bytes (see ybmscd.h).
#include "building/build/ybmscd.h"

#include <cstdio>
#include <cstring>

// ---- the site file ----

namespace
{

// Converts between the bytes of a site file and a ybmSiteFile_t. Reader walks the bytes with a
// cursor that never passes the end: each read checks what is left, and a failed one stores its
// reason and returns false. ybmSiteFileParse can therefore chain reads with || and stop at the
// first failure. ybmSiteFileBytes appends the same fields in the same order, so a change to one
// side needs its match in the other.
struct Reader {
    const uint8_t *p;
    size_t n, at;
    std::string *why;
    bool u32(uint32_t *v)
    {
        // Because at never exceeds n, the subtraction cannot wrap, as a sum with a large length
        // could.
        if (n - at < 4)
            return fail("ends inside a field");
        *v = (uint32_t)p[at] | (uint32_t)p[at + 1] << 8 | (uint32_t)p[at + 2] << 16 | (uint32_t)p[at + 3] << 24;
        at += 4;
        return true;
    }
    bool f32(float *v, int count)
    {
        for (int i = 0; i < count; i++) {
            uint32_t u;
            if (!u32(&u))
                return false;
            memcpy(&v[i], &u, 4);
        }
        return true;
    }
    bool text(char *out, uint32_t field)
    {
        uint32_t len;
        if (!u32(&len))
            return false;
        if (len == 0)
            return fail("holds an empty name");
        if (len > field)
            return fail("holds a name longer than its field");
        if (len > n - at)
            return fail("holds a name past its end");
        size_t k = 0;
        // Stops one short of len to leave room for the terminator: a len of 3 copies at most two
        // characters, yet the cursor moves on by all 3.
        while (k + 1 < len && p[at + k])
            k++;
        memcpy(out, p + at, k);
        out[k] = 0;
        at += len;
        return true;
    }
    bool fail(const char *reason)
    {
        if (why)
            *why = reason;
        return false;
    }
};

void s_PutU32(std::string *out, uint32_t v)
{
    const char b[4] = {(char)(v & 0xff), (char)(v >> 8 & 0xff), (char)(v >> 16 & 0xff), (char)(v >> 24 & 0xff)};
    out->append(b, 4);
}

void s_PutF32(std::string *out, const float *v, int count)
{
    for (int i = 0; i < count; i++) {
        uint32_t u;
        memcpy(&u, &v[i], 4);
        s_PutU32(out, u);
    }
}

void s_PutText(std::string *out, const char *text, size_t field)
{
    // A 64-byte field keeps at most 63 characters, so the count written, with the zero, is at most
    // 64 and Reader::text accepts it.
    size_t len = strnlen(text, field - 1);
    s_PutU32(out, (uint32_t)len + 1);
    out->append(text, len);
    out->push_back('\0');
}

void s_Blank(char *field)
{
    snprintf(field, YBM_NAME_SIZE, "%s", YBM_EMPTY);
}

} // namespace

int ybmSiteFileParse(const uint8_t *bytes, size_t len, ybmSiteFile_t *out, std::string *why)
{
    memset(out, 0, sizeof *out);
    for (int i = 0; i < N_SITE_ELEMENTS; i++) {
        // The memset leaves zero-length names, while a free slot is marked by YBM_EMPTY.
        s_Blank(out->table[i]);
        s_Blank(out->elements[i].objectName);
        s_Blank(out->elements[i].elementFileName);
        s_Blank(out->elements[i].newLogoName);
    }
    // Null bytes get length 0, so the first read fails with a reason instead of touching the
    // pointer.
    Reader r = {bytes, bytes ? len : 0, 0, why};
    if (!r.u32(&out->version))
        return 1;
    if (out->version != 1)
        return 0;
    if (!r.u32(&out->extent) || !r.f32(out->origin, 3))
        return 1;
    for (int i = 0; i < N_SITE_ELEMENTS; i++)
        if (!r.text(out->table[i], YBM_TABLE_FIELD))
            return 1;
    for (int i = 0; i < N_SITE_ELEMENTS; i++) {
        ybmSiteElement_t *e = &out->elements[i];
        if (!r.f32(e->position, 3) || !r.f32(&e->rotation, 1) || !r.f32(e->boxMin, 3) || !r.f32(e->boxMax, 3) ||
            !r.f32(e->spare, 2) || !r.text(e->objectName, YBM_NAME_SIZE) || !r.text(e->elementFileName, YBM_NAME_SIZE) ||
            !r.text(e->newLogoName, YBM_NAME_SIZE) || !r.u32(&e->newLogoSize))
            return 1;
    }
    return 0;
}

std::string ybmSiteFileBytes(const ybmSiteFile_t *f)
{
    std::string out;
    s_PutU32(&out, f->version);
    // Mirrors the parser: at another version the output is the four version bytes alone.
    if (f->version != 1)
        return out;
    s_PutU32(&out, f->extent);
    s_PutF32(&out, f->origin, 3);
    for (int i = 0; i < N_SITE_ELEMENTS; i++)
        s_PutText(&out, f->table[i], YBM_TABLE_FIELD);
    for (int i = 0; i < N_SITE_ELEMENTS; i++) {
        const ybmSiteElement_t *e = &f->elements[i];
        s_PutF32(&out, e->position, 3);
        s_PutF32(&out, &e->rotation, 1);
        s_PutF32(&out, e->boxMin, 3);
        s_PutF32(&out, e->boxMax, 3);
        s_PutF32(&out, e->spare, 2);
        s_PutText(&out, e->objectName, YBM_NAME_SIZE);
        s_PutText(&out, e->elementFileName, YBM_NAME_SIZE);
        s_PutText(&out, e->newLogoName, YBM_NAME_SIZE);
        s_PutU32(&out, e->newLogoSize);
    }
    return out;
}

