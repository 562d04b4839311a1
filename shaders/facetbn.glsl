// Face tangent-frame program (one fragment per face).
// Method: the position's derivatives along the two texture coordinates,
//   dP/du and dP/dv, exact for the linear interpolation over the face.
// Inputs: s0 = face index map (F x F, RGB: corner vertex indices as exact
//   floats), s1 = position map (S x S, RGB), s2 = texcoord map (S x S, RGB:
//   first texture coordinate in r, second in g); g_iVtMapSize = S. The face side F
//   is implied by the quad (fQuadSide).
// Outputs: gl_FragData[0] = (dP/du, 1) and gl_FragData[1] = (dP/dv, 0) when
//   the face's texture coordinates span an area, else both zero;
//   gl_FragData[2] = (unit face normal, square root of the area), zero for a
//   zero-area face (geommaps.glsl: fFaceNormalSize).
// Compiled after the "#version" line, texel.glsl (fTexel, fRoundIndex),
//   geommaps.glsl and geomfit.glsl (the shared helpers).

uniform int g_iVtMapSize;
uniform sampler2D s0;
uniform sampler2D s1;
uniform sampler2D s2;

void main()
{
    float fF = fQuadSide();
    vec3 vIndex = fRoundIndex(fTexel(s0, fOwnIndex(fF), fF).rgb);
    float fS = float(g_iVtMapSize);
    vec3 vP0 = fTexel(s1, vIndex.x, fS).xyz;
    vec3 vE1 = fTexel(s1, vIndex.y, fS).xyz - vP0;
    vec3 vE2 = fTexel(s1, vIndex.z, fS).xyz - vP0;
    vec2 vT0 = fTexel(s2, vIndex.x, fS).rg;
    vec2 vD1 = fTexel(s2, vIndex.y, fS).rg - vT0;
    vec2 vD2 = fTexel(s2, vIndex.z, fS).rg - vT0;

    float fDet = vD1.x * vD2.y - vD2.x * vD1.y;
    float fScale = (abs(vD1.x) + abs(vD1.y)) * (abs(vD2.x) + abs(vD2.y));
    if (abs(fDet) > 1.0e-7 * fScale)
    {
        gl_FragData[0] = vec4((vE1 * vD2.y - vE2 * vD1.y) / fDet, 1.0);
        gl_FragData[1] = vec4((vE2 * vD1.x - vE1 * vD2.x) / fDet, 0.0);
    }
    else
    {
        gl_FragData[0] = vec4(0.0);
        gl_FragData[1] = vec4(0.0);
    }
    gl_FragData[2] = fFaceNormalSize(vE1, vE2);
}
