// The specialised loops' lane work, written once for any lane count. Not a header of its own
// (no include guard): plraster.cpp includes it twice, each time inside a namespace that first
// defines `Lanes`, the operations of its registers: four lanes in SSE2 (what runs where the
// processor has no AVX2), eight in AVX2 inside a region compiled for it. What the two widths do
// differently (texel fetches, the order of the stages' fetches, depth conversion, packing of the
// pass list, writes of a scattered group) is in `Lanes`; the rest is here and computes, lane for
// lane, what the general pixel path does.

typedef Lanes::I I;
typedef Lanes::F F;
const int N = Lanes::N;
const int ALL = (1 << N) - 1;

// Colours of N pixels: channels b and r in the 16-bit lanes of e, g and a in those of o, pixel i
// in 32-bit lane i; each channel 0..255.
struct C {
    I e, o;
};

// (x + 127) / 255 in each lane, for x up to 255 * 255: (y * 0x8081) >> 23 is y / 255 for every
// 16-bit y.
inline I div255(I x)
{
    I y = Lanes::add16(x, Lanes::set16(127));
    return Lanes::srli16<7>(Lanes::mulhi16(y, Lanes::set16((short)0x8081)));
}

// s_op on every lane.
inline I op(uint32_t o, I a, I b)
{
    switch (o) {
    case PL_TOP_SELECTARG2: return b;
    case PL_TOP_MODULATE: return div255(Lanes::mullo16(a, b));
    case PL_TOP_ADD: return Lanes::min16(Lanes::add16(a, b), Lanes::set16(255));
    default: return a;
    }
}

inline C opC(uint32_t o, const C &a, const C &b)
{
    return {op(o, a.e, b.e), op(o, a.o, b.o)};
}

// s_byte on N floats, as 32-bit lanes: clamped to 0..255 first (max gives its second operand, 0,
// for NaN), then rounded; the clamp changes no value s_byte rounds.
inline I bytes(F v)
{
    F c = Lanes::minf(Lanes::maxf(v, Lanes::zerof()), Lanes::setf(255.0f));
    return Lanes::cvtt(Lanes::addf(c, Lanes::setf(0.5f)));
}

// From N ARGB words and back.
inline C unpack(I argb)
{
    const I m = Lanes::set32(0x00FF00FF);
    return {Lanes::and_(argb, m), Lanes::and_(Lanes::srli32<8>(argb), m)};
}

inline I pack(const C &c)
{
    return Lanes::or_(c.e, Lanes::slli16<8>(c.o));
}

// A per-pixel value (32-bit lanes, below 2^16) in both 16-bit lanes of its pixel.
inline I pairs(I v)
{
    return Lanes::or_(v, Lanes::slli32<16>(v));
}

// The alpha lanes of o from one value, the rest from another.
inline I withAlpha(I colour, I alpha)
{
    const I lanes = Lanes::set32((int)0xFFFF0000u);
    return Lanes::or_(Lanes::andnot(lanes, colour), Lanes::and_(lanes, alpha));
}

// (top wTop + bottom wBottom + 32768) >> 16 on 16-bit lanes, where wTop + wBottom is 256 and top
// and bottom are at most 255 * 256. The weights come interleaved (wTop, wBottom) for the low and
// the high 16-bit lanes of each 128 bits. Each multiply-add takes top and bottom less 32768, as
// signed 16-bit values, which takes 32768 * 256 off the sum; the constant puts it back with the
// rounding.
PL_LANEFN I lerpDown(I top, I bottom, I wLow, I wHigh)
{
    const I flip = Lanes::set16((short)0x8000), back = Lanes::set32(32768 * 256 + 32768);
    top = Lanes::xor_(top, flip);
    bottom = Lanes::xor_(bottom, flip);
    I s0 = Lanes::add32(Lanes::madd16(Lanes::unpacklo16(top, bottom), wLow), back);
    I s1 = Lanes::add32(Lanes::madd16(Lanes::unpackhi16(top, bottom), wHigh), back);
    return Lanes::packs32(Lanes::srli32<16>(s0), Lanes::srli32<16>(s1));
}

