// Vertex tangent-frame program (one fragment per vertex).
// Method: the normal as in vertexn.glsl (Max 1999 corner weights
//   cross(e1, e2) / (|e1|^2 |e2|^2), edge lengths floored at 1e-3 of the
//   longest edge at the vertex, area-weighted face normals when that sum
//   vanishes, zero without faces). The tangent is the sum of the faces'
//   dP/du weighted by the corner angle at the vertex, projected into the
//   tangent plane and normalised; it points along increasing first texture
//   coordinate. The handedness w is +1 or -1 such that cross(tangent, normal)
//   * w points along the angle-weighted sum of the faces' dP/dv (increasing
//   second texture coordinate). Without usable texture coordinates the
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

void main()
{
    vec2 vOwn = vec2(gl_TexCoord[0].s, 1.0 - gl_TexCoord[0].t);
    float fS = floor((floor(gl_FragCoord.x) + 0.5) / gl_TexCoord[0].s + 0.5);
    float fV = floor(gl_FragCoord.y) * fS + floor(gl_FragCoord.x);
    float fA = float(g_iAdjFaceMapSize);
    float fF = float(g_iFaceMapSize);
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
    vec3 vDu = vec3(0.0);
    vec3 vDv = vec3(0.0);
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
        vec3 vC = cross(vE1, vE2) / fLongest;
        vMax += vC * (fLongest / fL1) * (fLongest / fL2);
        vec4 vFace = fTexel(s7, fFace, fF);
        vArea += vFace.xyz * vFace.w / fLongest;
        float fAngle = acos(clamp(dot(vE1, vE2) * inversesqrt(fL1 * fL2), -1.0, 1.0));
        vDu += fAngle * fTexel(s5, fFace, fF).xyz;
        vDv += fAngle * fTexel(s6, fFace, fF).xyz;
    }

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
    float fScale = max(length(vDu), length(vDv));
    vec3 vT = fScale > 0.0 ? vDu / fScale : vec3(0.0);
    vT -= vN * dot(vT, vN);
    float fT = length(vT);
    vT = fT > 1.0e-6 ? vT / fT : fFrameU(vN);
    float fW = dot(cross(vT, vN), vDv) < 0.0 ? -1.0 : 1.0;
    gl_FragData[0] = vec4(vN, 0.0);
    gl_FragData[1] = vec4(vT, fW);
}
