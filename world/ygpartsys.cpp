// Particle-system objects: emitters and attractors read from and written to object files, copied
// for placed instances, and handed to the engine system in file order.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/ylog.h"
#include "world/ygdataio.h"
#include "world/ygmaterial.h"
#include "world/ygobjdata.h"

// Builds, reads, writes, copies and frees particle systems, which pair an engine system with lists
// of emitter records and attractors. An emitter record ties the engine emitter to the palette and
// texture map objects it uses. Reading loads the fields into a plain struct, gets the named
// objects, creates the engine emitter, and enters the result in both the list and the engine
// system. Once entered, an emitter or attractor belongs to the engine system; before that, whoever
// made it must free it. The field order in readers and writers is the file format, so the two must
// change together.
ygParticleSystem_t *ygCreateParticleSystem(void)
{
    ygParticleSystem_t *ps = (ygParticleSystem_t *)calloc(1, sizeof *ps);
    if (!ps) {
        ylLogWrite(1, "ygCreateParticeSystem: failed to create system\n");
        return nullptr;
    }
    ps->system = Y3D_ParticleSystemCreate();
    if (!ps->system) {
        ylLogWrite(1, "ygCreateParticleSystem: failed to create Y3DPARTICLESYSTEM\n");
        free(ps);
        return nullptr;
    }
    ps->system->enabled = 1;
    return ps;
}

static ygEmitter_t *s_NewEmitterRecord(Y3DEMITTER *e)
{
    // Takes over e either way: the record holds it on success, and it is freed when the record
    // cannot be allocated. Callers can therefore pass a create call directly and test just the
    // result.
    ygEmitter_t *rec = e ? (ygEmitter_t *)calloc(1, sizeof *rec) : nullptr;
    if (rec)
        rec->emitter = e;
    else
        Y3D_EmitterFree(e);
    return rec;
}

ygEmitter_t *ygCreateEmitter(void)
{
    ygEmitter_t *rec = s_NewEmitterRecord(Y3D_EmitterCreate(1, Y3D_EMIT_CONSTANT, 0, nullptr, 0, nullptr, nullptr, 0, 0,
                                                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0,
                                                            0, 0, Y3D_PALPHA_MODULATE, 0, 0, nullptr));
    if (!rec)
        ylLogWrite(1, "ygCreateEmitter: unable to create Y3DEMITTER\n");
    return rec;
}

Y3DATTRACTOR *ygCreateAttractor(void)
{
    Y3DATTRACTOR *a = (Y3DATTRACTOR *)calloc(1, sizeof *a);
    if (!a)
        ylLogWrite(1, "ygCreateAttractor: couldn't create attractor\n");
    else
        a->enabled = 1;
    return a;
}

static void s_FreeEmitterRecord(ygEmitter_t *rec)
{
    // Leaves rec->emitter alone: after s_AddEmitter it belongs to the engine system, and before
    // that the caller has to free it separately.
    ygReleaseObject(rec->palette);
    ygReleaseObject(rec->textureMap);
    free(rec);
}

void ygFreeParticleSystem(ygParticleSystem_t *ps)
{
    if (!ps)
        return;
    Y3D_ParticleSystemFree(ps->system);   // with its engine emitters and attractors
    // The engine emitters are already gone here, so the records must be freed without following
    // rec->emitter.
    for (listCell_t *c = ps->emitters; c; c = c->next)
        s_FreeEmitterRecord((ygEmitter_t *)c->item);
    listFree(ps->emitters, nullptr);
    // Just the cells are left to free, because the attractors themselves went with the engine
    // system.
    listFree(ps->attractors, nullptr);
    free(ps);
}

// ---- emitters ----

// Every field of an emitter record as it lies in the file, codes and counts as i32.
typedef struct {
    // The file order comes from the pointer tables in s_ReadEmitterFields, not from this layout,
    // but each member has to stay 4 bytes wide.
    int32_t mode, emitShape;
    float params[3];
    int32_t maxParticles;
    float elapsed, rateAccum, rate, pos[3], vel[3], variance, dampening, life;
    int32_t randomLife;
    float decay;
    int32_t randomDecay;
    float colour[4];
    int32_t fade, autoSize;
    float size, growth;
    int32_t randomImage, alphaMode, blendMode, transform;
    float matrix[16];
    int32_t paletteMode, paletteStart, paletteEnd;
    float paletteRate;
    int32_t shape, cellFlags;
} s_EmitterFields_t;