// a * wa + b * wb through s_div255 in each lane, for weights that add up to 255.
inline I mix(I a, I wa, I b, I wb)
{
    return div255(Lanes::add16(Lanes::mullo16(a, wa), Lanes::mullo16(b, wb)));
}

// s_compare on 32-bit lanes below 2^31, from s_compareBits: all ones where it passes.
inline I passes(uint32_t bits, I a, I b)
{
    I lt = Lanes::and_(Lanes::cmpgt32(b, a), Lanes::set32(bits & 1 ? -1 : 0));
    I eq = Lanes::and_(Lanes::cmpeq32(a, b), Lanes::set32(bits & 2 ? -1 : 0));
    I gt = Lanes::and_(Lanes::cmpgt32(a, b), Lanes::set32(bits & 4 ? -1 : 0));
    return Lanes::or_(lt, Lanes::or_(eq, gt));
}

// fmaxf on every lane: NaN in either operand gives the other one. (L is Lanes: lanes without
// mask registers have no fmaxf of their own, and the branch they do not take is not compiled.)
template <class L = Lanes>
PL_LANEFN F fmax(F r, F x)
{
    if constexpr (L::MASKED) {
        return L::fmaxf(r, x);
    } else {
        F m = L::maxf(x, r);   // r where either is NaN
        F rNaN = L::unordf(r, r);
        return L::orf(L::andnotf(rNaN, m), L::andf(rNaN, x));
    }
}

// v where |v| < limit, else 0 (NaN included).
template <class L = Lanes>
PL_LANEFN F keepWithin(F v, F limit)
{
    if constexpr (L::MASKED)
        return L::within(v, limit);
    else
        return L::andf(v, L::ltf(L::andf(v, L::asF(L::set32(0x7FFFFFFF))), limit));
}

// a where x > y, else b.
template <class L = Lanes>
PL_LANEFN F whereGt(F x, F y, F a, F b)
{
    if constexpr (L::MASKED) {
        return L::whereGt(x, y, a, b);
    } else {
        F m = L::gtf(x, y);
        return L::orf(L::andf(m, a), L::andnotf(m, b));
    }
}

// One attribute plane at N pixels: (a0 + dady fy) + dadx fx, in the general path's order.
struct Plane {
    F a0, dy, dx;
    void set(const Ctx &ctx, const Tri &t, int k)
    {
        const PlaneOf p = s_plane(ctx, t, k);
        a0 = Lanes::setf(p.a0);
        dy = Lanes::setf(p.dy);
        dx = Lanes::setf(p.dx);
    }
    F at(F fx, F fy) const
    {
        return Lanes::addf(Lanes::addf(a0, Lanes::mulf(dy, fy)), Lanes::mulf(dx, fx));
    }
};

// A colour attribute (four planes, a r g b) through s_byte.
inline C planes(const Plane p[4], F fx, F fy)
{
    I a = bytes(p[0].at(fx, fy)), r = bytes(p[1].at(fx, fy));
    I g = bytes(p[2].at(fx, fy)), b = bytes(p[3].at(fx, fy));
    return {Lanes::or_(b, Lanes::slli32<16>(r)), Lanes::or_(g, Lanes::slli32<16>(a))};
}

// c * size as s_safe leaves it: 0 where it is not within +-1e9 (NaN included).
inline F safe(F c, float size)
{
    return keepWithin(Lanes::mulf(c, Lanes::setf(size)), Lanes::setf(1.0e9f));
}

// i clamped to 0..n, or wrapped by the mask n (a size along the axis that is a power of two).
inline I address(I i, I n, bool clamp)
{
    return clamp ? Lanes::clamp(i, n) : Lanes::and_(i, n);
}

