// Helpers shared by the six derived-geometry programs; the library compiles
// this file in front of each of them, so it holds their "#version" line.
// Contents: exact rounding of indices read from float maps, the one texel
//   addressing rule, the corners of a face seen from one of its vertices, the frame axis u of the tangent frame rule
//   (tensor2.glsl), the open-fan test over a vertex's faces, and the
//   least-squares system with five unknowns and three right-hand sides of
//   the two-ring fits (vertexn.glsl, vertextbn.glsl), solved by a 4 x 4
//   Cholesky factorisation and the Schur complement of the fifth unknown.
// Conventions: indices and offsets are read through fRoundIndex, exact for
//   every integer up to 2^24; element i of a map of side P lies at column
//   i mod P, row i / P, sampled at the texel centre (fTexel; fOwnIndex is
//   the element of the fragment's own texel). A
//   vertex's adjacency record is (face offset, face count, neighbour offset,
//   neighbour count). No uniform or sampler is declared here: the programs
//   pass their maps in.
#version 120

const int kMaxRingFaces = 64;

// Nearest integer of x >= 0, ties up; exact for every integer up to 2^24
// (floor(x + 0.5) is not: above 2^23, x + 0.5 itself rounds to even).
float fRoundIndex(float x)
{
    return floor(x) + step(0.5, fract(x));
}
vec3 fRoundIndex(vec3 x)
{
    return floor(x) + step(0.5, fract(x));
}
vec4 fRoundIndex(vec4 x)
{
    return floor(x) + step(0.5, fract(x));
}

// Element i (an exact integer) of a map of side fSide, a power of two.
// i / fSide is exact, and so are its fraction and floor; the column is not
// formed as i - row * side, which the compiler may fold with the + 0.5
// into i + 0.5, inexact from 2^23 on.
vec4 fTexel(sampler2D s, float i, float fSide)
{
    float fQ = i / fSide;
    return texture2D(s, (vec2(fract(fQ) * fSide, floor(fQ)) + 0.5) / fSide);
}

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

// Frame axis u of the rule documented in tensor2.glsl (Frisvad 2012).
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

// Faces of vertex fV: the corners after it in the k-th face of its list
// (record vRecord of the adjacency offset map: face offset in x); sFaces is
// the face index map (side fF), sAdjFaces the adjacent-face map (side fA).
vec2 fFaceCorners(sampler2D sFaces, sampler2D sAdjFaces, vec4 vRecord, float k, float fV, float fA, float fF)
{
    float fFace = fRoundIndex(fTexel(sAdjFaces, vRecord.x + k, fA).a);
    return fOtherCorners(fRoundIndex(fTexel(sFaces, fFace, fF).rgb), fV);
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
