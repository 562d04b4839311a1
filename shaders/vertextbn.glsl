// Vertex tangent-frame program (one fragment per vertex).
// Method: the normal as in vertexn.glsl (Max 1999 corner weights
//   cross(e1, e2) / (|e1|^2 |e2|^2), edge lengths floored at 1e-3 of the
//   longest edge at the vertex, area-weighted face normals when that sum
//   vanishes, zero without faces). The tangent is dP/du at the vertex: the
//   affine least-squares fit of the faces' dP/du over their centroid
//   offsets, weighted by the corner angle and evaluated at the vertex (the
//   angle-weighted mean when the centroids do not span two directions, and
//   at open fans: corner angles summing to less than 225 degrees with the
//   centroids off to one side, where the faces' derivatives are secants of
//   one side only),
//   projected into the tangent plane and normalised; it points along increasing first texture
//   coordinate. The handedness w is +1 or -1 such that cross(tangent, normal)
//   * w points along dP/dv, fitted the same way (increasing second texture
//   coordinate). Without usable texture coordinates the
//   tangent falls back to a unit vector perpendicular to the normal (the u
//   axis of the frame rule of tensor2.glsl) and w = 1; a vertex without
//   faces gets all zero.
// Inputs: s0 = face index map (F x F, RGB: corner vertex indices as exact
//   floats), s1 = position map (S x S, RGB), s2 = texcoord map (S x S, RGB:
//   texture coordinates in r, g; unused here), s3 = adjacency offset map
//   (S x S, RGBA: face offset, face count, neighbour offset, neighbour
//   count), s4 = adjacent-face map (A x A, face entries in alpha), s5, s6 =
//   face geometry maps 0, 1 of facetbn.glsl ((dP/du, valid), (dP/dv, 0)),
//   s7 = face geometry map 2 (unit face normal, area); g_iAdjFaceMapSize = A,
//   g_iFaceMapSize = F. The vertex side S is implied by the quad: S = (x +
//   0.5) / s at the fragment; the vertex's own texel is read at (s, 1 - t)
//   of gl_TexCoord[0].
// Outputs: gl_FragData[0] = (unit normal, 0), gl_FragData[1] = (unit tangent,
//   w), object space.
// Limits: at most 4096 faces of a vertex are visited.
// Texel layout: element i of a map of side P at column i mod P, row i / P,
//   sampled at the texel centre.
#version 120

uniform int g_iAdjFaceMapSize;
uniform int g_iFaceMapSize;
uniform sampler2D s0;
uniform sampler2D s1;
uniform sampler2D s2;
uniform sampler2D s3;
uniform sampler2D s4;
uniform sampler2D s5;
uniform sampler2D s6;
uniform sampler2D s7;

const int kMaxFaces = 4096;

vec4 fTexel(sampler2D s, float i, float fSide)
{
    float fRow = floor(i / fSide);
    return texture2D(s, (vec2(i - fRow * fSide, fRow) + 0.5) / fSide);
}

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

// True for an open fan at a boundary: the corner angles at the vertex add up
// to less than 225 degrees (a closed smooth fan has about 360) and the
// samples lie to one side of c = 0.
bool fOneSided(vec3 m, vec3 q, float fAngleSum)
{
    vec2 vMean = m.yz / m.x;
    return fAngleSum < 3.9269908 && dot(vMean, vMean) > 0.1 * ((q.x + q.z) / m.x - dot(vMean, vMean));
}