// Bilinear sampling of a level whose width is a power of two; each axis wraps (with a mask: the
// size along it is a power of two too) or clamps. The arithmetic is s_sample's.
PL_LANEFN C bilinear(const Level &L, bool clampU, bool clampV, F u, F v)
{
    auto coord = [&](F c, float size, I &index, I &weight) __attribute__((always_inline)) {
        F tc = Lanes::subf(safe(c, size), Lanes::setf(0.5f));
        F f = Lanes::floorF(tc);
        weight = Lanes::min32(Lanes::cvtt(Lanes::mulf(Lanes::subf(tc, f), Lanes::setf(256.0f))), Lanes::set32(255));
        index = Lanes::cvtt(f);
    };
    I iu, iv, fx, fy;
    coord(u, L.fw, iu, fx);
    coord(v, L.fh, iv, fy);
    const I mw = Lanes::set32(L.w - 1), mh = Lanes::set32(L.h - 1), one32 = Lanes::set32(1);
    I x0 = address(iu, mw, clampU), x1 = address(Lanes::add32(iu, one32), mw, clampU);
    I y0 = Lanes::sll32(address(iv, mh, clampV), L.rowShift);
    I y1 = Lanes::sll32(address(Lanes::add32(iv, one32), mh, clampV), L.rowShift);
    C q[4];   // top-left, top-right, bottom-left, bottom-right
    Lanes::taps(L.argb, L.w, L.w * L.h, y0, y1, x0, x1, q, [](I argb) __attribute__((always_inline)) { return unpack(argb); });
    const I full = Lanes::set16(256);
    I wx = pairs(fx), gx = Lanes::sub16(full, wx);
    I wy = pairs(fy), gy = Lanes::sub16(full, wy);
    const I wLow = Lanes::unpacklo16(gy, wy), wHigh = Lanes::unpackhi16(gy, wy);
    C out;
    out.e = lerpDown(Lanes::add16(Lanes::mullo16(q[0].e, gx), Lanes::mullo16(q[1].e, wx)),
                     Lanes::add16(Lanes::mullo16(q[2].e, gx), Lanes::mullo16(q[3].e, wx)), wLow, wHigh);
    out.o = lerpDown(Lanes::add16(Lanes::mullo16(q[0].o, gx), Lanes::mullo16(q[1].o, wx)),
                     Lanes::add16(Lanes::mullo16(q[2].o, gx), Lanes::mullo16(q[3].o, wx)), wLow, wHigh);
    return out;
}

// Nearest-texel sampling (s_sample's point filter) of a level whose width is a power of two;
// each axis wraps (with a mask: the size along it is a power of two too) or clamps.
PL_LANEFN C point(const Level &L, bool clampU, bool clampV, F u, F v)
{
    // s_safe, then floorf.
    auto coord = [&](F c, float size) __attribute__((always_inline)) {
        return Lanes::cvtt(Lanes::floorF(safe(c, size)));
    };
    const I mw = Lanes::set32(L.w - 1), mh = Lanes::set32(L.h - 1);
    I x = address(coord(u, L.fw), mw, clampU), y = address(coord(v, L.fh), mh, clampV);
    return unpack(Lanes::fetch(L.argb, Lanes::add32(Lanes::sll32(y, L.rowShift), x)));
}

// What footprint takes from the triangle and the stage, set once per triangle.
struct Foot {
    F dRx, dRy, dUx, dVx, dUy, dVy, tw, th;
    void set(const Ctx &ctx, int s, const Tri &t)
    {
        const Stage &st = ctx.stages[s];
        const int set = st.texIndex ? 1 : 0;
        const PlaneOf r = s_plane(ctx, t, A_RHW), u = s_plane(ctx, t, A_UV + 2 * set),
                      v = s_plane(ctx, t, A_UV + 2 * set + 1);
        dRx = Lanes::setf(r.dx);
        dRy = Lanes::setf(r.dy);
        dUx = Lanes::setf(u.dx);
        dVx = Lanes::setf(v.dx);
        dUy = Lanes::setf(u.dy);
        dVy = Lanes::setf(v.dy);
        tw = Lanes::setf(st.levels.empty() ? 0.0f : (float)st.levels[0].w);
        th = Lanes::setf(st.levels.empty() ? 0.0f : (float)st.levels[0].h);
    }
};

