// Vertex tangent-frame program (one fragment per vertex).
// Method:
// - Normal: as in vertexn.glsl, the normal of the degree-4 jet fitted over
//   the neighbourhood of the rule in geomfit.glsl (fJetFitAuto: the 3-ring
//   from the ring map, 2-ring when the 3-ring holds more than 40 points,
//   equally weighted with a free constant term where it is round and spans
//   less than 0.18 rad; its first two rings where the 3-ring spans more than
//   0.35 rad of curvature or straddles a curvature jump on a clean mesh; the
//   wide list within a radius the noise sets where the residuals show noise;
//   the points within g_fFitScale when the object sets a radius; a half
//   quartic at open fans) in the frame of a first estimate from Max's (1999)
//   corner weights cross(e1, e2) / (|e1|^2 |e2|^2) (area-weighted face
//   normals when that sum vanishes; zero without faces).
// - Tangent: dP/du at the vertex, projected into the tangent plane and
//   normalised, so it points along increasing first texture coordinate.
//   dP/du is the affine least-squares fit of the faces' dP/du (facetbn.glsl)
//   over their centroids' offsets from the vertex, weighted by the corner
//   angle and evaluated at the vertex; the angle-weighted mean when the
//   centroids do not span two directions. At an open fan (a boundary, or a
//   texture seam whose vertices are split) the faces' derivatives are
//   secants of one side only; there dP/du and dP/dv come from a
//   least-squares quadratic P(u, v) over the vertex's two-ring instead,
//   solved by the jet fit's Cholesky solver (geomfit.glsl).
// - Handedness w = +1 or -1 such that cross(tangent, normal) * w points
//   along dP/dv (increasing second texture coordinate), dP/dv fitted the
//   same way.
// - Without usable texture coordinates the tangent is the u axis of the
//   frame rule of tensor.glsl and w = 1; a vertex without faces gets zero.
// Open fan: the vertex's faces (at most 64) chain its neighbours a -> b
//   into one open chain.
// Inputs: s0 = face index map (F x F, RGB: corner vertex indices as exact
//   floats), s1 = position map (S x S, RGB), s2 = texcoord map (S x S, RGB:
//   texture coordinates in r, g; read at open fans), s3 = adjacency offset map
//   (S x S, RGBA: face offset, face count, neighbour offset, neighbour
//   count), s4 = adjacent-face map (A x A, face entries in alpha), s5, s6 =
//   face geometry maps 0, 1 of facetbn.glsl ((dP/du, valid), (dP/dv, 0)),
//   s7 = face geometry map 2 (unit face normal, square root of the area), s8 = ring map (R x R,
//   RGBA: the rings, geommaps.glsl), s9 = ring record map (S x S, RGBA),
//   s10 = wide map (W x W, RGBA, geommaps.glsl);
//   g_iAdjFaceMapSize = A, g_iFaceMapSize = F, g_iRingMapSize = R,
//   g_fFitScale = the object's fit radius in object units (0: automatic;
//   geomfit.glsl: fJetPass), g_iWideMapSize = W. The vertex side S is
//   implied by the quad (fQuadSide).
// Outputs: gl_FragData[0] = (unit normal, 0), gl_FragData[1] = (unit tangent,
//   w), object space; gl_FragData[2 .. 5] = the tensor outputs of the
//   normal's fit as in vertexn.glsl, drawn where the tensor maps are
//   attached.
// Limits: at most 4096 faces of a vertex are visited; the open-fan tangent
//   fit visits at most 64 faces of the vertex and of each neighbour.
// Compiled after the "#version" line, texel.glsl (fTexel, fRoundIndex),
//   geommaps.glsl (the ring) and geomfit.glsl (the jet fit and the solver,
//   whose arrays aJetR, aJetY and aJetX the open-fan fit reuses once the
//   normal's fit has given its forms).

uniform int g_iAdjFaceMapSize;
uniform int g_iFaceMapSize;
uniform int g_iRingMapSize;
uniform float g_fFitScale;
uniform int g_iWideMapSize;
uniform sampler2D s0;
uniform sampler2D s1;
uniform sampler2D s2;
uniform sampler2D s3;
uniform sampler2D s4;
uniform sampler2D s5;
uniform sampler2D s6;
uniform sampler2D s7;
uniform sampler2D s8;
uniform sampler2D s9;
uniform sampler2D s10;

