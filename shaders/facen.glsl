// Face normal program (one fragment per face).
// Method: the cross product of two edges of the face.
// Inputs: s0 = face index map (F x F, RGB: vertex indices of corners 0, 1, 2
//   as exact floats), s1 = position map (S x S, RGB: object-space position);
//   g_iVtMapSize = S. The face side F is implied by the quad: the fragment's
//   own face texel is read at (s, 1 - t) of gl_TexCoord[0].
// Output: gl_FragData[0] = (unit normal x, y, z, area). The normal follows the
//   corners' order: counter-clockwise seen from outside gives an outward
//   normal. A zero-area face writes (0, 0, 0, 0).
// Texel layout: element i of a map of side P at column i mod P, row i / P,
//   sampled at the texel centre.
// Compiled after geomcommon.glsl, which gives the "#version" line and the
//   shared helpers (fTexel and the rest).

uniform int g_iVtMapSize;
uniform sampler2D s0;
uniform sampler2D s1;

void main()
{
    vec2 vOwn = vec2(gl_TexCoord[0].s, 1.0 - gl_TexCoord[0].t);
    vec3 vIndex = floor(texture2D(s0, vOwn).rgb + 0.5);
    float fS = float(g_iVtMapSize);
    vec3 vP0 = fTexel(s1, vIndex.x, fS).xyz;
    vec3 vC = cross(fTexel(s1, vIndex.y, fS).xyz - vP0, fTexel(s1, vIndex.z, fS).xyz - vP0);
    float fLen = length(vC);
    gl_FragData[0] = fLen > 0.0 ? vec4(vC / fLen, 0.5 * fLen) : vec4(0.0);
}