void main()
{
    vec2 vOwn = vec2(gl_TexCoord[0].s, 1.0 - gl_TexCoord[0].t);
    float fS = floor((floor(gl_FragCoord.x) + 0.5) / gl_TexCoord[0].s + 0.5);
    float fV = floor(gl_FragCoord.y) * fS + floor(gl_FragCoord.x);
    float fA = float(g_iAdjFaceMapSize);
    float fF = float(g_iFaceMapSize);
    vec4 vRecord = floor(texture2D(s3, vOwn) + 0.5);
    vec3 vP = texture2D(s1, vOwn).xyz;

    // Pass 1: the longest edge (scale of the floors) and a rough normal for
    // the axes of the centroid offsets.
    float fLongest = 0.0;
    vec3 vRough = vec3(0.0);
    for (int k = 0; k < kMaxFaces; ++k)
    {
        if (float(k) >= vRecord.y)
            break;
        vec2 vOther = fOtherCorners(floor(fTexel(s0, fTexel(s4, vRecord.x + float(k), fA).a, fF).rgb + 0.5), fV);
        vec3 vE1 = fTexel(s1, vOther.x, fS).xyz - vP;
        vec3 vE2 = fTexel(s1, vOther.y, fS).xyz - vP;
        fLongest = max(fLongest, max(dot(vE1, vE1), dot(vE2, vE2)));
        vRough += cross(vE1, vE2);
    }
    vec3 vN0 = dot(vRough, vRough) > 0.0 ? normalize(vRough) : vec3(0.0, 0.0, 1.0);
    vec3 vX0 = fFrameU(vN0);
    vec3 vY0 = cross(vN0, vX0);
    float fInvL = fLongest > 0.0 ? inversesqrt(fLongest) / 3.0 : 0.0;

    // Pass 2: Max's sum, the area-weighted sum, and the angle-weighted
    // moments of the face centroids' offsets with the sums of dP/du and
    // dP/dv for the affine fits.
    vec3 vMax = vec3(0.0);
    vec3 vArea = vec3(0.0);
    vec3 vM = vec3(0.0);
    vec3 vQ = vec3(0.0);
    float fAngleSum = 0.0;
    vec3 vT0 = vec3(0.0), vTx = vec3(0.0), vTy = vec3(0.0);
    vec3 vB0 = vec3(0.0), vBx = vec3(0.0), vBy = vec3(0.0);
    float fFloor = 1.0e-6 * fLongest;
    for (int k = 0; k < kMaxFaces; ++k)
    {
        if (float(k) >= vRecord.y || fLongest == 0.0)
            break;
        float fFace = fTexel(s4, vRecord.x + float(k), fA).a;
        vec2 vOther = fOtherCorners(floor(fTexel(s0, fFace, fF).rgb + 0.5), fV);
        vec3 vE1 = fTexel(s1, vOther.x, fS).xyz - vP;
        vec3 vE2 = fTexel(s1, vOther.y, fS).xyz - vP;
        float fL1 = max(dot(vE1, vE1), fFloor);
        float fL2 = max(dot(vE2, vE2), fFloor);
        vMax += cross(vE1, vE2) / fLongest * (fLongest / fL1) * (fLongest / fL2);
        vec4 vFace = fTexel(s7, fFace, fF);
        vArea += vFace.xyz * vFace.w / fLongest;
        float fW = acos(clamp(dot(vE1, vE2) * inversesqrt(fL1 * fL2), -1.0, 1.0));
        fAngleSum += fW;
        fW = vFace.w > 0.0 ? fW : 0.0;
        vec4 vDu = fTexel(s5, fFace, fF);
        fW *= vDu.w;
        vec2 vC = vec2(dot(vE1 + vE2, vX0), dot(vE1 + vE2, vY0)) * fInvL;
        vM += fW * vec3(1.0, vC);
        vQ += fW * vec3(vC.x * vC.x, vC.x * vC.y, vC.y * vC.y);
        vec3 vDv = fTexel(s6, fFace, fF).xyz;
        vT0 += fW * vDu.xyz;
        vTx += (fW * vC.x) * vDu.xyz;
        vTy += (fW * vC.y) * vDu.xyz;
        vB0 += fW * vDv;
        vBx += (fW * vC.x) * vDv;
        vBy += (fW * vC.y) * vDv;
    }

    vec4 vL = fAffineWeights(vM, vQ);
    bool bOpen = vL.w > 0.0 && fOneSided(vM, vQ, fAngleSum);
    float fLen = length(vMax);
    if (!(fLen > 1.0e-20))
    {
        vMax = vArea;
        fLen = length(vArea);
    }
    if (!(fLen > 1.0e-20))
    {
        gl_FragData[0] = vec4(0.0);
        gl_FragData[1] = vec4(0.0);
        return;
    }
    vec3 vN = vMax / fLen;
    // dP/du and dP/dv at the vertex: the affine fits where the faces span
    // two directions around the vertex, else (and at open fans, where the
    // faces' derivatives are secants of one side) the angle-weighted means.
    if (vL.w > 0.0 && !bOpen)
    {
        vT0 = vL.x * vT0 + vL.y * vTx + vL.z * vTy;
        vB0 = vL.x * vB0 + vL.y * vBx + vL.z * vBy;
    }
    float fScale = max(length(vT0), length(vB0));
    vec3 vT = fScale > 0.0 ? vT0 / fScale : vec3(0.0);
    vT -= vN * dot(vT, vN);
    float fT = length(vT);
    vT = fT > 1.0e-6 ? vT / fT : fFrameU(vN);
    float fHand = dot(cross(vT, vN), vB0) < 0.0 ? -1.0 : 1.0;
    gl_FragData[0] = vec4(vN, 0.0);
    gl_FragData[1] = vec4(vT, fHand);
}