// Texels of N pixels for a stage that picks its level and filter by the texture footprint
// (s_fillPixel's rho, then s_sample). Where the pixels take one level and filter and that level
// suits bilinear and point above, those sample on all lanes; else each pixel goes through
// s_sample. u, v and w are the pixels' texture coordinates and 1/rhw, as in s_fillPixel.
PL_LANEFN C footprint(const Ctx &ctx, int s, const Foot &k, F u, F v, F w, const float *us, const float *vs)
{
    const Stage &st = ctx.stages[s];
    F dudx = Lanes::mulf(Lanes::subf(k.dUx, Lanes::mulf(u, k.dRx)), w);
    F dvdx = Lanes::mulf(Lanes::subf(k.dVx, Lanes::mulf(v, k.dRx)), w);
    F dudy = Lanes::mulf(Lanes::subf(k.dUy, Lanes::mulf(u, k.dRy)), w);
    F dvdy = Lanes::mulf(Lanes::subf(k.dVy, Lanes::mulf(v, k.dRy)), w);
    const F noSign = Lanes::asF(Lanes::set32(0x7FFFFFFF));
    F r = Lanes::mulf(Lanes::andf(dudx, noSign), k.tw);
    r = fmax(r, Lanes::mulf(Lanes::andf(dvdx, noSign), k.th));
    r = fmax(r, Lanes::mulf(Lanes::andf(dudy, noSign), k.tw));
    r = fmax(r, Lanes::mulf(Lanes::andf(dvdy, noSign), k.th));
    // Per pixel: minified or not, and the level s_sample takes, from the exponent of
    // rho * sqrt(2) (frexpf's, for the finite values above 1 that get there).
    const F minify = Lanes::gtf(r, Lanes::setf(1.0f));
    const int minMask = Lanes::maskf(minify);
    const int n = (int)st.levels.size();
    const bool mips = st.mip != PL_TFP_NONE && n > 1;
    int level = 0;
    bool same = true;
    // Where the pixels straddle two neighbouring levels, those above the lower one (all lanes
    // set in upper), else 0.
    I upper = Lanes::zero();
    bool two = false;
    if (mips && minMask) {
        I bits = Lanes::asI(Lanes::mulf(r, Lanes::setf(1.41421356f)));
        I e = Lanes::sub32(Lanes::and_(Lanes::srli32<23>(bits), Lanes::set32(0xFF)), Lanes::set32(127));
        // Infinity (exponent 128): frexpf's exponent is left to the library.
        const bool infinite = Lanes::maskf(Lanes::andf(minify, Lanes::asF(Lanes::cmpgt32(e, Lanes::set32(127)))));
        // Clamped to the levels there are; pixels not minified take level 0.
        I l = Lanes::and_(Lanes::clamp(e, Lanes::set32(n - 1)), Lanes::asI(minify));
        const int first = Lanes::first(l);
        const I atFirst = Lanes::cmpeq32(l, Lanes::set32(first));
        level = first;
        if (infinite) {
            same = false;
        } else if (Lanes::mask(atFirst) != ALL) {
            same = false;
            const I above = Lanes::cmpeq32(l, Lanes::set32(first + 1));
            const I below = Lanes::cmpeq32(l, Lanes::set32(first - 1));
            if (Lanes::mask(Lanes::or_(atFirst, above)) == ALL) {
                two = true;
                upper = above;
            } else if (Lanes::mask(Lanes::or_(atFirst, below)) == ALL) {
                two = true;
                upper = atFirst;
                level = first - 1;
            }
        }
    }
    // One filter for all lanes: all minified or none.
    if (minMask != 0 && minMask != ALL && st.min != st.mag)
        same = two = false;
    const uint32_t filter = minMask ? st.min : st.mag;
    auto suits = [&](const Level &L) __attribute__((always_inline)) { return L.pow2w && (ctx.clampV[s] || L.pow2h); };
    auto sample = [&](const Level &L) __attribute__((always_inline)) {
        if (filter != PL_TFG_LINEAR)
            return point(L, ctx.clampU[s], ctx.clampV[s], u, v);
        return bilinear(L, ctx.clampU[s], ctx.clampV[s], u, v);
    };
    if (same && suits(st.levels[level]))
        return sample(st.levels[level]);
    if (two && suits(st.levels[level]) && suits(st.levels[level + 1])) {
        // Each level on all lanes, each lane then taking its own.
        const C a = sample(st.levels[level]), b = sample(st.levels[level + 1]);
        return C{Lanes::or_(Lanes::and_(upper, b.e), Lanes::andnot(upper, a.e)),
                 Lanes::or_(Lanes::and_(upper, b.o), Lanes::andnot(upper, a.o))};
    }
    alignas(4 * N) float rho[N];
    Lanes::storef(rho, r);
    alignas(4 * N) uint32_t texel[N];
    for (int j = 0; j < N; j++)
        texel[j] = s_sample(st, us[j], vs[j], rho[j]);
    return unpack(Lanes::load(texel));
}

