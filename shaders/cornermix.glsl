// Corner mix: the derived attributes of a fragment read from its triangle's
// three corners in the fragment stage, in place of per-vertex fetches carried
// in varyings. Not a whole program: this text stands at file scope of the
// fragment stage of a query program (GLSL 1.30), after the hit search
// (hitps.glsl), whose result it takes.
//
// Method: fHitFace gives the drawn triangle's face f and the rasteriser's
// perspective-correct weights b1, b2 of its corners 1 and 2; the corners'
// indices are read from the face corners map, and each attribute is the
// weighted sum of the three corners' texels: the same sum the rasteriser
// forms from per-vertex varyings, up to float rounding (and the search's
// solved weights, within about 1e-5 of the rasteriser's, 9e-5 in the
// worst-conditioned triangles of 2^24). A fragment whose triangle is not in
// the object's list (face -1) gets its provoking vertex's values.
//
// Inputs: fHitFace's result; g_fHitVertex (the provoking vertex); the
// attribute maps s1 (normals xyz), s3 (tangents xyz, handedness w), s4 and
// s5 (principal directions xyz, curvature w), s6 (second-order tensor e, f,
// g), s7 (third-order tensor a, b, c, d), on the units the vertex stage's
// samplers of the same names use, each read at the texel of the library's
// addressing rule (texel.glsl) of its own side, without filtering.
// Outputs: fCorners (indices and weights of the three corners), fCornerMix
// (a map's mixed texel), fCornerBinormal (the mixed bitangent
// cross(t, n) * handedness, formed per corner as the vertex stage forms it).

uniform sampler2D s1;
uniform sampler2D s3;
uniform sampler2D s4;
uniform sampler2D s5;
uniform sampler2D s6;
uniform sampler2D s7;

struct CORNERS
{
    vec3 vIndex;
    vec3 vWeight;
};

CORNERS fCorners(vec3 vHitFace)
{
    CORNERS C;
    C.vIndex = vec3(g_fHitVertex);
    C.vWeight = vec3(1.0, 0.0, 0.0);
    if (vHitFace.x >= 0.0)
    {
        C.vIndex = fHitTexel(g_sHitFaceCorners, vHitFace.x, float(textureSize(g_sHitFaceCorners, 0).x)).rgb;
        C.vWeight = vec3(1.0 - vHitFace.y - vHitFace.z, vHitFace.yz);
    }
    return C;
}

vec4 fCornerTexel(sampler2D s, float fIndex)
{
    return fHitTexel(s, fIndex, float(textureSize(s, 0).x));
}

vec4 fCornerMix(sampler2D s, CORNERS C)
{
    return C.vWeight.x * fCornerTexel(s, C.vIndex.x) + C.vWeight.y * fCornerTexel(s, C.vIndex.y) +
           C.vWeight.z * fCornerTexel(s, C.vIndex.z);
}

vec3 fCornerBinormal(CORNERS C)
{
    vec3 vB = vec3(0.0);
    for (int k = 0; k < 3; ++k)
    {
        vec4 vT = fCornerTexel(s3, C.vIndex[k]);
        vB += C.vWeight[k] * (cross(vT.xyz, fCornerTexel(s1, C.vIndex[k]).xyz) * vT.w);
    }
    return vB;
}