const int kMaxFaces = kMaxFanFaces;

// Weights (l0, lx, ly) of the affine fit f(c) = f0 + g . c through samples at
// 2D offsets c, evaluated at c = 0: f0 = l0 S0 + lx Sx + ly Sy with
// S0 = sum w f, Sx = sum w x f, Sy = sum w y f. Moments: m = (sum w, sum w x,
// sum w y), q = (sum w x^2, sum w x y, sum w y^2). w of the result is 1 when
// the offsets span two directions well enough, else 0 (weights then zero).
vec4 fAffineWeights(vec3 m, vec3 q)
{
    if (!(m.x > 0.0))
        return vec4(0.0);
    vec2 vMean = m.yz / m.x;
    float fXX = q.x / m.x - vMean.x * vMean.x;
    float fXY = q.y / m.x - vMean.x * vMean.y;
    float fYY = q.z / m.x - vMean.y * vMean.y;
    float fTrace = fXX + fYY;
    if (!(fTrace > 1.0e-12) || !(fXX * fYY - fXY * fXY > 0.01 * 0.25 * fTrace * fTrace))
        return vec4(0.0);
    float c0 = q.x * q.z - q.y * q.y;
    float c1 = m.z * q.y - m.y * q.z;
    float c2 = m.y * q.y - q.x * m.z;
    float fDet = m.x * c0 + m.y * c1 + m.z * c2;
    if (!(abs(fDet) > 0.0))
        return vec4(0.0);
    return vec4(c0, c1, c2, fDet) / fDet;
}

// Least-squares system of the open-fan tangent fit with five unknowns and
// three right-hand sides, accumulated in blocks: rows (r4, r5) = (first four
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

// Solves the fit by the jet fit's solver (geomfit.glsl: fJetFactor,
// fJetSolve): the system scaled to a unit diagonal is the leading 5 x 5
// block of aJetR (the rest zero), factored once and solved for each of the
// three right-hand sides. Returns the first two unknowns of the three as
// (unknown 0, unknown 1) per column, or false when the fit is not
// determined (a scaled pivot below kFitPivot, squared diagonal of the
// factor).
const float kFitPivot = 1.0e-5;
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
    fJetClear();
    // Row i of the symmetric system: A's column i, then the fifth unknown's
    // coefficient (element 4, in chunk 1); the fifth row's diagonal is 1.
    aJetR[0] = A[0];
    aJetR[1].x = vB[0];
    aJetR[4] = A[1];
    aJetR[5].x = vB[1];
    aJetR[8] = A[2];
    aJetR[9].x = vB[2];
    aJetR[12] = A[3];
    aJetR[13].x = vB[3];
    aJetR[4 * 4 + 1].x = 1.0;
    fJetFactor(5);
    vec4 vPivots = vec4(aJetR[0].x, aJetR[4].y, aJetR[8].z, aJetR[12].w);
    if (!(min(min(vPivots.x * vPivots.x, vPivots.y * vPivots.y), min(vPivots.z * vPivots.z, vPivots.w * vPivots.w)) >
          kFitPivot) ||
        !(aJetR[17].x * aJetR[17].x > kFitPivot))
        return false;
    for (int k = 0; k < 3; ++k)
    {
        aJetY[0] = fit.mR4[k] * vD;
        aJetY[1] = vec4(fit.vR5[k] * fD5, 0.0, 0.0, 0.0);
        aJetY[2] = vec4(0.0);
        aJetY[3] = vec4(0.0);
        fJetSolve(5, 5);
        vX0[k] = aJetX[0].x * vD.x;
        vX1[k] = aJetX[0].y * vD.y;
    }
    return true;
}