// Reads the next n 4-byte fields, each an f32 or an i32.
static int s_ReadWords(yfFile_t *f, void *const *fields, int n)
{
    for (int i = 0; i < n; i++) {
        uint32_t w;
        if (!ygDataReadU32(f, &w))
            return 0;
        memcpy(fields[i], &w, 4);   // the bits of an f32 or an i32 alike
    }
    return 1;
}

// A u32-prefixed object name after an emitter setting; "" for length 0, null on failure.
static char *s_ReadEmitterName(yfFile_t *f)
{
    uint32_t n;
    int tooLong;
    if (!ygDataReadU32(f, &n))
        return nullptr;
    // The length is compared while still unsigned, so one above the limit goes in as -1 and never
    // as a count; a direct cast could change its value where long has 32 bits.
    return ygDataReadName(f, n > YG_DATA_NAME_MAX ? -1 : (long)n, YG_DATA_NAME_MAX, &tooLong);
}

static int s_ReadEmitterFields(yfFile_t *f, s_EmitterFields_t *e, char **palette, char **texture)
{
    // The tables of 33, 16 and 4 words make a fixed part of 212 bytes. With palette mode 0 and a
    // shape other than the panel, only the shape word follows and the record ends at 216 bytes.
    void *const head[] = {
        &e->mode,      &e->emitShape,   &e->params[0], &e->params[1], &e->params[2],  &e->maxParticles, &e->elapsed,
        &e->rateAccum, &e->rate,        &e->pos[0],    &e->pos[1],    &e->pos[2],     &e->vel[0],       &e->vel[1],
        &e->vel[2],    &e->variance,    &e->dampening, &e->life,      &e->randomLife, &e->decay,        &e->randomDecay,
        &e->colour[0], &e->colour[1],   &e->colour[2], &e->colour[3], &e->fade,       &e->autoSize,     &e->size,
        &e->growth,    &e->randomImage, &e->alphaMode, &e->blendMode, &e->transform};
    void *matrix[16];
    for (int i = 0; i < 16; i++)
        matrix[i] = &e->matrix[i];
    void *const pal[] = {&e->paletteMode, &e->paletteStart, &e->paletteEnd, &e->paletteRate};
    if (!s_ReadWords(f, head, 33) || !s_ReadWords(f, matrix, 16) || !s_ReadWords(f, pal, 4))
        return 0;
    // The name lies between the palette settings and the shape, so a wrong decision here would
    // shift all later fields. It stays the caller's to free even if a later read fails.
    if (e->paletteMode != 0 && !(*palette = s_ReadEmitterName(f)))
        return 0;
    if (!ygDataReadU32(f, (uint32_t *)&e->shape))
        return 0;
    // Cell flags and a texture name follow for panels alone. For other shapes both keep the zero
    // and null that the caller set.
    if (e->shape == Y3D_PSHAPE_PANEL &&
        (!ygDataReadU32(f, (uint32_t *)&e->cellFlags) || !(*texture = s_ReadEmitterName(f))))
        return 0;
    return 1;
}

// The palette's and texture map's objects for an emitter; 0 after a log line when one is missing.
static int s_GetEmitterObjects(ygEmitter_t *rec, const char *palette, const char *texture)
{
    // An empty name means no palette and is no error. The object is stored in rec before it is
    // checked, so the caller's s_FreeEmitterRecord releases it when the check fails.
    if (palette && *palette) {
        rec->palette = ygGetAnyObject(palette);
        // The name may lead to an object of another type, and ygReadEmitter casts the data to
        // Y3DPALETTE, so the type has to be checked here.
        if (!rec->palette || rec->palette->type != YG_OBJ_PALETTE || !rec->palette->data) {
            ylLogWrite(1, "ygReadEmitter: cannot get palette %s\n", palette);
            return 0;
        }
    }
    if (texture && *texture) {
        rec->textureMap = ygGetTextureMap(texture);
        ygTextureMap_t *map = rec->textureMap && rec->textureMap->type == YG_OBJ_TEXTUREMAP
                                  ? (ygTextureMap_t *)rec->textureMap->data
                                  : nullptr;
        if (!map || !map->texture) {
            ylLogWrite(1, "ygReadEmitter: e->Textute or e->Texture->obj.tmap->ETexture are NULL.\n");
            return 0;
        }
    }
    return 1;
}