// The colour of N pixels before the alpha test: the stages, the specular colour, the fog; what
// it needs of the triangle (set) once per triangle.
template <int NS, bool FOG>
struct Shader {
    Plane pd[4], ps[4], pf, pw, puv[4];
    Foot foot[NS > 0 ? NS : 1];
    // Stage arguments: 0 diffuse, 1 current, 2 texture, 3 texture factor, 4 specular (zero where
    // the state reads none).
    C vals[5];
    C diffuseOne, specOne, fogc;
    I fogOne;

    void set(const Ctx &c, const Tri &tri, const Flats &flats)
    {
        // What the state does not read is left unset: at() reads the specular planes only where
        // the specular colour is live, the fog plane only with fog, rhw and the coordinates only
        // where a stage reads them, and a stage's footprint only where it picks by it.
        for (int k = 0; k < 4; k++) {
            pd[k].set(c, tri, A_D + k);
            if (flats.specLive)
                ps[k].set(c, tri, A_S + k);
        }
        if (FOG)
            pf.set(c, tri, A_S);
        if (flats.uv0 || flats.uv1) {
            pw.set(c, tri, A_RHW);
            for (int k = 0; k < 4; k++)
                puv[k].set(c, tri, A_UV + k);
        }
        for (int s = 0; s < NS; s++)
            if (c.stages[s].needsRho)
                foot[s].set(c, s, tri);
        fogc = unpack(Lanes::set32(c.fogC.c[1] << 16 | c.fogC.c[2] << 8 | c.fogC.c[3]));
        diffuseOne = unpack(Lanes::set32((int)flats.diffuseOne));
        specOne = unpack(Lanes::set32((int)flats.specOne));
        fogOne = Lanes::set32((int)flats.fogOne);
        vals[3] = unpack(Lanes::set32((int)c.tfactor));
        vals[4] = C{Lanes::zero(), Lanes::zero()};
    }