// Two-ring fit of dP/du and dP/dv at an open fan, over the corners of the
// faces of the vertex's neighbours (at most kMaxRingFaces faces each): the
// least-squares quadratic P(u, v) = P + Pu du + Pv dv + (Puu du^2 +
// 2 Puv du dv + Pvv dv^2) / 2 against the texture coordinates; vPu and vPv
// become Pu and Pv, or stay when not determined.
void fRingTangents(vec4 vRecord, float fV, float fA, float fF, float fS, vec3 vP, vec2 vUV, inout vec3 vPu,
                   inout vec3 vPv)
{
    FIT5 fitT = fFitEmpty();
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
                float fFace = fRoundIndex(fTexel(s4, vRq.x + float(m), fA).a);
                vec3 vIndex = fRoundIndex(fTexel(s0, fFace, fF).rgb);
                for (int r = 0; r < 3; ++r)
                {
                    float fR = r == 0 ? vIndex.x : (r == 1 ? vIndex.y : vIndex.z);
                    vec2 vT = fTexel(s2, fR, fS).rg - vUV;
                    fFitAdd(fitT, vec4(vT, vT.x * vT.x, vT.x * vT.y), vT.y * vT.y, fTexel(s1, fR, fS).xyz - vP);
                }
            }
        }
    }
    vec3 vX0, vX1;
    if (fFitSolve(fitT, vX0, vX1))
    {
        vPu = vX0;
        vPv = vX1;
    }
}

// Pass 1 over the faces of a vertex: 1 / U, U the unit of the scale rule
// (geommaps.glsl) of the fan's edges, in w, 0 when every edge has zero
// length; then, in that unit, a rough normal (for the axes of the centroid
// offsets) in x, y, z.
vec4 fFanScale(vec4 vRecord, float fV, float fA, float fF, float fS, vec3 vP)
{
    float fLargest = fFanLargest(s0, s4, s1, vRecord, fV, fA, fF, fS, vP);
    float fInvU = 1.0 / fUnitOf(fLargest);
    vec3 vRough = vec3(0.0);
    for (int k = 0; k < kMaxFaces; ++k)
    {
        if (float(k) >= vRecord.y || fLargest == 0.0)
            break;
        vec2 vOther = fFaceCorners(s0, s4, vRecord, float(k), fV, fA, fF);
        vRough += cross((fTexel(s1, vOther.x, fS).xyz - vP) * fInvU, (fTexel(s1, vOther.y, fS).xyz - vP) * fInvU);
    }
    return vec4(dot(vRough, vRough) > 0.0 ? normalize(vRough) : vec3(0.0, 0.0, 1.0), fLargest > 0.0 ? fInvU : 0.0);
}

// Pass 2 sums over the faces of a vertex, in the unit of pass 1: the first
// normal estimate's sums (geommaps.glsl), the chain sum of e1 - e2, the
// angle-weighted moments of the face centroids' offsets (vM = (sum w, sum w
// x, sum w y), vQ = (sum w x^2, sum w x y, sum w y^2)) and the matching sums
// of dP/du and dP/dv as matrix columns (sum w f, sum w x f, sum w y f).
struct FANSUMS
{
    FIRSTNORMAL first;
    vec3 vChain, vM, vQ;
    mat3 mDu, mDv;
};

