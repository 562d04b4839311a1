// Hit search, fragment side: the function fHitFace that the fragment stage of
// the query program reporting OUT_HIT calls once per fragment. Not a whole
// program: this text stands at file scope of that stage (GLSL 1.20), after
// the library's declarations.
//
// Method: the geometry stage (hitgs.glsl) hands every fragment of a drawn
// triangle the indices of its three drawn vertices, the sides of the three
// topology maps and the weights of its drawn corners 1 and 2. fHitFace reads
// the face list of the drawn vertex with the fewest faces (adjacency record,
// then face entries) and the corners of each face listed there, takes the
// first face whose corners are the drawn vertices in the drawn winding (any
// rotation), else the first in the reversed winding, and turns the drawn
// corners' weights into those of the face's own corners. Only the fragments
// of the query region run it.
//
// Inputs: g_vHitVertex0 .. 2, the drawn vertices' indices as base-256 digits
// (most significant first, each 0 .. 255; the same on every vertex of the
// triangle, so interpolation noise is far below the 0.5 rounded off here);
// g_vHitSides, the sides of the face index, adjacent-face and adjacency
// offset maps (rounded likewise); g_vHitWeights, the perspective-correct
// weights of drawn corners 1 and 2. Samplers, read at texel centres with
// nearest filtering (element i of a map of side P at column i mod P, row
// floor(i / P)): g_sHitFaceCorners (rgb: the vertex indices of corners 0, 1,
// 2 of face f), g_sHitFaceEntries (a: one face index per texel),
// g_sHitFaceRecords (r: first face entry, g: face count of vertex v). Every
// value is an integer held exactly in a float (below 2^24).
//
// Output: fHitFace() = (face index, b1, b2), the weights of the face's
// corners 1 and 2; (-1, weights of drawn corners 1 and 2) when no face of the
// list has the drawn corners.

uniform sampler2D g_sHitFaceCorners;
uniform sampler2D g_sHitFaceEntries;
uniform sampler2D g_sHitFaceRecords;
varying vec2 g_vHitWeights;
varying vec3 g_vHitVertex0;
varying vec3 g_vHitVertex1;
varying vec3 g_vHitVertex2;
varying vec3 g_vHitSides;

float fHitIndex(vec3 vDigits)
{
    return dot(floor(vDigits + 0.5), vec3(65536.0, 256.0, 1.0));
}

// Element fIndex of a map of side fSide, by the library's one addressing
// rule (texel.glsl, which the library puts before this text).
vec4 fHitTexel(sampler2D s, float fIndex, float fSide)
{
    return fTexel(s, fIndex, fSide);
}

vec3 fHitFace()
{
    vec3 v = vec3(fHitIndex(g_vHitVertex0), fHitIndex(g_vHitVertex1), fHitIndex(g_vHitVertex2));
    vec3 vSides = floor(g_vHitSides + 0.5);
    vec3 vDrawn = vec3(1.0 - g_vHitWeights.x - g_vHitWeights.y, g_vHitWeights);
    float fFace = -1.0;
    // Drawn vertex i is face corner vCorner[i].
    vec3 vCorner = vec3(0.0, 1.0, 2.0);
    if (all(greaterThanEqual(vSides, vec3(1.0))) && all(lessThan(v, vec3(vSides.z * vSides.z))))
    {
        vec2 r0 = fHitTexel(g_sHitFaceRecords, v.x, vSides.z).rg;
        vec2 r1 = fHitTexel(g_sHitFaceRecords, v.y, vSides.z).rg;
        vec2 r2 = fHitTexel(g_sHitFaceRecords, v.z, vSides.z).rg;
        vec2 r = r1.y < r0.y ? r1 : r0;
        r = r2.y < r.y ? r2 : r;
        float fReversed = -1.0;
        vec3 vReversed = vCorner;
        for (float j = 0.0; j < r.y; j += 1.0)
        {
            float f = fHitTexel(g_sHitFaceEntries, r.x + j, vSides.y).a;
            vec3 c = fHitTexel(g_sHitFaceCorners, f, vSides.x).rgb;
            if (v == c)
                vCorner = vec3(0.0, 1.0, 2.0);
            else if (v == c.yzx)
                vCorner = vec3(1.0, 2.0, 0.0);
            else if (v == c.zxy)
                vCorner = vec3(2.0, 0.0, 1.0);
            else
            {
                if (fReversed < 0.0 && v == c.xzy)
                    vReversed = vec3(0.0, 2.0, 1.0);
                else if (fReversed < 0.0 && v == c.zyx)
                    vReversed = vec3(2.0, 1.0, 0.0);
                else if (fReversed < 0.0 && v == c.yxz)
                    vReversed = vec3(1.0, 0.0, 2.0);
                else
                    continue;
                fReversed = f;
                continue;
            }
            fFace = f;
            break;
        }
        if (fFace < 0.0 && fReversed >= 0.0)
        {
            fFace = fReversed;
            vCorner = vReversed;
        }
    }
    // The weight of face corner k is that of the drawn vertex that is it.
    return vec3(fFace, dot(vDrawn, vec3(equal(vCorner, vec3(1.0)))), dot(vDrawn, vec3(equal(vCorner, vec3(2.0)))));
}
