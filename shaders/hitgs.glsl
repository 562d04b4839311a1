#version 150 compatibility
// Hit stage: the geometry stage of the query program whose group reports
// OUT_HIT.
//
// Method: every drawn triangle carries the three vertex indices its vertices
// sent in the index slot (g_fHitVertex). The stage reads the face list of the
// drawn vertex with the fewest faces (adjacency record, then face entries) and
// the three corners of each face listed there, and takes the first face whose
// corners are the drawn vertices in the drawn winding (any rotation), else
// the first in the reversed winding. Each vertex is then emitted unchanged,
// in the drawn order (so rasterisation, depth and facing are those of the
// other query programs), with the barycentric weights of the face corner it
// is: corner 0 (0, 0), corner 1 (1, 0), corner 2 (0, 1). Interpolated
// perspective-correctly, they are the weights b1, b2 of corners 1 and 2 at
// the pixel. A triangle wholly beyond one side plane (left, right, bottom,
// top) of the view volume is dropped before any search; near and far are
// left to the clipper, which a depth clamp keeps from cutting.
//
// Inputs: gl_in[0..2] (gl_Position, gl_ClipVertex and the built-in varyings
// the vertex stage writes), the vertex stage's own varyings renamed with the
// suffix Vs (marker @1 declares them), g_fHitVertex (the vertex's index, an
// integer held in a float). Samplers, read with texelFetch (texel i of a map
// of side P at column i mod P, row floor(i / P); the side is the texture's
// width): g_sHitFaceCorners, the face index map (rgb: the vertex indices of
// corners 0, 1, 2 of face f at texel f); g_sHitFaceEntries, the adjacent-face
// map (a: one face index per texel); g_sHitFaceRecords, the adjacency offset
// map (r: first face entry, g: face count of vertex v at texel v). Every
// value is an integer held exactly in a float.
//
// Outputs: per emitted vertex the varyings passed through (marker @2, inside
// fEmit, for vertex i), gl_ClipVertex, gl_Position, g_vHitWeights (b1, b2) and
// g_vHitFace: the face index in base-256 digits (most significant first, each
// 0 .. 255, so that interpolation noise is far below the 0.5 the pixel stage
// rounds off) and 1 in w; (0, 0, 0, 0) when no face of the list matches (the
// weights are then those of the drawn corners 1 and 2).

layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;

uniform sampler2D g_sHitFaceCorners;
uniform sampler2D g_sHitFaceEntries;
uniform sampler2D g_sHitFaceRecords;

in float g_fHitVertex[];
out vec2 g_vHitWeights;
out vec4 g_vHitFace;

[@1]

// Texel of element i of a map of side iSide.
ivec2 fTexel(int i, int iSide)
{
    int iRow = i / iSide;
    return ivec2(i - iRow * iSide, iRow);
}

// The index a vertex sent, rounded without adding 0.5 (exact below 2^24).
int fIndex(float fAttr)
{
    return int(floor(fAttr)) + int(step(0.5, fract(fAttr)));
}

// Weights (b1, b2) of face corner k.
vec2 fCornerWeights(int k)
{
    return vec2(k == 1 ? 1.0 : 0.0, k == 2 ? 1.0 : 0.0);
}

// True when all three clip positions lie beyond one side plane of the view
// volume (then so does the whole triangle, whatever the signs of w).
bool fOutside()
{
    vec4 p0 = gl_in[0].gl_Position, p1 = gl_in[1].gl_Position, p2 = gl_in[2].gl_Position;
    vec3 w = vec3(p0.w, p1.w, p2.w);
    vec3 x = vec3(p0.x, p1.x, p2.x), y = vec3(p0.y, p1.y, p2.y);
    return all(greaterThan(x, w)) || all(lessThan(x, -w)) || all(greaterThan(y, w)) || all(lessThan(y, -w));
}

void fEmit(int i, vec2 vWeights, vec4 vFace)
{
[@2]
    gl_ClipVertex = gl_in[i].gl_ClipVertex;
    gl_Position = gl_in[i].gl_Position;
    g_vHitWeights = vWeights;
    g_vHitFace = vFace;
    EmitVertex();
}

void main()
{
    if (fOutside())
        return;
    ivec3 v = ivec3(fIndex(g_fHitVertex[0]), fIndex(g_fHitVertex[1]), fIndex(g_fHitVertex[2]));
    int iSide = textureSize(g_sHitFaceRecords, 0).x;
    int iFace = -1;
    ivec3 vCorner = ivec3(0, 1, 2);
    if (all(greaterThanEqual(v, ivec3(0))) && all(lessThan(v, ivec3(iSide * iSide))))
    {
        vec2 r0 = texelFetch(g_sHitFaceRecords, fTexel(v.x, iSide), 0).rg;
        vec2 r1 = texelFetch(g_sHitFaceRecords, fTexel(v.y, iSide), 0).rg;
        vec2 r2 = texelFetch(g_sHitFaceRecords, fTexel(v.z, iSide), 0).rg;
        vec2 r = r1.y < r0.y ? r1 : r0;
        r = r2.y < r.y ? r2 : r;
        int iFirst = int(r.x), iCount = int(r.y);
        int iEntrySide = textureSize(g_sHitFaceEntries, 0).x;
        int iFaceSide = textureSize(g_sHitFaceCorners, 0).x;
        int iReversed = -1;
        ivec3 vReversed = ivec3(0, 1, 2);
        for (int j = 0; j < iCount; ++j)
        {
            int f = int(texelFetch(g_sHitFaceEntries, fTexel(iFirst + j, iEntrySide), 0).a);
            ivec3 c = ivec3(texelFetch(g_sHitFaceCorners, fTexel(f, iFaceSide), 0).rgb);
            // Drawn vertex i is face corner vCorner[i].
            if (v == c)
                vCorner = ivec3(0, 1, 2);
            else if (v == c.yzx)
                vCorner = ivec3(1, 2, 0);
            else if (v == c.zxy)
                vCorner = ivec3(2, 0, 1);
            else
            {
                if (iReversed < 0 && v == c.xzy)
                    vReversed = ivec3(0, 2, 1);
                else if (iReversed < 0 && v == c.zyx)
                    vReversed = ivec3(2, 1, 0);
                else if (iReversed < 0 && v == c.yxz)
                    vReversed = ivec3(1, 0, 2);
                else
                    continue;
                iReversed = f;
                continue;
            }
            iFace = f;
            break;
        }
        if (iFace < 0 && iReversed >= 0)
        {
            iFace = iReversed;
            vCorner = vReversed;
        }
    }
    vec4 vFace = vec4(0.0);
    if (iFace >= 0)
        vFace = vec4(float(iFace / 65536), float((iFace / 256) % 256), float(iFace % 256), 1.0);
    fEmit(0, fCornerWeights(vCorner.x), vFace);
    fEmit(1, fCornerWeights(vCorner.y), vFace);
    fEmit(2, fCornerWeights(vCorner.z), vFace);
    EndPrimitive();
}
