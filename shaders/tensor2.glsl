// Second-order tensor program (one fragment per vertex): shape operator,
// principal curvatures and directions.
// Method: per-vertex least-squares fit of the shape operator (second
//   fundamental form) II = [[e, f], [f, g]] in the tangent frame (u, w) from
//   the one-ring: for every neighbour j with edge d = p_j - p_i, the normal
//   difference n_j - n_i, both projected into the tangent plane, should equal
//   II (d.u, d.w); every equation is weighted by 1 / |projected d|^2.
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
// Compiled after geomcommon.glsl, which gives the "#version" line and the
//   shared helpers (fTexel, fRoundIndex and the rest).

uniform int g_iVtMapSize;
uniform int g_iAdjVtMapSize;
uniform sampler2D s0;
uniform sampler2D s1;
uniform sampler2D s2;
uniform sampler2D s3;

const int kMaxNeighbours = 4096;

void main()
{
    float fV = float(g_iAdjVtMapSize);
    float fS = float(g_iVtMapSize);
    float fOwn = fOwnIndex(fS);
    vec4 vRecord = fRoundIndex(fTexel(s2, fOwn, fS));
    vec3 vP = fTexel(s0, fOwn, fS).xyz;
    vec3 vN = fTexel(s1, fOwn, fS).xyz;
    gl_FragData[0] = vec4(0.0);
    gl_FragData[1] = vec4(0.0);
    gl_FragData[2] = vec4(0.0);
    if (dot(vN, vN) < 0.25)
        return;
    vN = normalize(vN);
    vec3 vU = fFrameU(vN);
    vec3 vW = cross(vN, vU);

    // Normal equations M (e, f, g) = r of the rows (x, y, 0) -> a and
    // (0, x, y) -> b, weighted by 1 / (x^2 + y^2).
    float fXX = 0.0, fXY = 0.0, fYY = 0.0;
    vec3 vR = vec3(0.0);
    for (int k = 0; k < kMaxNeighbours; ++k)
    {
        if (float(k) >= vRecord.w)
            break;
        float fJ = fRoundIndex(fTexel(s3, vRecord.z + float(k), fV).a);
        vec3 vD = fTexel(s0, fJ, fS).xyz - vP;
        vec3 vDn = fTexel(s1, fJ, fS).xyz - vN;
        vec2 vXY = vec2(dot(vD, vU), dot(vD, vW));
        float fL = dot(vXY, vXY);
        if (!(fL > 1.0e-12 * dot(vD, vD)) || dot(vD, vD) <= 0.0)
            continue;
        vXY *= inversesqrt(fL);
        vec2 vAB = vec2(dot(vDn, vU), dot(vDn, vW)) * inversesqrt(fL);
        fXX += vXY.x * vXY.x;
        fXY += vXY.x * vXY.y;
        fYY += vXY.y * vXY.y;
        vR += vec3(vXY.x * vAB.x, vXY.y * vAB.x + vXY.x * vAB.y, vXY.y * vAB.y);
    }
    // M = [[xx, xy, 0], [xy, xx + yy, xy], [0, xy, yy]]
    float fDet2 = fXX * fYY - fXY * fXY;
    float fTrace = fXX + fYY;
    if (!(fDet2 > 1.0e-6 * fTrace * fTrace))
        return;
    // Solve by cofactors; det M = (xx + yy) (xx yy - xy^2).
    float c00 = (fXX + fYY) * fYY - fXY * fXY;
    float c01 = -(fXY * fYY);
    float c02 = fXY * fXY;
    float c11 = fXX * fYY;
    float c12 = -(fXX * fXY);
    float c22 = fXX * (fXX + fYY) - fXY * fXY;
    float fDet = fTrace * fDet2;
    vec3 vII = vec3(c00 * vR.x + c01 * vR.y + c02 * vR.z,
                    c01 * vR.x + c11 * vR.y + c12 * vR.z,
                    c02 * vR.x + c12 * vR.y + c22 * vR.z) / fDet;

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
