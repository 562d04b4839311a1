// Face normal program (one fragment per face).
// Method: the cross product of two edges of the face.
// Inputs: s0 = face index map (F x F, RGB: vertex indices of corners 0, 1, 2
//   as exact floats), s1 = position map (S x S, RGB: object-space position);
//   g_iVtMapSize = S. The face side F is implied by the quad (fQuadSide).
// Output: gl_FragData[0] = (unit normal x, y, z, square root of the area:
//   a length, representable for meshes of any size; geommaps.glsl:
//   fFaceNormalSize). The normal follows the corners' order:
//   counter-clockwise seen from outside gives an outward normal. A
//   zero-area face writes (0, 0, 0, 0).
// Compiled after the "#version" line, texel.glsl (fTexel, fRoundIndex),
//   geommaps.glsl and geomfit.glsl (the shared helpers).

uniform int g_iVtMapSize;
uniform sampler2D s0;
uniform sampler2D s1;

void main()
{
    float fF = fQuadSide();
    vec3 vIndex = fRoundIndex(fTexel(s0, fOwnIndex(fF), fF).rgb);
    float fS = float(g_iVtMapSize);
    vec3 vP0 = fTexel(s1, vIndex.x, fS).xyz;
    vec3 vE1 = fTexel(s1, vIndex.y, fS).xyz - vP0;
    vec3 vE2 = fTexel(s1, vIndex.z, fS).xyz - vP0;
    gl_FragData[0] = fFaceNormalSize(vE1, vE2);
}
