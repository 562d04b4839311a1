// Third-order tensor program (one fragment per vertex): the derivative of
// the second fundamental form.
// Method: per-vertex least-squares fit of C = (a, b, c, d) with
//   dII/du = [[a, b], [b, c]], dII/dw = [[b, c], [c, d]] (Rusinkiewicz 2004,
//   "Estimating curvatures and their derivatives on triangle meshes") from
//   the one-ring: every neighbour j's second fundamental form, rebuilt from
//   its principal curvatures and directions, is expressed in the vertex's
//   frame (u, w) carried into j's tangent plane by the smallest rotation
//   taking n_i to n_j; its difference from the vertex's own form should equal
//   C applied to the projected edge (x, y) = (d.u, d.w):
//   de = a x + b y, df = b x + c y, dg = c x + d y. Each equation is weighted
//   by 1 / (x^2 + y^2).
// Frame rule: as in tensor2.glsl (Frisvad 2012 axis u from the normal,
//   re-orthogonalised; w = cross(n, u)).
// Inputs: s0 = position map (S x S, RGB), s1 = normal map (S x S, RGB),
//   s2 = adjacency offset map (S x S, RGBA), s3 = adjacent-vertex map (V x V,
//   neighbour entries in alpha), s4, s5 = curvature maps 1, 2 (direction,
//   curvature); g_iVtMapSize = S, g_iAdjVtMapSize = V.
// Output: gl_FragData[0] = (a, b, c, d), in inverse squared object-space
//   units. Neighbours without curvature (zero directions) or whose normal
//   differs from the vertex's by 60 degrees or more are skipped; a vertex
//   with too few usable neighbours (or without curvature) gets zero.
// Limits: at most 4096 neighbours of a vertex are visited.
// Compiled after geomcommon.glsl, which gives the "#version" line and the
//   shared helpers (fTexel, fRoundIndex and the rest).

uniform int g_iVtMapSize;
uniform int g_iAdjVtMapSize;
uniform sampler2D s0;
uniform sampler2D s1;
uniform sampler2D s2;
uniform sampler2D s3;
uniform sampler2D s4;
uniform sampler2D s5;

const int kMaxNeighbours = 4096;

// (e, f, g) of the form k1 d1 d1^T + k2 d2 d2^T in the frame (u, w).
vec3 fForm(vec4 vK1, vec4 vK2, vec3 vU, vec3 vW)
{
    vec2 vA = vec2(dot(vK1.xyz, vU), dot(vK1.xyz, vW));
    vec2 vB = vec2(dot(vK2.xyz, vU), dot(vK2.xyz, vW));
    return vK1.w * vec3(vA.x * vA.x, vA.x * vA.y, vA.y * vA.y) + vK2.w * vec3(vB.x * vB.x, vB.x * vB.y, vB.y * vB.y);
}

// Smallest rotation taking unit n to unit m, applied to x.
vec3 fRotate(vec3 vX, vec3 vN, vec3 vM)
{
    vec3 vAxis = cross(vN, vM);
    return vX * dot(vN, vM) + cross(vAxis, vX) + vAxis * (dot(vAxis, vX) / (1.0 + dot(vN, vM)));
}