    PL_LANEFN C at(const Ctx &cx, const Tri &t, const Flats &f, F fx, F fy)
    {
        const I c255 = Lanes::set16(255);
        C current = f.diffuseFlat ? diffuseOne : planes(pd, fx, fy);
        C specular = vals[4];
        if (f.specLive)
            specular = vals[4] = f.specFlat ? specOne : planes(ps, fx, fy);
        if (NS > 0) {
            alignas(4 * N) float uv[4][N];
            F c[4] = {Lanes::zerof(), Lanes::zerof(), Lanes::zerof(), Lanes::zerof()};
            const F one = Lanes::setf(1.0f);
            F w = one;
            if (f.uv0 || f.uv1) {
                if (!t.affine) {
                    F rhw = pw.at(fx, fy);
                    w = whereGt(rhw, Lanes::zerof(), Lanes::divf(one, rhw), one);
                }
                for (int k = f.uv0 ? 0 : 2; k < (f.uv1 ? 4 : 2); k++) {
                    c[k] = Lanes::mulf(puv[k].at(fx, fy), w);
                    Lanes::storef(uv[k], c[k]);
                }
            }
            vals[0] = current;
            auto texel = [&](int s) __attribute__((always_inline)) {
                const Stage &st = cx.stages[s];
                if (!st.usesTexture)
                    return C{c255, c255};
                int set = st.texIndex ? 1 : 0;
                if (st.needsRho)
                    return footprint(cx, s, foot[s], c[2 * set], c[2 * set + 1], w, uv[2 * set], uv[2 * set + 1]);
                if (cx.fastBilinear[s])
                    return bilinear(st.levels[0], cx.clampU[s], cx.clampV[s], c[2 * set], c[2 * set + 1]);
                if (cx.fastPoint[s])
                    return point(st.levels[0], cx.clampU[s], cx.clampV[s], c[2 * set], c[2 * set + 1]);
                alignas(4 * N) uint32_t texels[N];
                for (int j = 0; j < N; j++)
                    texels[j] = s_sample(st, uv[2 * set][j], uv[2 * set + 1][j], 0.0f);
                return unpack(Lanes::load(texels));
            };
            auto apply = [&](int s, const C &tex) __attribute__((always_inline)) {
                const Stage &st = cx.stages[s];
                const uint8_t *arg = cx.argIndex[s];
                if (cx.texTimesCurrent[s]) {
                    C color = opC(PL_TOP_MODULATE, tex, current);
                    current = C{color.e, cx.texTimesCurrent[s] == 1 ? color.o : withAlpha(color.o, current.o)};
                    return;
                }
                vals[1] = current;
                vals[2] = tex;
                C color = opC(st.colorOp, vals[arg[0]], vals[arg[1]]);
                I alpha = st.alphaOp != PL_TOP_DISABLE ? op(st.alphaOp, vals[arg[2]].o, vals[arg[3]].o) : current.o;
                current = C{color.e, withAlpha(color.o, alpha)};
            };
            if (Lanes::TEXELS_FIRST) {
                // Every stage's texels first: they depend on the coordinates only, so the fetches
                // of the second stage need not wait for the first stage's arithmetic.
                C texs[NS > 0 ? NS : 1];
#pragma GCC unroll 2
                for (int s = 0; s < NS; s++)
                    texs[s] = texel(s);
#pragma GCC unroll 2
                for (int s = 0; s < NS; s++)
                    apply(s, texs[s]);
            } else {
#pragma GCC unroll 2
                for (int s = 0; s < NS; s++)
                    apply(s, texel(s));
            }
        }
        if (f.specLive && cx.specular) {
            current.e = Lanes::min16(Lanes::add16(current.e, specular.e), c255);
            current.o = withAlpha(Lanes::min16(Lanes::add16(current.o, specular.o), c255), current.o);
        }
        if (FOG && f.fogLive) {
            I fog = f.fogFlat ? fogOne : pairs(bytes(pf.at(fx, fy))), nf = Lanes::sub16(c255, fog);
            current.e = mix(current.e, fog, fogc.e, nf);
            current.o = withAlpha(mix(current.o, fog, fogc.o, nf), current.o);
        }
        return current;
    }
};