ygEmitter_t *ygReadEmitter(yfFile_t *f)
{
    // Zeroed so that fields the file leaves out, such as cellFlags, have a known value. The file
    // stays open on all paths, because ygReadParticleSystem goes on reading from it.
    s_EmitterFields_t e = {};
    char *palette = nullptr, *texture = nullptr;
    ygEmitter_t *rec = (ygEmitter_t *)calloc(1, sizeof *rec);
    int ok = rec && s_ReadEmitterFields(f, &e, &palette, &texture);
    if (rec && !ok)
        ylLogWrite(1, "ygReadEmitter: error reading emitter\n");
    ok = ok && s_GetEmitterObjects(rec, palette, texture);
    // Freed on success and failure alike; a name that was not read is still null, which free
    // accepts.
    free(palette);
    free(texture);
    if (ok) {
        // Kept in the record because ygWriteEmitter decides from it whether a palette name is
        // written.
        rec->paletteMode = e.paletteMode;
        Y3DPALETTE *pal = rec->palette ? (Y3DPALETTE *)rec->palette->data : nullptr;
        // The engine refuses palette ranges outside the palette and panel cells outside its grids.
        rec->emitter = Y3D_EmitterCreate(1, e.mode, e.emitShape, e.params, e.maxParticles, e.pos, e.vel, e.variance,
                                         e.dampening, e.life, e.decay, e.size, e.growth, e.rate, e.shape, e.colour[0],
                                         e.colour[1], e.colour[2], e.colour[3], e.fade, e.autoSize, e.randomLife,
                                         e.randomDecay, e.randomImage, e.paletteMode, pal, e.paletteStart, e.paletteEnd,
                                         e.paletteRate, e.alphaMode, e.blendMode, e.transform, e.matrix);
        Y3DTEXTURE *tex = rec->textureMap ? ((ygTextureMap_t *)rec->textureMap->data)->texture : nullptr;
        if (rec->emitter && e.shape == Y3D_PSHAPE_PANEL &&
            !Y3D_EmitterSetImage(rec->emitter, e.cellFlags, 0, 0.0f, tex)) {
            // s_FreeEmitterRecord does not free the engine emitter, so it is done here. Clearing
            // the pointer sends a refused image down the same failure path as a refused emitter.
            Y3D_EmitterFree(rec->emitter);
            rec->emitter = nullptr;
        }
        if (!rec->emitter) {
            ylLogWrite(1, "ygReadEmitter: emitter settings refused\n");
            ok = 0;
        } else {
            // These two are not arguments of Y3D_EmitterCreate, so they are restored from the file
            // after creation.
            rec->emitter->elapsed = e.elapsed;
            rec->emitter->rateAccum = e.rateAccum;
        }
    }
    // On failure rec->emitter is null by now, so freeing the record alone leaks nothing.
    if (!ok && rec) {
        s_FreeEmitterRecord(rec);
        rec = nullptr;
    }
    return rec;
}

static void s_AppendEmitterName(std::string &out, ygObject_t *o)
{
    // An object that is null or has no name is written as length 0, which s_GetEmitterObjects
    // later takes as none. Longer names are cut at the limit that s_ReadEmitterName enforces.
    size_t n = o && o->name ? strnlen(o->name, YG_DATA_NAME_MAX) : 0;
    ybAppendU32(out, (uint32_t)n);
    out.append(n ? o->name : "", n);
}

int ygWriteEmitter(ygEmitter_t *rec, yfFile_t *f)
{
    if (!rec || !rec->emitter)
        return 0;
    const Y3DEMITTER *e = rec->emitter;
    // The whole record is built in memory and sent with one flush. The appends must match the
    // head, matrix and pal tables of s_ReadEmitterFields in order and width.
    std::string out;
    ybAppendU32(out, (uint32_t)e->mode);
    ybAppendU32(out, (uint32_t)e->emitShape);
    ygDataAppendF32s(out, e->params, 3);
    ybAppendU32(out, (uint32_t)e->maxParticles);
    float times[3] = {e->elapsed, e->rateAccum, e->rate};
    ygDataAppendF32s(out, times, 3);
    ygDataAppendF32s(out, e->pos, 3);
    ygDataAppendF32s(out, e->vel, 3);
    float motion[3] = {e->variance, e->dampening, e->life};
    ygDataAppendF32s(out, motion, 3);
    ybAppendU32(out, (uint32_t)e->randomLife);
    ybAppendF32(out, e->decay);
    ybAppendU32(out, (uint32_t)e->randomDecay);
    ygDataAppendF32s(out, e->colour, 4);
    ybAppendU32(out, (uint32_t)e->fade);
    ybAppendU32(out, (uint32_t)e->autoSize);
    ybAppendF32(out, e->size);
    ybAppendF32(out, e->growth);
    ybAppendU32(out, (uint32_t)e->randomImage);
    ybAppendU32(out, (uint32_t)e->alphaMode);
    ybAppendU32(out, (uint32_t)e->blendMode);
    ybAppendU32(out, (uint32_t)e->transform);
    ygDataAppendF32s(out, e->matrix, 16);
    ybAppendU32(out, (uint32_t)rec->paletteMode);
    ybAppendU32(out, (uint32_t)e->paletteStart);
    ybAppendU32(out, (uint32_t)e->paletteEnd);
    ybAppendF32(out, e->paletteRate);
    // Tests the same value that was written above, so the reader comes to the same decision on
    // whether a name follows.
    if (rec->paletteMode != 0)
        s_AppendEmitterName(out, rec->palette);
    ybAppendU32(out, (uint32_t)e->shape);
    if (e->shape == Y3D_PSHAPE_PANEL) {
        ybAppendU32(out, (uint32_t)e->cellFlags);
        s_AppendEmitterName(out, rec->textureMap);
    }
    return ygDataFlush(f, out);
}

