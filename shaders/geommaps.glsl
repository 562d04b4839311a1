// Map access for the six derived-geometry programs: what a program reads
// from the object's maps besides single elements, and the scale rule.
// Method: the element of the fragment's own texel and the side of the pass's
//   output; the corners of a face seen from one of its vertices; the frame
//   axis u of the tangent frame rule (tensor.glsl); the first normal
//   estimate of a vertex from its faces; the open-fan test over a vertex's
//   faces; the scale rule (every offset divided by a power of two
//   near its neighbourhood's size before any product); the neighbourhood of
//   a vertex read from the ring map and its unit; the wide map's layout.
// Inputs: the maps the programs pass in (no uniform or sampler is declared
//   here): face index map, adjacency offset records (face offset, face
//   count, neighbour offset, neighbour count), adjacent-face map, positions,
//   ring map and ring records, each with its side.
// Outputs: indices, corners, units and fan flags for the programs and the
//   fit (geomfit.glsl).
// Conventions: compiled after texel.glsl (fTexel, fRoundIndex: element i of
//   a map of side P at column i mod P, row i / P, read at the texel centre;
//   indices exact up to 2^24) and before geomfit.glsl and the program's own
//   file; the library writes the "#version" line in front of all of them.

const int kMaxRingFaces = 64;

// Element of the fragment's own texel in an output of side fSide.
float fOwnIndex(float fSide)
{
    return floor(gl_FragCoord.y) * fSide + floor(gl_FragCoord.x);
}

// Side of the pass's output, implied by the full-screen quad: its texture
// coordinate s runs from 0 to 1 across the side.
float fQuadSide()
{
    return fRoundIndex((floor(gl_FragCoord.x) + 0.5) / gl_TexCoord[0].s);
}

// The two other corners of face vIndex, in the face's order after vertex fV.
vec2 fOtherCorners(vec3 vIndex, float fV)
{
    if (vIndex.x == fV)
        return vIndex.yz;
    if (vIndex.y == fV)
        return vIndex.zx;
    return vIndex.xy;
}

// Frame axis u of the rule documented in tensor.glsl (Frisvad 2012).
vec3 fFrameU(vec3 vN)
{
    vec3 vU = vec3(0.0, -1.0, 0.0);
    if (vN.z > -0.9999999)
    {
        float fA = 1.0 / (1.0 + vN.z);
        vU = vec3(1.0 - vN.x * vN.x * fA, -vN.x * vN.y * fA, -vN.x);
    }
    return normalize(vU - vN * dot(vU, vN));
}

// Scale rule: every program works on offsets from its vertex (or face
// corner) divided by a power of two U near their largest component, taken
// before any product of them, so that squares, moments and cross products
// neither underflow nor overflow for meshes of any size (1e-18 to 1e18 and
// beyond); results go back to object units at the end, one factor 1 / U at
// a time (curvatures once, third-order tensors twice).
// U = 2^floor(log2 x) for the largest component x > 0, 1 for x = 0.
float fUnitOf(float x)
{
    return x > 0.0 ? exp2(floor(log2(x))) : 1.0;
}
float fMaxAbs(vec3 v)
{
    vec3 a = abs(v);
    return max(a.x, max(a.y, a.z));
}

// Unit normal and square root of the area of the face with edges vE1, vE2
// from its first corner (counter-clockwise: outward), found in the unit of
// the scale rule; zero for a zero-area face.
vec4 fFaceNormalSize(vec3 vE1, vec3 vE2)
{
    float fU = fUnitOf(max(fMaxAbs(vE1), fMaxAbs(vE2)));
    float fInvU = 1.0 / fU;
    vec3 vC = cross(vE1 * fInvU, vE2 * fInvU);
    float fLen = length(vC);
    return fLen > 0.0 ? vec4(vC / fLen, sqrt(0.5 * fLen) * fU) : vec4(0.0);
}

// Faces of vertex fV: the corners after it in the k-th face of its list
// (record vRecord of the adjacency offset map: face offset in x); sFaces is
// the face index map (side fF), sAdjFaces the adjacent-face map (side fA).
vec2 fFaceCorners(sampler2D sFaces, sampler2D sAdjFaces, vec4 vRecord, float k, float fV, float fA, float fF)
{
    float fFace = fRoundIndex(fTexel(sAdjFaces, vRecord.x + k, fA).a);
    return fOtherCorners(fRoundIndex(fTexel(sFaces, fFace, fF).rgb), fV);
}

// First normal estimate of a vertex, in the unit of the scale rule: the sum
// over its faces of Max's weights, cross(e1, e2) / (|e1|^2 |e2|^2) for the
// edges e1, e2 from the vertex in the face's order (squared lengths raised
// to kEdgeFloor), or, where that sum vanishes (length at most 1e-20), the
// area-weighted sum of the face normals. Each face adds its terms
// (fFirstNormalAdd: its edges in the unit, its record of the face geometry
// map, unit normal and square root of the area in object units, and 1 / U);
// fFirstNormal gives the chosen sum, not unit, zero when both vanish.
const float kEdgeFloor = 1.0e-6;
struct FIRSTNORMAL
{
    vec3 vMax;
    vec3 vArea;
};

void fFirstNormalAdd(inout FIRSTNORMAL n, vec3 vE1, vec3 vE2, vec4 vFace, float fInvU)
{
    n.vMax += cross(vE1, vE2) / (max(dot(vE1, vE1), kEdgeFloor) * max(dot(vE2, vE2), kEdgeFloor));
    float fSize = vFace.w * fInvU;
    n.vArea += vFace.xyz * (fSize * fSize);
}

vec3 fFirstNormal(FIRSTNORMAL n)
{
    return length(n.vMax) > 1.0e-20 ? n.vMax : n.vArea;
}

