// Vertex normal program (one fragment per vertex).
// Method: Max (1999), "Weights for computing vertex normals from facet
//   normals": every face corner at the vertex adds cross(e1, e2) /
//   (|e1|^2 |e2|^2), e1 and e2 the corner's edges in the face's order; exact
//   for vertices on a sphere. Squared edge lengths below 1e-6 of the longest squared
//   edge at the vertex are raised to that floor, so a zero-length edge or a
//   zero-area face weighs nothing or stays bounded. When the weighted sum
//   vanishes the area-weighted face normals are used; a vertex without faces
//   (or with only zero-area faces) gets the zero vector.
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
        vMax += vC * (fLongest / max(dot(vE1, vE1), fFloor)) * (fLongest / max(dot(vE2, vE2), fFloor));
        vec4 vFace = fTexel(s5, fFace, fF);
        vArea += vFace.xyz * vFace.w / fLongest;
    }

    float fLen = length(vMax);
    if (!(fLen > 1.0e-20))
    {
        vMax = vArea;
        fLen = length(vArea);
    }
    gl_FragData[0] = fLen > 1.0e-20 ? vec4(vMax / fLen, 0.0) : vec4(0.0);
}
