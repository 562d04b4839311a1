// Hit search, fragment side: the function fHitFace that the fragment stage of
// the query program reporting OUT_HIT calls once per fragment. Not a whole
// program: this text stands at file scope of that stage (GLSL 1.30), after
// the library's declarations, the texel addressing (texel.glsl) and the hit
// code (hitcode.glsl).
//
// Method: the vertex stage hands every fragment two things. Flat: the index
// p of the drawn triangle's provoking vertex, one of its corners. Smooth:
// the mix C = w_p c(p) + w_q c(q) + w_r c(r) of the corners' hit codes (six
// numbers each, hitcode.glsl) under the rasteriser's perspective-correct
// weights. fHitFace reads the faces of p (adjacency record, then face
// entries, then each face's corners): for each face, with its other corners
// q, r in the face's cyclic order from p, it solves C - c(p) = x (c(q) -
// c(p)) + y (c(r) - c(p)) in the least-squares sense (Gram-Schmidt on the
// two columns, well conditioned where the codes are far from collinear) and
// keeps the face whose residual is smallest, stopping at the first whose
// residual is below 1e-10 (a code distance of 1e-5). The drawn face's
// residual is the interpolation's rounding (on Mesa llvmpipe at most 1e-10,
// mostly near 1e-12), and its x, y are the rasteriser's own weights; any
// other face of p leaves the code of its missing corner unexplained, except
// within rounding of the edge it shares with the drawn face, where both
// describe the same point. A best residual above 1e-6 means no face of p
// is the drawn triangle. A face listed again with the same three corners
// keeps the earlier one. Only the fragments of the query region run this.
//
// Inputs: g_fHitVertex (flat: the provoking vertex's index, an exact
// integer held in a float; the vertex stage rounds it), g_vHitCode0 and
// g_vHitCode1 (smooth: components 0 .. 3 and 4 .. 5 of the mixed code).
// Samplers, fetched at the cells of the library's addressing rule (column i
// mod P, row floor(i / P) of a map of side P): g_sHitFaceCorners (rgb: the
// vertex indices of corners 0, 1, 2 of face f), g_sHitFaceEntries (a: one
// face index per texel), g_sHitFaceRecords (r: first face entry, g: face
// count of vertex v); their sides are read here. Every value is an integer
// held exactly in a float (below 2^24).
//
// Output: fHitFace() = (face index, b1, b2), the weights of the face's
// corners 1 and 2; (-1, 0, 0) when p has no face whose codes fit (a drawn
// triangle that is not in the list, or an object without topology maps).

uniform sampler2D g_sHitFaceCorners;
uniform sampler2D g_sHitFaceEntries;
uniform sampler2D g_sHitFaceRecords;
flat in float g_fHitVertex;
in vec4 g_vHitCode0;
in vec2 g_vHitCode1;

// Element fIndex of a map of side fSide: the cell of the library's one
// addressing rule (texel.glsl), fetched without filtering or level choice.
vec4 fHitTexel(sampler2D s, float fIndex, float fSide)
{
    return texelFetch(s, ivec2(fTexelCell(fIndex, fSide)), 0);
}

// Residual of the mix's offset (d0, d1) from the plane of one face's codes,
// whose other corners have offsets (a0, a1) and (b0, b1) from c(p); vWeights
// gets the weights x, y of those corners. Infinite for a face whose codes
// span no plane (a corner repeated).
float fHitFit(vec4 d0, vec2 d1, vec4 a0, vec2 a1, vec4 b0, vec2 b1, out vec2 vWeights)
{
    vWeights = vec2(0.0);
    float fAA = dot(a0, a0) + dot(a1, a1);
    if (fAA <= 0.0)
        return 1e30;
    float m = (dot(a0, b0) + dot(a1, b1)) / fAA;
    vec4 e0 = b0 - m * a0;
    vec2 e1 = b1 - m * a1;
    float fEE = dot(e0, e0) + dot(e1, e1);
    if (fEE <= 1e-12 * fAA)
        return 1e30;
    float y = (dot(e0, d0) + dot(e1, d1)) / fEE;
    float x = (dot(a0, d0) + dot(a1, d1)) / fAA - m * y;
    vec4 r0 = d0 - x * a0 - y * b0;
    vec2 r1 = d1 - x * a1 - y * b1;
    vWeights = vec2(x, y);
    return dot(r0, r0) + dot(r1, r1);
}

vec3 fHitFace()
{
    vec3 vSides = vec3(float(textureSize(g_sHitFaceCorners, 0).x), float(textureSize(g_sHitFaceEntries, 0).x),
                       float(textureSize(g_sHitFaceRecords, 0).x));
    float p = g_fHitVertex;
    if (any(lessThan(vSides, vec3(1.0))) || p < 0.0 || p >= vSides.z * vSides.z)
        return vec3(-1.0, 0.0, 0.0);
    vec4 p0;
    vec2 p1;
    fHitCode(p, p0, p1);
    vec4 d0 = g_vHitCode0 - p0;
    vec2 d1 = g_vHitCode1 - p1;
    vec2 vRecord = fHitTexel(g_sHitFaceRecords, p, vSides.z).rg;
    float fBest = 1e30, fFace = -1.0;
    vec2 vOthers = vec2(-1.0);
    vec3 vBest = vec3(0.0);
    for (float j = 0.0; j < vRecord.y; j += 1.0)
    {
        float f = fHitTexel(g_sHitFaceEntries, vRecord.x + j, vSides.y).a;
        vec3 c = fHitTexel(g_sHitFaceCorners, f, vSides.x).rgb;
        // q, r: the corners after p in the face's cyclic order.
        vec2 qr = c.x == p ? c.yz : (c.y == p ? c.zx : c.xy);
        if (qr == vOthers || qr == vOthers.yx)
            continue;
        vec4 q0, r0;
        vec2 q1, r1;
        fHitCode(qr.x, q0, q1);
        fHitCode(qr.y, r0, r1);
        vec2 w;
        float fResidual = fHitFit(d0, d1, q0 - p0, q1 - p1, r0 - p0, r1 - p1, w);
        if (fResidual >= fBest)
            continue;
        fBest = fResidual;
        fFace = f;
        vOthers = qr;
        // The weights of face corners 0, 1, 2.
        vec3 vP = vec3(1.0 - w.x - w.y, w);
        vBest = c.x == p ? vP : (c.y == p ? vP.zxy : vP.yzx);
        if (fBest < 1e-10)
            break;
    }
    // A face whose codes leave the mix far off its plane is not the drawn
    // triangle: only a triangle missing from the list gets that far.
    if (fBest > 1e-6)
        return vec3(-1.0, 0.0, 0.0);
    return vec3(fFace, vBest.yz);
}