// s_triFast's colour work and writes for the listed pixels, N at a time. list and zqs hold n
// pixels, padded here to a multiple of N by repeating the last one; only real pixels are written.
// writeZ: the pixels' depths are written here (else the depth test wrote them, or none are).
template <bool Z, int NS, bool FOG, bool BLEND>
void groups(const Ctx &ctx, const Tri &t, int32_t *list, uint32_t *zqs, int n, bool flat, uint32_t zflat,
            int zbytes, bool writeZ, const Flats &flats)
{
    const Flats fl = flats;   // a copy of its own, which no store of the loop can change
    writeZ = Z && writeZ;
    for (int j = n; j < ((n + N - 1) & ~(N - 1)); j++) {
        list[j] = list[n - 1];
        if (writeZ && !flat)
            zqs[j] = zqs[n - 1];
    }
    Shader<NS, FOG> shader;
    shader.set(ctx, t, fl);
    plSurface_t *target = ctx.target;
    uint8_t *cbase = target->pixels.data();
    const size_t cpitch = (size_t)target->pitch;
    uint8_t *zbase = Z ? ctx.z->pixels.data() : nullptr;
    const size_t zpitch = Z ? (size_t)ctx.z->pitch : 0;
    const bool x8 = target->formatId == PL_FMT_X8R8G8B8;
    const F x0 = Lanes::setf(t.x0), y0f = Lanes::setf(t.y0);
    const I c255 = Lanes::set16(255), lowHalf = Lanes::set32(0xFFFF);
    const uint32_t alphaBits = s_compareBits(ctx.alphaFunc);
    const I alphaRef = Lanes::set32((int)ctx.alphaRef), zflatv = Lanes::set32((int)zflat);
    for (int g = 0; g < n; g += N) {
        const I pos = Lanes::loadu(list + g);
        const F fx = Lanes::subf(Lanes::cvt(Lanes::and_(pos, lowHalf)), x0);
        const F fy = Lanes::subf(Lanes::cvt(Lanes::srli32<16>(pos)), y0f);
        C current = shader.at(ctx, t, fl, fx, fy);
        const I alpha32 = Lanes::srli32<16>(current.o);
        const int count = n - g < N ? n - g : N;
        int keep = (1 << count) - 1;
        if (ctx.alphaTest) {
            keep &= Lanes::mask(passes(alphaBits, alpha32, alphaRef));
            if (!keep)
                continue;
        }
        const int32_t *pxs = list + g;
        // N pixels side by side in one row (positions packed as y << 16 | x): one load and one
        // store each way.
        const bool run = count == N && pxs[N - 1] == pxs[0] + N - 1;
        const size_t row = (size_t)(pxs[0] >> 16), col = (size_t)(pxs[0] & 0xFFFF);
        uint8_t *first = cbase + row * cpitch + col * 4;
        if (BLEND) {
            I dst = run ? Lanes::loadu(first) : Lanes::pixels(cbase, cpitch, pxs);
            if (x8)
                dst = Lanes::or_(dst, Lanes::set32((int)0xFF000000u));
            C dc = unpack(dst);
            I sa = pairs(alpha32), na = Lanes::sub16(c255, sa);
            current = C{mix(current.e, sa, dc.e, na), mix(current.o, sa, dc.o, na)};
        }
        I argb = pack(current);
        if (x8)
            argb = Lanes::and_(argb, Lanes::set32(0xFFFFFF));
        if (run && keep == ALL) {
            Lanes::storeu(first, argb);
            if (writeZ) {
                uint8_t *zp = zbase + row * zpitch + col * zbytes;
                I zq = flat ? zflatv : Lanes::loadu(zqs + g);
                if (zbytes == 4 && ctx.zMask == 0xFFFFFFFFu) {
                    // The depth is the whole word: nothing of the old one stays, so it is not read.
                    Lanes::storeu(zp, zq);
                } else if (zbytes == 4) {
                    const I keepBits = Lanes::set32((int)~ctx.zMask);
                    Lanes::storeu(zp, Lanes::or_(Lanes::and_(Lanes::loadu(zp), keepBits), zq));
                } else {
                    // 16-bit depths: the values fit 16 bits, and the mask is the whole word.
                    alignas(4 * N) uint32_t zv[N];
                    Lanes::store(zv, zq);
                    for (int j = 0; j < N; j++)
                        s_store(zp + 2 * j, 2, (s_load(zp + 2 * j, 2) & ~ctx.zMask) | zv[j]);
                }
            }
            continue;
        }
        Lanes::scattered<Z>(ctx, pos, argb, keep, count, pxs, cbase, cpitch, zbase, zpitch, zbytes, writeZ, flat,
                            zflat, zqs + g);
    }
}

// The depth words of a row's group at zp: with mask registers, only the lanes within the row
// (within) are read.
template <class L = Lanes>
PL_LANEFN I rowWords(const uint8_t *zp, int zbytes, int within)
{
    if constexpr (L::MASKED) {
        return L::loadWithin(zp, zbytes, within);
    } else {
        (void)within;
        return zbytes == 4 ? L::loadu(zp) : L::loadu16(zp);
    }
}

// The lanes whose new depth zq passes the test (the compare bits of s_compareBits) against the
// old one: compared as unsigned values where the lanes can, else with the top bit flipped on both
// sides (bias), where a signed comparison orders them alike.
template <class L = Lanes>
PL_LANEFN int rowPasses(uint32_t bits, I zq, I old, I bias, I allowLt, I allowEq, I allowGt)
{
    if constexpr (L::MASKED) {
        return L::passesUnsigned(bits, zq, old);
    } else {
        old = L::xor_(old, bias);
        I zb = L::xor_(zq, bias);
        I pass = L::or_(L::and_(L::cmpgt32(old, zb), allowLt),
                        L::or_(L::and_(L::cmpeq32(zb, old), allowEq), L::and_(L::cmpgt32(zb, old), allowGt)));
        return L::mask(pass);
    }
}