// Solves the symmetric positive definite system M x = r by Cholesky;
// returns zero when M is not clearly positive definite.
vec4 fSolve4(mat4 M, vec4 vR)
{
    float fEps = 1.0e-6 * (M[0][0] + M[1][1] + M[2][2] + M[3][3]);
    float l00 = M[0][0];
    if (!(l00 > fEps)) return vec4(0.0);
    l00 = sqrt(l00);
    float l10 = M[0][1] / l00, l20 = M[0][2] / l00, l30 = M[0][3] / l00;
    float l11 = M[1][1] - l10 * l10;
    if (!(l11 > fEps)) return vec4(0.0);
    l11 = sqrt(l11);
    float l21 = (M[1][2] - l20 * l10) / l11, l31 = (M[1][3] - l30 * l10) / l11;
    float l22 = M[2][2] - l20 * l20 - l21 * l21;
    if (!(l22 > fEps)) return vec4(0.0);
    l22 = sqrt(l22);
    float l32 = (M[2][3] - l30 * l20 - l31 * l21) / l22;
    float l33 = M[3][3] - l30 * l30 - l31 * l31 - l32 * l32;
    if (!(l33 > fEps)) return vec4(0.0);
    l33 = sqrt(l33);
    float y0 = vR.x / l00;
    float y1 = (vR.y - l10 * y0) / l11;
    float y2 = (vR.z - l20 * y0 - l21 * y1) / l22;
    float y3 = (vR.w - l30 * y0 - l31 * y1 - l32 * y2) / l33;
    float x3 = y3 / l33;
    float x2 = (y2 - l32 * x3) / l22;
    float x1 = (y1 - l21 * x2 - l31 * x3) / l11;
    float x0 = (y0 - l10 * x1 - l20 * x2 - l30 * x3) / l00;
    return vec4(x0, x1, x2, x3);
}

void main()
{
    float fV = float(g_iAdjVtMapSize);
    float fS = float(g_iVtMapSize);
    float fOwn = fOwnIndex(fS);
    vec4 vRecord = fRoundIndex(fTexel(s2, fOwn, fS));
    vec3 vP = fTexel(s0, fOwn, fS).xyz;
    vec3 vN = fTexel(s1, fOwn, fS).xyz;
    vec4 vK1 = fTexel(s4, fOwn, fS);
    vec4 vK2 = fTexel(s5, fOwn, fS);
    gl_FragData[0] = vec4(0.0);
    if (dot(vN, vN) < 0.25 || dot(vK1.xyz, vK1.xyz) < 0.25)
        return;
    vN = normalize(vN);
    vec3 vU = fFrameU(vN);
    vec3 vW = cross(vN, vU);
    vec3 vII = fForm(vK1, vK2, vU, vW);

    mat4 M = mat4(0.0);
    vec4 vR = vec4(0.0);
    for (int k = 0; k < kMaxNeighbours; ++k)
    {
        if (float(k) >= vRecord.w)
            break;
        float fJ = fRoundIndex(fTexel(s3, vRecord.z + float(k), fV).a);
        vec3 vNj = fTexel(s1, fJ, fS).xyz;
        vec4 vK1j = fTexel(s4, fJ, fS);
        vec4 vK2j = fTexel(s5, fJ, fS);
        if (dot(vNj, vNj) < 0.25 || dot(vK1j.xyz, vK1j.xyz) < 0.25)
            continue;
        vNj = normalize(vNj);
        if (dot(vN, vNj) < 0.5)
            continue;
        vec3 vD = fTexel(s0, fJ, fS).xyz - vP;
        vec2 vXY = vec2(dot(vD, vU), dot(vD, vW));
        float fL = dot(vXY, vXY);
        if (!(fL > 1.0e-12 * dot(vD, vD)) || dot(vD, vD) <= 0.0)
            continue;
        float fInv = inversesqrt(fL);
        vXY *= fInv;
        vec3 vDII = (fForm(vK1j, vK2j, fRotate(vU, vN, vNj), fRotate(vW, vN, vNj)) - vII) * fInv;
        // (x, y) is a unit vector. Rows (x, y, 0, 0), (0, x, y, 0), (0, 0, x, y) against de, df, dg.
        mat4 Q = mat4(0.0);
        Q[0][0] = vXY.x * vXY.x;
        Q[0][1] = vXY.x * vXY.y;
        Q[1][1] = 1.0;
        Q[1][2] = vXY.x * vXY.y;
        Q[2][2] = 1.0;
        Q[2][3] = vXY.x * vXY.y;
        Q[3][3] = vXY.y * vXY.y;
        M += Q;
        vR += vec4(vXY.x * vDII.x, vXY.y * vDII.x + vXY.x * vDII.y, vXY.y * vDII.y + vXY.x * vDII.z,
                   vXY.y * vDII.z);
    }
    M[1][0] = M[0][1];
    M[2][1] = M[1][2];
    M[3][2] = M[2][3];
    gl_FragData[0] = fSolve4(M, vR);
}
