#version 150 compatibility
// Hit stage: the geometry stage of the query program whose group reports
// OUT_HIT.
//
// Method: every drawn triangle carries the three vertex indices its vertices
// sent in the index slot (g_fHitVertex). The stage hands them, with the sides
// of the three topology maps, to every fragment of the triangle, where
// fHitFace (hitps.glsl) finds the listed triangle; doing the search there
// keeps its cost to the fragments of the query region. Each vertex is emitted
// unchanged, in the drawn order (so rasterisation and facing are those of the
// other query programs), with the barycentric weights of the drawn corner it
// is: corner 0 (0, 0), corner 1 (1, 0), corner 2 (0, 1); interpolated
// perspective-correctly, they are the weights of drawn corners 1 and 2 at the
// pixel. A triangle wholly beyond one side plane (left, right, bottom, top)
// of the view volume is dropped; near and far are left to the clipper, which
// a depth clamp keeps from cutting.
//
// Inputs: gl_in[0..2] (gl_Position, gl_ClipVertex and the built-in varyings
// the vertex stage writes), the vertex stage's own varyings renamed with the
// suffix Vs (marker @1 declares them), g_fHitVertex (the vertex's index, an
// integer held in a float). The samplers of the three topology maps, whose
// sizes are read here (the fragment stage's GLSL 1.20 cannot).
//
// Outputs: per emitted vertex the varyings passed through (marker @2, inside
// fEmit, for vertex i), gl_ClipVertex, gl_Position, g_vHitWeights, and, the
// same on all three vertices, g_vHitVertex0 .. 2 (the drawn vertices' indices
// in base-256 digits, most significant first, each 0 .. 255, so that
// interpolation noise stays far below the 0.5 the fragment stage rounds off)
// and g_vHitSides (the sides of the face index, adjacent-face and adjacency
// offset maps; 0 for an object without them).

layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;

uniform sampler2D g_sHitFaceCorners;
uniform sampler2D g_sHitFaceEntries;
uniform sampler2D g_sHitFaceRecords;

in float g_fHitVertex[];
out vec2 g_vHitWeights;
out vec3 g_vHitVertex0;
out vec3 g_vHitVertex1;
out vec3 g_vHitVertex2;
out vec3 g_vHitSides;

[@1]

// The digits of the index a vertex sent, rounded without adding 0.5 (exact
// below 2^24); a negative index gives digits that name no vertex.
vec3 fDigits(float fAttr)
{
    int i = int(floor(fAttr)) + int(step(0.5, fract(fAttr)));
    if (i < 0 || i >= 16777216)
        return vec3(255.0);
    return vec3(float(i / 65536), float((i / 256) % 256), float(i % 256));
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

void fEmit(int i, vec2 vWeights, vec3 vSides)
{
[@2]
    gl_ClipVertex = gl_in[i].gl_ClipVertex;
    gl_Position = gl_in[i].gl_Position;
    g_vHitWeights = vWeights;
    g_vHitVertex0 = fDigits(g_fHitVertex[0]);
    g_vHitVertex1 = fDigits(g_fHitVertex[1]);
    g_vHitVertex2 = fDigits(g_fHitVertex[2]);
    g_vHitSides = vSides;
    EmitVertex();
}

void main()
{
    if (fOutside())
        return;
    vec3 vSides = vec3(textureSize(g_sHitFaceCorners, 0).x, textureSize(g_sHitFaceEntries, 0).x,
                       textureSize(g_sHitFaceRecords, 0).x);
    fEmit(0, vec2(0.0, 0.0), vSides);
    fEmit(1, vec2(1.0, 0.0), vSides);
    fEmit(2, vec2(0.0, 1.0), vSides);
    EndPrimitive();
}
