// Second-order tensor program (one fragment per vertex): shape operator,
// principal curvatures and directions.
// Method: per-vertex least-squares fit of the shape operator (second
//   fundamental form) II = [[e, f], [f, g]] in the tangent frame (u, w) from
//   the one-ring: for every neighbour j with edge d = p_j - p_i projected to
//   (x, y) = (d.u, d.w), the projected normal difference n_j - n_i should
//   equal II (x, y) + C[(x, y), (x, y)] / 2, where C = (a, b, c, d) is the
//   symmetric third-order term fitted jointly so that one-sided or uneven
//   neighbourhoods do not bias II (first-order exact on any stencil); every
//   equation is weighted by 1 / (x^2 + y^2). With too few neighbours for
//   the joint fit (seven unknowns) II alone is fitted.
//   Normal differences give dn = II dp, so a sphere of radius r with outward
//   normals has e = g = +1/r, f = 0.
// Frame rule (shared with tensor3.glsl and the query programs): n = the unit
//   vertex normal; u0 = (0, -1, 0) if n.z <= -0.9999999, else (1 - n.x^2 a,
//   -n.x n.y a, -n.x) with a = 1 / (1 + n.z) (Frisvad 2012, continuous
//   except at n = (0, 0, -1)); u = normalize(u0 - n (u0 . n)); w = cross(n, u),
//   so u x w = n.
// Inputs: s0 = position map (S x S, RGB), s1 = normal map (S x S, RGB),
//   s2 = adjacency offset map (S x S, RGBA: face offset, face count,
//   neighbour offset, neighbour count), s3 = adjacent-vertex map (V x V,
//   neighbour entries in alpha); g_iVtMapSize = S, g_iAdjVtMapSize = V.
// Outputs: gl_FragData[0] = (e, f, g, 0); gl_FragData[1] = (direction 1, k1),
//   gl_FragData[2] = (direction 2, k2), k1 >= k2, unit directions in the
//   tangent plane with direction1 x direction2 = n. Curvatures are in inverse
//   object-space units. A vertex whose neighbours span fewer than two
//   tangent directions (or with a zero normal) gets all three outputs zero.
// Limits: at most 4096 neighbours of a vertex are visited.
// Texel layout: element i of a map of side P at column i mod P, row i / P,
//   sampled at the texel centre.
#version 120

uniform int g_iVtMapSize;
uniform int g_iAdjVtMapSize;
uniform sampler2D s0;
uniform sampler2D s1;
uniform sampler2D s2;
uniform sampler2D s3;

const int kMaxNeighbours = 4096;

vec4 fTexel(sampler2D s, float i, float fSide)
{
    float fRow = floor(i / fSide);
    return texture2D(s, (vec2(i - fRow * fSide, fRow) + 0.5) / fSide);
}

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

// Solves the 7 x 7 system by Cholesky after scaling to a unit diagonal;
// returns (e, f, g), or zero when a pivot falls below 1e-4 (too few or
// too uniform neighbours for the third-order terms).
vec3 fSolveJoint(float M[49], float R[7])
{
    float D[7];
    for (int i = 0; i < 7; ++i)
        D[i] = M[8 * i] > 0.0 ? inversesqrt(M[8 * i]) : 0.0;
    for (int i = 0; i < 7; ++i)
    {
        if (D[i] == 0.0)
            return vec3(0.0);
        R[i] *= D[i];
        for (int j = 0; j < 7; ++j)
            M[7 * i + j] *= D[i] * D[j];
    }
    for (int j = 0; j < 7; ++j)
    {
        float fPivot = M[8 * j];
        for (int k = 0; k < j; ++k)
            fPivot -= M[7 * j + k] * M[7 * j + k];
        if (!(fPivot > 1.0e-4))
            return vec3(0.0);
        fPivot = sqrt(fPivot);
        M[8 * j] = fPivot;
        for (int i = j + 1; i < 7; ++i)
        {
            float t = M[7 * i + j];
            for (int k = 0; k < j; ++k)
                t -= M[7 * i + k] * M[7 * j + k];
            M[7 * i + j] = t / fPivot;
        }
    }
    for (int i = 0; i < 7; ++i)
    {
        float t = R[i];
        for (int k = 0; k < i; ++k)
            t -= M[7 * i + k] * R[k];
        R[i] = t / M[8 * i];
    }
    for (int i = 6; i >= 0; --i)
    {
        float t = R[i];
        for (int k = i + 1; k < 7; ++k)
            t -= M[7 * k + i] * R[k];
        R[i] = t / M[8 * i];
    }
    return vec3(R[0] * D[0], R[1] * D[1], R[2] * D[2]);
}