FANSUMS fFanSums(vec4 vRecord, float fV, float fA, float fF, float fS, vec3 vP, vec4 vScale)
{
    FANSUMS sums =
        FANSUMS(FIRSTNORMAL(vec3(0.0), vec3(0.0)), vec3(0.0), vec3(0.0), vec3(0.0), mat3(0.0), mat3(0.0));
    float fInvU = vScale.w;
    vec3 vX0 = fFrameU(vScale.xyz);
    vec3 vY0 = cross(vScale.xyz, vX0);
    for (int k = 0; k < kMaxFaces; ++k)
    {
        if (float(k) >= vRecord.y)
            break;
        float fFace = fRoundIndex(fTexel(s4, vRecord.x + float(k), fA).a);
        vec2 vOther = fOtherCorners(fRoundIndex(fTexel(s0, fFace, fF).rgb), fV);
        vec3 vE1 = (fTexel(s1, vOther.x, fS).xyz - vP) * fInvU;
        vec3 vE2 = (fTexel(s1, vOther.y, fS).xyz - vP) * fInvU;
        float fL1 = max(dot(vE1, vE1), kEdgeFloor);
        float fL2 = max(dot(vE2, vE2), kEdgeFloor);
        vec4 vFace = fTexel(s7, fFace, fF);
        fFirstNormalAdd(sums.first, vE1, vE2, vFace, fInvU);
        sums.vChain += vE1 - vE2;
        // Corner angle, for faces with an area and usable coordinates.
        vec4 vDu = fTexel(s5, fFace, fF);
        float fW = vFace.w > 0.0 ? vDu.w * acos(clamp(dot(vE1, vE2) * inversesqrt(fL1 * fL2), -1.0, 1.0)) : 0.0;
        vec2 vXY = vec2(dot(vE1 + vE2, vX0), dot(vE1 + vE2, vY0)) / 3.0;
        vec3 vC = fW * vec3(1.0, vXY);
        sums.vM += vC;
        sums.vQ += fW * vec3(vXY.x * vXY.x, vXY.x * vXY.y, vXY.y * vXY.y);
        sums.mDu += outerProduct(vDu.xyz, vC);
        sums.mDv += outerProduct(fTexel(s6, fFace, fF).xyz, vC);
    }
    return sums;
}

void main()
{
    float fS = fQuadSide();
    float fV = fOwnIndex(fS);
    float fA = float(g_iAdjFaceMapSize);
    float fF = float(g_iFaceMapSize);
    vec4 vRecord = fRoundIndex(fTexel(s3, fV, fS));
    vec3 vP = fTexel(s1, fV, fS).xyz;
    for (int k = 0; k < 6; ++k)
        gl_FragData[k] = vec4(0.0);
    vec4 vScale = fFanScale(vRecord, fV, fA, fF, fS, vP);
    if (!(vScale.w > 0.0))
        return;
    FANSUMS sums = fFanSums(vRecord, fV, fA, fF, fS, vP, vScale);
    vec3 vN = fFirstNormal(sums.first);
    if (!(length(vN) > 1.0e-20))
        return;
    vec4 vRing = fRoundIndex(fTexel(s9, fV, fS));
    vec4 vWide = fRoundIndex(fTexel(s10, fV, float(g_iWideMapSize)));
    JETFORMS j = fJetSurface(s1, fS, s8, vRing, float(g_iRingMapSize), s10, vWide, float(g_iWideMapSize), vP, normalize(vN), vRecord, g_fFitScale);
    vN = j.vN;

    // dP/du and dP/dv at the vertex: at an open fan (the faces' derivatives
    // are secants of one side only) the two-ring fit; elsewhere the affine
    // fits where the faces span two directions around the vertex, else the
    // angle-weighted means. Closed fans pass every neighbour once as a and
    // once as b: their chain sum vanishes, which spares them the chain test.
    vec3 vDu = sums.mDu[0];
    vec3 vDv = sums.mDv[0];
    vec4 vL = fAffineWeights(sums.vM, sums.vQ);
    if (dot(sums.vChain, sums.vChain) > 1.0e-6 && fOpenFan(s0, s4, vRecord, fV, fA, fF))
        fRingTangents(vRecord, fV, fA, fF, fS, vP, fTexel(s2, fV, fS).rg, vDu, vDv);
    else if (vL.w > 0.0)
    {
        vDu = sums.mDu * vL.xyz;
        vDv = sums.mDv * vL.xyz;
    }
    float fScale = max(length(vDu), length(vDv));
    vec3 vT = fScale > 0.0 ? vDu / fScale : vec3(0.0);
    vT -= vN * dot(vT, vN);
    float fT = length(vT);
    vT = fT > 1.0e-6 ? vT / fT : fFrameU(vN);
    float fHand = dot(cross(vT, vN), vDv) < 0.0 ? -1.0 : 1.0;
    vec4 vT2, vK1, vK2, vT3;
    fJetOutputs(j, vT2, vK1, vK2, vT3);
    gl_FragData[0] = vec4(vN, 0.0);
    gl_FragData[1] = vec4(vT, fHand);
    gl_FragData[2] = vT2;
    gl_FragData[3] = vK1;
    gl_FragData[4] = vK2;
    gl_FragData[5] = vT3;
}
