// Vertex normal program (one fragment per vertex).
// Method: Max (1999), "Weights for computing vertex normals from facet
//   normals": every face corner at the vertex adds cross(e1, e2) /
//   (|e1|^2 |e2|^2), e1 and e2 the corner's edges in the face's order; exact
//   for vertices on a sphere. Squared edge lengths below 1e-6 of the
//   longest squared edge at the vertex are raised to that floor, so a
//   zero-length edge or a zero-area face weighs nothing or stays bounded.
//   When the weighted sum vanishes the area-weighted face normals are used;
//   a vertex without faces (or with only zero-area faces) gets the zero
//   vector.
//   At an open fan (a boundary vertex, or a vertex split along a texture
//   seam: its faces, at most 64, chain its neighbours a -> b into one open
//   chain) the one-sided sum is tilted by about half the fan's turn; there
//   the normal is refined by a least-squares quadric height field h = d x +
//   e y + A x^2 + B x y + C y^2 over the vertex's two-ring (the corners of
//   its neighbours' faces, at most 64 each) in the frame of the first
//   estimate: normalize(n0 - d u - e w), second-order accurate.
// Inputs: s0 = face index map (F x F, RGB: corner vertex indices as exact
//   floats), s1 = position map (S x S, RGB), s3 = adjacency offset map
//   (S x S, RGBA: face offset, face count, neighbour offset, neighbour count),
//   s4 = adjacent-face map (A x A, face entries in alpha), s5 = face geometry
//   map 0 (F x F: unit face normal, area); g_iAdjFaceMapSize = A and
//   g_iVtMapSize = F (this program receives the face map side under that
//   name). The vertex side S is implied by the quad (fQuadSide).
// Output: gl_FragData[0] = (unit normal x, y, z, 0) in object space, outward
//   for faces wound counter-clockwise seen from outside.
// Limits: at most 4096 faces of a vertex are visited; further faces of a
//   vertex of higher valence are ignored.
// Compiled after geomcommon.glsl, which gives the "#version" line and the
//   shared helpers (fTexel, fRoundIndex and the rest).

uniform int g_iAdjFaceMapSize;
uniform int g_iVtMapSize;
uniform sampler2D s0;
uniform sampler2D s1;
uniform sampler2D s3;
uniform sampler2D s4;
uniform sampler2D s5;

const int kMaxFaces = 4096;

// Normal of an open fan: least-squares height field h = d x + e y + A x^2 +
// B x y + C y^2 over the corners of the faces of the vertex's neighbours
// (its two-ring) in the frame (u, w, n0) of the first estimate n0; returns
// the graph's unit normal at the vertex, normalize(n0 - d u - e w), or n0
// when the fit is not determined. Coordinates are scaled by fInvLen.
vec3 fQuadricNormal(vec4 vRecord, float fV, float fA, float fF, float fS, vec3 vP, vec3 vN0, float fInvLen)
{
    vec3 vU = fFrameU(vN0);
    vec3 vW = cross(vN0, vU);
    FIT5 fit = fFitEmpty();
    for (int k = 0; k < kMaxRingFaces; ++k)
    {
        if (float(k) >= vRecord.y)
            break;
        vec2 vQ = fFaceCorners(s0, s4, vRecord, float(k), fV, fA, fF);
        for (int c = 0; c < 2; ++c)
        {
            vec4 vRq = fRoundIndex(fTexel(s3, c == 0 ? vQ.x : vQ.y, fS));
            for (int m = 0; m < kMaxRingFaces; ++m)
            {
                if (float(m) >= vRq.y)
                    break;
                vec3 vIndex = fRoundIndex(fTexel(s0, fRoundIndex(fTexel(s4, vRq.x + float(m), fA).a), fF).rgb);
                for (int r = 0; r < 3; ++r)
                {
                    float fR = r == 0 ? vIndex.x : (r == 1 ? vIndex.y : vIndex.z);
                    vec3 vD = (fTexel(s1, fR, fS).xyz - vP) * fInvLen;
                    float x = dot(vD, vU), y = dot(vD, vW);
                    fFitAdd(fit, vec4(x, y, x * x, x * y), y * y, vec3(dot(vD, vN0), 0.0, 0.0));
                }
            }
        }
    }
    vec3 vX0, vX1;
    if (!fFitSolve(fit, vX0, vX1))
        return vN0;
    return normalize(vN0 - vX0.x * vU - vX1.x * vW);
}

void main()
{
    float fS = fQuadSide();
    float fV = fOwnIndex(fS);
    float fA = float(g_iAdjFaceMapSize);
    float fF = float(g_iVtMapSize);
    vec4 vRecord = fRoundIndex(fTexel(s3, fV, fS));
    vec3 vP = fTexel(s1, fV, fS).xyz;

    float fLongest = 0.0;
    for (int k = 0; k < kMaxFaces; ++k)
    {
        if (float(k) >= vRecord.y)
            break;
        vec2 vOther = fOtherCorners(fRoundIndex(fTexel(s0, fRoundIndex(fTexel(s4, vRecord.x + float(k), fA).a), fF).rgb), fV);
        vec3 vE1 = fTexel(s1, vOther.x, fS).xyz - vP;
        vec3 vE2 = fTexel(s1, vOther.y, fS).xyz - vP;
        fLongest = max(fLongest, max(dot(vE1, vE1), dot(vE2, vE2)));
    }

    vec3 vMax = vec3(0.0);
    vec3 vArea = vec3(0.0);
    vec3 vChain = vec3(0.0);
    float fFloor = 1.0e-6 * fLongest;
    for (int k = 0; k < kMaxFaces; ++k)
    {
        if (float(k) >= vRecord.y || fLongest == 0.0)
            break;
        float fFace = fRoundIndex(fTexel(s4, vRecord.x + float(k), fA).a);
        vec2 vOther = fOtherCorners(fRoundIndex(fTexel(s0, fFace, fF).rgb), fV);
        vec3 vE1 = fTexel(s1, vOther.x, fS).xyz - vP;
        vec3 vE2 = fTexel(s1, vOther.y, fS).xyz - vP;
        vec3 vC = cross(vE1, vE2) / fLongest;
        float fL1 = max(dot(vE1, vE1), fFloor);
        float fL2 = max(dot(vE2, vE2), fFloor);
        vMax += vC * (fLongest / fL1) * (fLongest / fL2);
        vChain += vE1 - vE2;
        vec4 vFace = fTexel(s5, fFace, fF);
        vArea += vFace.xyz * vFace.w / fLongest;
    }

    float fLen = length(vMax);
    if (!(fLen > 1.0e-20))
    {
        vMax = vArea;
        fLen = length(vArea);
    }
    // Closed fans pass every neighbour once as a and once as b: the sum of
    // e1 - e2 vanishes, which spares them the chain test.
    if (fLen > 1.0e-20 && dot(vChain, vChain) > 1.0e-6 * fLongest && fOpenFan(s0, s4, vRecord, fV, fA, fF))
    {
        vMax = fQuadricNormal(vRecord, fV, fA, fF, fS, vP, vMax / fLen, inversesqrt(fLongest));
        fLen = 1.0;
    }
    gl_FragData[0] = fLen > 1.0e-20 ? vec4(vMax / fLen, 0.0) : vec4(0.0);
}