// ---- attractors ----

Y3DATTRACTOR *ygReadAttractor(yfFile_t *f)
{
    // The record is 14 words, 56 bytes. Members that are not in the file start at zero.
    Y3DATTRACTOR a = {};
    void *const fields[] = {&a.kind,   &a.params[0], &a.params[1], &a.params[2],   &a.pos[0],    &a.pos[1],   &a.pos[2],
                            &a.dir[0], &a.dir[1],    &a.dir[2],    &a.planeOffset, &a.planeDist, &a.strength, &a.range};
    static_assert(sizeof fields / sizeof fields[0] == 14, "an attractor record is 14 fields");
    if (!s_ReadWords(f, fields, 14))
        return nullptr;
    Y3DATTRACTOR *out = ygCreateAttractor();
    if (out) {
        // The struct assignment that follows overwrites the flag ygCreateAttractor had set, so it
        // has to be set in a as well.
        a.enabled = 1;
        *out = a;
    }
    return out;
}

int ygWriteAttractor(Y3DATTRACTOR *a, yfFile_t *f)
{
    if (!a)
        return 0;
    std::string out;
    ybAppendU32(out, (uint32_t)a->kind);
    ygDataAppendF32s(out, a->params, 3);
    ygDataAppendF32s(out, a->pos, 3);
    ygDataAppendF32s(out, a->dir, 3);
    float rest[4] = {a->planeOffset, a->planeDist, a->strength, a->range};
    ygDataAppendF32s(out, rest, 4);
    return ygDataFlush(f, out);
}

// ---- systems ----

// Prepends to the object's lists and adds to the engine system, which so keeps file order.
static int s_AddEmitter(ygParticleSystem_t *ps, ygEmitter_t *rec)
{
    // The cell is made first because that step can fail: on 0 neither the list nor the engine
    // system has changed, and the caller still owns rec and its emitter.
    listCell_t *head = listCons(rec, ps->emitters);
    if (!head)
        return 0;
    ps->emitters = head;
    Y3D_ParticleSystemAddEmitter(ps->system, rec->emitter);
    return 1;
}

static int s_AddAttractor(ygParticleSystem_t *ps, Y3DATTRACTOR *a)
{
    // Ownership works as in s_AddEmitter: on 0 the attractor is still the caller's, on 1 the
    // engine system's.
    listCell_t *head = listCons(a, ps->attractors);
    if (!head)
        return 0;
    ps->attractors = head;
    Y3D_ParticleSystemAddAttractor(ps->system, a);
    return 1;
}