// Largest component of the edges from vertex fV (position vP, map sPositions
// of side fS) over its faces (the first kMaxFanFaces of record vRecord):
// the x of the scale rule's unit for its fan.
const int kMaxFanFaces = 4096;
float fFanLargest(sampler2D sFaces, sampler2D sAdjFaces, sampler2D sPositions, vec4 vRecord, float fV, float fA,
                  float fF, float fS, vec3 vP)
{
    float fLargest = 0.0;
    for (int k = 0; k < kMaxFanFaces; ++k)
    {
        if (float(k) >= vRecord.y)
            break;
        vec2 vOther = fFaceCorners(sFaces, sAdjFaces, vRecord, float(k), fV, fA, fF);
        fLargest = max(fLargest, max(fMaxAbs(fTexel(sPositions, vOther.x, fS).xyz - vP),
                                     fMaxAbs(fTexel(sPositions, vOther.y, fS).xyz - vP)));
    }
    return fLargest;
}

// True when the faces of the vertex (at most kMaxRingFaces, count in
// vRecord.y) chain its neighbours a -> b into one open fan: some neighbour
// starts the chain.
bool fOpenFan(sampler2D sFaces, sampler2D sAdjFaces, vec4 vRecord, float fV, float fA, float fF)
{
    if (vRecord.y > float(kMaxRingFaces))
        return false;
    for (int k = 0; k < kMaxRingFaces; ++k)
    {
        if (float(k) >= vRecord.y)
            break;
        float fStart = fFaceCorners(sFaces, sAdjFaces, vRecord, float(k), fV, fA, fF).x;
        bool bHasPrev = false;
        for (int m = 0; m < kMaxRingFaces; ++m)
        {
            if (float(m) >= vRecord.y)
                break;
            bHasPrev = bHasPrev || fFaceCorners(sFaces, sAdjFaces, vRecord, float(m), fV, fA, fF).y == fStart;
        }
        if (!bHasPrev)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Neighbourhood of a vertex, from the ring map (side fR): its 3-ring (its
// neighbours, theirs, and theirs) when that holds at most 40 vertices, else
// its 2-ring, listed once on the CPU when the triangles are set (a ring that
// does not fit is left out whole: a part of it would lean the fit to one
// side). On a mesh of valence 6 that is 36 points; the 3-ring averages
// float32 noise out of the second and third derivatives, and valence-3,
// valence-4 and boundary vertices still get enough points for degree 4. Of
// a neighbour list longer than 8 entries every (count / 8)-th entry was
// followed, so that a vertex of high valence still sees all sides of its
// fan. Every vertex counts once; the centre is not part of it. The ring
// record of a vertex (ring record map) holds the column and row of its
// ring's first texel, its length, and how many of its entries belong to
// the first two rings (listed first; the whole list when the 3-ring was
// left out); its texels follow in element order, four indices each.
const int kRingTexels = 10; // 40 points

// Wide neighbourhood of a vertex, from the wide map (side W): for fits
// wider than its ring list (noise, a radius beyond the 3-ring). The
// vertices are grouped around seeds, each within 3 rings of its seed, and
// each seed's list (the seed, then its rings up to the 13th, at most 640
// points; a ring that does not fit is left out whole) is kept once: it
// holds the 10-ring of every vertex of its group, the vertex itself
// included. Texel v of the map is vertex v's record: the column and row of
// its list's first texel, the entries it reads (its seed's rings up to its
// own distance from the seed plus 10), and -1, which marks a wide record
// for the fit (a ring record's w is never negative); the lists follow,
// four indices a texel, read with fRingTexel like the rings.

// Texel k of the ring of record vRecord (column, row, ...) in a ring map
// of side fR: exact for every map the driver allows (the column plus k is
// small, and fR a power of two).
vec4 fRingTexel(sampler2D sRing, vec4 vRecord, float k, float fR)
{
    float fInvR = 1.0 / fR;
    float fQ = (vRecord.x + k) * fInvR;
    return fRoundIndex(texture2D(sRing, (vec2(fract(fQ) * fR, vRecord.y + floor(fQ)) + 0.5) * fInvR));
}

// Texel k of a vertex's list of record vList: of the ring map sRing (side
// fR), or with bWide of the wide map sWide (side fWideSide). Both maps are
// read and one kept, so that one copy of a loop over lists serves both.
vec4 fListTexel(sampler2D sRing, float fR, sampler2D sWide, float fWideSide, bool bWide, vec4 vList, float k)
{
    vec4 vRingTexel = fRingTexel(sRing, vList, k, fR);
    vec4 vWideTexel = fRingTexel(sWide, vList, k, fWideSide);
    return bWide ? vWideTexel : vRingTexel;
}

// Unit U of the scale rule for the list of record vList (fListTexel;
// positions from sPositions, side fS, offsets from vP): from the list's
// first texel (its first four points, the nearest neighbours of a ring
// list), or from its first kRingTexels texels when those coincide with the
// vertex.
float fRingUnit(sampler2D sPositions, float fS, sampler2D sRing, float fR, sampler2D sWide, float fWideSide,
                bool bWide, vec4 vList, vec3 vP)
{
    float fLargest = 0.0;
    for (int m = 0; m < kRingTexels; ++m)
    {
        if (float(4 * m) >= vList.z || (m == 1 && fLargest > 0.0))
            break;
        vec4 vIndex = fListTexel(sRing, fR, sWide, fWideSide, bWide, vList, float(m));
        for (int c = 0; c < 4; ++c)
            if (float(4 * m + c) < vList.z)
                fLargest = max(fLargest, fMaxAbs(fTexel(sPositions, vIndex[c], fS).xyz - vP));
    }
    return fUnitOf(fLargest);
}