// The new depths zq of the lanes set in passed written over the old words at zp, keeping the
// bits of each word outside the depth (zMask): only with mask registers, which store those lanes
// alone.
template <class L = Lanes>
PL_LANEFN void writeDepths(uint8_t *zp, int zbytes, int passed, I old, I zq, I zMask)
{
    if constexpr (L::MASKED)
        L::storeWithin(zp, zbytes, passed, L::or_(L::andnot(zMask, old), zq));
    else
        (void)zp, (void)zbytes, (void)passed, (void)old, (void)zq, (void)zMask;
}

// The depth test of s_triFast on N pixels of a row at a time, from px while N fit up to xb (to xb
// itself where Lanes can mask the lanes past it): the passing pixels go on the list, with their
// new depths where the triangle is not flat. Gives the first pixel it left untested. What does not change from row to row comes in as values (the
// compare bits of s_compareBits, the depth mask and scale, the triangle's x0 and depth step), so
// that where the row goes inline nothing of it is worked out again for each row.
// writes (mask registers only): the passing pixels' depths are written here, from the words just
// read, and the list takes no depths; for a state that writes the depth of every pixel that
// passes (no alpha test), whose pixels' colours do not read the depth buffer.
PL_LANEROW int depthRow(uint32_t bits, uint32_t zMask, double zScale, float tx0, float dz, uint8_t *zrow, int px,
                        int xb, float rz, bool flat, uint32_t zflat, int zbytes, bool writes, int32_t rowPos,
                        int32_t *list, uint32_t *zqs, int &n)
{
    // Depths compare as unsigned 32-bit values: with the top bit flipped on both sides, a signed
    // comparison orders them alike.
    const bool z32 = zMask > 0xFFFFFFu, always = bits == 7;
    writes = Lanes::MASKED && writes;
    // The old words are read for the test, and for what a write keeps of them.
    const bool read = !always || (writes && !(zbytes == 4 && zMask == 0xFFFFFFFFu));
    const I bias = Lanes::set32(z32 ? (int)0x80000000u : 0), maskv = Lanes::set32((int)zMask);
    const I allowLt = Lanes::set32(bits & 1 ? -1 : 0), allowEq = Lanes::set32(bits & 2 ? -1 : 0),
            allowGt = Lanes::set32(bits & 4 ? -1 : 0);
    const F x0 = Lanes::setf(tx0), rzv = Lanes::setf(rz), dzv = Lanes::setf(dz);
    for (; Lanes::MASKED ? px <= xb : px + N - 1 <= xb; px += N) {
        // The lanes within the row: all, but for a masked last group.
        const int within = xb - px + 1 >= N ? ALL : (1 << (xb - px + 1)) - 1;
        I zq = Lanes::set32((int)zflat);
        if (!flat) {
            F fx = Lanes::subf(Lanes::cvt(Lanes::add32(Lanes::set32(px), Lanes::steps())), x0);
            // max and min take their second operand for NaN: NaN lands on the near plane.
            F depth = Lanes::minf(Lanes::maxf(Lanes::addf(rzv, Lanes::mulf(dzv, fx)), Lanes::zerof()),
                                  Lanes::setf(1.0f));
            zq = Lanes::quantize(depth, zScale, z32);
        }
        int passed = within;
        const I old = read ? rowWords(zrow + (size_t)px * zbytes, zbytes, within) : Lanes::zero();
        if (!always)
            passed = rowPasses(bits, zq, Lanes::and_(old, maskv), bias, allowLt, allowEq, allowGt) & within;
        if (writes)
            writeDepths(zrow + (size_t)px * zbytes, zbytes, passed, old, zq, maskv);
        // With mask registers an empty group appends nothing at the cost of a few operations,
        // less than a branch on the depths just loaded, which the processor cannot foresee.
        if (!Lanes::MASKED && !passed)
            continue;
        Lanes::append(passed, zq, rowPos + px, flat || writes, list, zqs, n);
    }
    return px;
}