ygParticleSystem_t *ygReadParticleSystem(const char *, yfFile_t *f)
{
    ygParticleSystem_t *ps = ygCreateParticleSystem();
    if (!ps) {
        ylLogWrite(1, "ygReadParticleSystem: failed to create part sys\n");
        // The read operation must close the file whatever happens, and that includes this early
        // return.
        yfFileClose(f);
        return nullptr;
    }
    uint16_t count;
    int ok = ygDataReadU16(f, &count);
    for (uint16_t i = 0; ok && i < count; i++) {
        ygEmitter_t *rec = ygReadEmitter(f);
        if (!rec || !s_AddEmitter(ps, rec)) {
            if (rec) {
                // This record is on no list, so ygFreeParticleSystem would not reach it. The
                // emitter and the record are freed apart because s_FreeEmitterRecord leaves the
                // emitter alone.
                Y3D_EmitterFree(rec->emitter);
                s_FreeEmitterRecord(rec);
            }
            ylLogWrite(1, "ygReadParticleSystem: yrReadEmitterFailed.\n");
            ok = 0;
        }
    }
    // ok is tested first, so after a failed emitter nothing more is read. The variable is reused
    // for the attractor count.
    if (ok && !ygDataReadU16(f, &count)) {
        ylLogWrite(1, "ygReadParticleSystem: ygReadAttractor.\n");
        ok = 0;
    }
    for (uint16_t i = 0; ok && i < count; i++) {
        Y3DATTRACTOR *a = ygReadAttractor(f);
        if (!a || !s_AddAttractor(ps, a)) {
            Y3D_AttractorFree(a);
            ylLogWrite(1, "ygReadParticleSystem: ygReadAttractor.\n");
            ok = 0;
        }
    }
    // One close serves success and failure, since the emitter and attractor readers leave the file
    // open.
    yfFileClose(f);
    if (!ok) {
        // Also frees the emitters and attractors that were added before the failure.
        ygFreeParticleSystem(ps);
        return nullptr;
    }
    return ps;
}

int ygWriteParticleSystem(ygParticleSystem_t *ps, yfFile_t *f)
{
    int ok = ps && f;
    if (ok) {
        std::string count;
        // The count comes right before its items, as ygReadParticleSystem expects; an empty list
        // is written as 0.
        ybAppendU16(count, (uint16_t)listLength(ps->emitters));
        ok = ygDataFlush(f, count);
        for (listCell_t *c = ps->emitters; ok && c; c = c->next)
            ok = ygWriteEmitter((ygEmitter_t *)c->item, f);
        count.clear();
        ybAppendU16(count, (uint16_t)listLength(ps->attractors));
        ok = ok && ygDataFlush(f, count);
        for (listCell_t *c = ps->attractors; ok && c; c = c->next)
            ok = ygWriteAttractor((Y3DATTRACTOR *)c->item, f);
    }
    yfFileClose(f);
    return ok;
}

// One more reference on an object got again by its name, or null for none.
static ygObject_t *s_GetAgain(ygObject_t *o)
{
    return o && o->name ? ygGetAnyObject(o->name) : nullptr;
}

int ygCopyParticleSystemInto(ygParticleSystem_t *from, ygParticleSystem_t *to)
{
    // The target must already have its engine system, as one from ygCreateParticleSystem does.
    // Copies are added to what it holds, and after a failure those added so far stay in it for its
    // owner to free.
    if (!from || !to || !to->system)
        return 0;
    memcpy(to->values, from->values, sizeof to->values);
    for (listCell_t *c = from->emitters; c; c = c->next) {
        const ygEmitter_t *src = (const ygEmitter_t *)c->item;
        ygEmitter_t *rec = s_NewEmitterRecord(Y3D_EmitterCopy(src->emitter));
        if (!rec) {
            ylLogWrite(1, "ygCopyParticleSystem: unable to create emitter\n");
            return 0;
        }
        // The mode lives in the record, not in the engine emitter's copy, so it is carried over by
        // hand.
        rec->paletteMode = src->paletteMode;
        // The copy needs references of its own: s_FreeEmitterRecord releases them per record, so
        // sharing the source's would release them twice.
        rec->palette = s_GetAgain(src->palette);
        rec->textureMap = s_GetAgain(src->textureMap);
        if (!s_AddEmitter(to, rec)) {
            Y3D_EmitterFree(rec->emitter);
            s_FreeEmitterRecord(rec);
            ylLogWrite(1, "ygCopyParticleSystem: unable to create emitter\n");
            return 0;
        }
    }
    for (listCell_t *c = from->attractors; c; c = c->next) {
        Y3DATTRACTOR *a = Y3D_AttractorCopy((const Y3DATTRACTOR *)c->item);
        if (!a || !s_AddAttractor(to, a)) {
            Y3D_AttractorFree(a);
            ylLogWrite(1, "ygCopyParticleSystem: unable to create attractor\n");
            return 0;
        }
    }
    return 1;
}

ygParticleSystem_t *ygCopyParticleSystem(ygParticleSystem_t *from)
{
    ygParticleSystem_t *to = ygCreateParticleSystem();
    if (!to || !ygCopyParticleSystemInto(from, to)) {
        ylLogWrite(1, "ygCopyParticleSystem: unable to copy partsys\n");
        // Accepts the null of a failed creation and otherwise frees the half-filled copy.
        ygFreeParticleSystem(to);
        return nullptr;
    }
    return to;
}