// The shape operator alone, from the leading 3 x 3 block of the joint
// system: M = [[xx, xy, 0], [xy, xx + yy, xy], [0, xy, yy]]. Returns false
// when the neighbours span fewer than two directions.
bool fSolveShape(float M[49], float R[7], out vec3 vII)
{
    float fXX = M[0], fXY = M[1], fYY = M[16];
    float fDet2 = fXX * fYY - fXY * fXY;
    float fTrace = fXX + fYY;
    vII = vec3(0.0);
    if (!(fDet2 > 1.0e-6 * fTrace * fTrace))
        return false;
    // Cofactors; det M = (xx + yy) (xx yy - xy^2).
    float c00 = (fXX + fYY) * fYY - fXY * fXY;
    float c01 = -(fXY * fYY);
    float c02 = fXY * fXY;
    float c11 = fXX * fYY;
    float c12 = -(fXX * fXY);
    float c22 = fXX * (fXX + fYY) - fXY * fXY;
    vec3 vR = vec3(R[0], R[1], R[2]);
    vII = vec3(c00 * vR.x + c01 * vR.y + c02 * vR.z, c01 * vR.x + c11 * vR.y + c12 * vR.z,
               c02 * vR.x + c12 * vR.y + c22 * vR.z) / (fTrace * fDet2);
    return true;
}

void main()
{
    vec2 vOwn = (floor(gl_FragCoord.xy) + 0.5) / float(g_iVtMapSize);
    float fV = float(g_iAdjVtMapSize);
    float fS = float(g_iVtMapSize);
    vec4 vRecord = floor(texture2D(s2, vOwn) + 0.5);
    vec3 vP = texture2D(s0, vOwn).xyz;
    vec3 vN = texture2D(s1, vOwn).xyz;
    gl_FragData[0] = vec4(0.0);
    gl_FragData[1] = vec4(0.0);
    gl_FragData[2] = vec4(0.0);
    if (dot(vN, vN) < 0.25)
        return;
    vN = normalize(vN);
    vec3 vU = fFrameU(vN);
    vec3 vW = cross(vN, vU);

    // Normal equations M x = r of the joint fit, x = (e, f, g, a, b, c, d):
    // with (x, y) the unit projected edge direction and L its length, the
    // rows (x, y, 0, x^2 L / 2, x y L, y^2 L / 2, 0) -> du / L and
    // (0, x, y, 0, x^2 L / 2, x y L, y^2 L / 2) -> dw / L, where (du, dw) is
    // the projected normal difference; i.e. each equation weighted by 1 / L^2.
    float M[49];
    float R[7];
    for (int i = 0; i < 49; ++i)
        M[i] = 0.0;
    for (int i = 0; i < 7; ++i)
        R[i] = 0.0;
    for (int k = 0; k < kMaxNeighbours; ++k)
    {
        if (float(k) >= vRecord.w)
            break;
        float fJ = fTexel(s3, vRecord.z + float(k), fV).a;
        vec3 vD = fTexel(s0, fJ, fS).xyz - vP;
        vec3 vDn = fTexel(s1, fJ, fS).xyz - vN;
        vec2 vXY = vec2(dot(vD, vU), dot(vD, vW));
        float fL2 = dot(vXY, vXY);
        if (!(fL2 > 1.0e-12 * dot(vD, vD)) || dot(vD, vD) <= 0.0)
            continue;
        float fInv = inversesqrt(fL2);
        float fL = fL2 * fInv;
        vXY *= fInv;
        vec2 vAB = vec2(dot(vDn, vU), dot(vDn, vW)) * fInv;
        vec3 vQ = vec3(0.5 * vXY.x * vXY.x, vXY.x * vXY.y, 0.5 * vXY.y * vXY.y) * fL;
        float ru[7] = float[7](vXY.x, vXY.y, 0.0, vQ.x, vQ.y, vQ.z, 0.0);
        float rw[7] = float[7](0.0, vXY.x, vXY.y, 0.0, vQ.x, vQ.y, vQ.z);
        for (int i = 0; i < 7; ++i)
        {
            R[i] += ru[i] * vAB.x + rw[i] * vAB.y;
            for (int j = 0; j < 7; ++j)
                M[7 * i + j] += ru[i] * ru[j] + rw[i] * rw[j];
        }
    }
    vec3 vII = fSolveJoint(M, R);
    if (vII == vec3(0.0) && !(fSolveShape(M, R, vII)))
        return;

    float fMean = 0.5 * (vII.x + vII.z);
    float fHalf = 0.5 * (vII.x - vII.z);
    float fRoot = sqrt(fHalf * fHalf + vII.y * vII.y);
    float fTheta = fRoot > 0.0 ? 0.5 * atan(vII.y, fHalf) : 0.0;
    vec3 vD1 = cos(fTheta) * vU + sin(fTheta) * vW;
    vec3 vD2 = cross(vN, vD1);
    gl_FragData[0] = vec4(vII, 0.0);
    gl_FragData[1] = vec4(vD1, fMean + fRoot);
    gl_FragData[2] = vec4(vD2, fMean - fRoot);
}
