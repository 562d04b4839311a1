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
//   name). The vertex side S is implied by the quad: S = (x + 0.5) / s at the
//   fragment, and the vertex's own texel is read at (s, 1 - t) of
//   gl_TexCoord[0].
// Output: gl_FragData[0] = (unit normal x, y, z, 0) in object space, outward
//   for faces wound counter-clockwise seen from outside.
// Limits: at most 4096 faces of a vertex are visited; further faces of a
//   vertex of higher valence are ignored.
// Texel layout: element i of a map of side P at column i mod P, row i / P,
//   sampled at the texel centre.
#version 120

uniform int g_iAdjFaceMapSize;
uniform int g_iVtMapSize;
uniform sampler2D s0;
uniform sampler2D s1;
uniform sampler2D s3;
uniform sampler2D s4;
uniform sampler2D s5;

const int kMaxFaces = 4096;
const int kMaxRingFaces = 64;

vec4 fTexel(sampler2D s, float i, float fSide)
{
    float fRow = floor(i / fSide);
    return texture2D(s, (vec2(i - fRow * fSide, fRow) + 0.5) / fSide);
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

// Frame axis u of the rule documented in tensor2.glsl.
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

// Faces of vertex fV: the corners after it in the k-th face of its list.
vec2 fFaceCorners(vec4 vRecord, float k, float fV, float fA, float fF)
{
    return fOtherCorners(floor(fTexel(s0, fTexel(s4, vRecord.x + k, fA).a, fF).rgb + 0.5), fV);
}

// True when the faces of the vertex (at most kMaxRingFaces) chain its
// neighbours a -> b into one open fan: some neighbour starts the chain.
bool fOpenFan(vec4 vRecord, float fV, float fA, float fF)
{
    if (vRecord.y > float(kMaxRingFaces))
        return false;
    for (int k = 0; k < kMaxRingFaces; ++k)
    {
        if (float(k) >= vRecord.y)
            break;
        float fStart = fFaceCorners(vRecord, float(k), fV, fA, fF).x;
        bool bHasPrev = false;
        for (int m = 0; m < kMaxRingFaces; ++m)
        {
            if (float(m) >= vRecord.y)
                break;
            bHasPrev = bHasPrev || fFaceCorners(vRecord, float(m), fV, fA, fF).y == fStart;
        }
        if (!bHasPrev)
            return true;
    }
    return false;
}

// Least-squares system of the two-ring fits with five unknowns and three
// right-hand sides, accumulated in blocks: rows (r4, r5) = (first four
// unknowns' coefficients, fifth), values v (vec3).
struct FIT5
{
    mat4 mA;
    vec4 vB;
    float fC;
    mat3x4 mR4;
    vec3 vR5;
};

FIT5 fFitEmpty()
{
    return FIT5(mat4(0.0), vec4(0.0), 0.0, mat3x4(0.0), vec3(0.0));
}

void fFitAdd(inout FIT5 fit, vec4 r4, float r5, vec3 v)
{
    fit.mA += outerProduct(r4, r4);
    fit.vB += r4 * r5;
    fit.fC += r5 * r5;
    fit.mR4 += outerProduct(r4, v);
    fit.vR5 += r5 * v;
}

// Cholesky factor of a symmetric 4 x 4 matrix (lower, in L[column][row]);
// false when a pivot falls below fEps.
bool fCholesky4(mat4 A, float fEps, out mat4 L)
{
    L = mat4(0.0);
    for (int j = 0; j < 4; ++j)
    {
        float fPivot = A[j][j];
        for (int k = 0; k < j; ++k)
            fPivot -= L[k][j] * L[k][j];
        if (!(fPivot > fEps))
            return false;
        L[j][j] = sqrt(fPivot);
        for (int i = j + 1; i < 4; ++i)
        {
            float t = A[j][i];
            for (int k = 0; k < j; ++k)
                t -= L[k][i] * L[k][j];
            L[j][i] = t / L[j][j];
        }
    }
    return true;
}

vec4 fCholeskySolve4(mat4 L, vec4 r)
{
    vec4 y;
    for (int i = 0; i < 4; ++i)
    {
        float t = r[i];
        for (int k = 0; k < i; ++k)
            t -= L[k][i] * y[k];
        y[i] = t / L[i][i];
    }
    vec4 x;
    for (int i = 3; i >= 0; --i)
    {
        float t = y[i];
        for (int k = i + 1; k < 4; ++k)
            t -= L[i][k] * x[k];
        x[i] = t / L[i][i];
    }
    return x;
}

// Solves the fit after scaling it to a unit diagonal, by the Schur
// complement of the fifth unknown; returns the first two unknowns of the
// three right-hand sides as (unknown 0, unknown 1) per column, or false
// when the fit is not determined (a scaled pivot below 1e-5).
bool fFitSolve(FIT5 fit, out vec3 vX0, out vec3 vX1)
{
    vX0 = vec3(0.0);
    vX1 = vec3(0.0);
    vec4 vDiag = vec4(fit.mA[0][0], fit.mA[1][1], fit.mA[2][2], fit.mA[3][3]);
    if (!(min(min(vDiag.x, vDiag.y), min(vDiag.z, vDiag.w)) > 0.0) || !(fit.fC > 0.0))
        return false;
    vec4 vD = inversesqrt(vDiag);
    float fD5 = inversesqrt(fit.fC);
    mat4 A = matrixCompMult(fit.mA, outerProduct(vD, vD));
    vec4 vB = fit.vB * vD * fD5;
    mat4 L;
    if (!fCholesky4(A, 1.0e-5, L))
        return false;
    vec4 vZ = fCholeskySolve4(L, vB);
    float fS = 1.0 - dot(vB, vZ);
    if (!(fS > 1.0e-5))
        return false;
    for (int k = 0; k < 3; ++k)
    {
        vec4 vY = fCholeskySolve4(L, fit.mR4[k] * vD);
        float fX5 = (fit.vR5[k] * fD5 - dot(vB, vY)) / fS;
        vec4 vX = (vY - vZ * fX5) * vD;
        vX0[k] = vX.x;
        vX1[k] = vX.y;
    }
    return true;
}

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
        vec2 vQ = fFaceCorners(vRecord, float(k), fV, fA, fF);
        for (int c = 0; c < 2; ++c)
        {
            vec4 vRq = floor(fTexel(s3, c == 0 ? vQ.x : vQ.y, fS) + 0.5);
            for (int m = 0; m < kMaxRingFaces; ++m)
            {
                if (float(m) >= vRq.y)
                    break;
                vec3 vIndex = floor(fTexel(s0, fTexel(s4, vRq.x + float(m), fA).a, fF).rgb + 0.5);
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
    vec2 vOwn = vec2(gl_TexCoord[0].s, 1.0 - gl_TexCoord[0].t);
    float fS = floor((floor(gl_FragCoord.x) + 0.5) / gl_TexCoord[0].s + 0.5);
    float fV = floor(gl_FragCoord.y) * fS + floor(gl_FragCoord.x);
    float fA = float(g_iAdjFaceMapSize);
    float fF = float(g_iVtMapSize);
    vec4 vRecord = floor(texture2D(s3, vOwn) + 0.5);
    vec3 vP = texture2D(s1, vOwn).xyz;

    float fLongest = 0.0;
    for (int k = 0; k < kMaxFaces; ++k)
    {
        if (float(k) >= vRecord.y)
            break;
        vec2 vOther = fOtherCorners(floor(fTexel(s0, fTexel(s4, vRecord.x + float(k), fA).a, fF).rgb + 0.5), fV);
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
        float fFace = fTexel(s4, vRecord.x + float(k), fA).a;
        vec2 vOther = fOtherCorners(floor(fTexel(s0, fFace, fF).rgb + 0.5), fV);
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
    if (fLen > 1.0e-20 && dot(vChain, vChain) > 1.0e-6 * fLongest && fOpenFan(vRecord, fV, fA, fF))
    {
        vMax = fQuadricNormal(vRecord, fV, fA, fF, fS, vP, vMax / fLen, inversesqrt(fLongest));
        fLen = 1.0;
    }
    gl_FragData[0] = fLen > 1.0e-20 ? vec4(vMax / fLen, 0.0) : vec4(0.0);
}
