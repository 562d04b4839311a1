#version 120
// Query vertex program template: one program per target group.
//
// Method: reads the vertex's index from the first component of the index-slot
// built-in (marker @4), fetches the vertex's (deformed) position from the
// position map s0 at the vertex's texel, fills the PSDEFORM record Out with
// the position, the window-depth carrier vTPos, the bound attributes (marker
// @13) and the derived attributes fetched from the attribute maps (marker @5),
// applies the optional post-deformation (marker @12) and writes the varyings
// (marker @15).
//
// Inputs: g_iVtMapSize, side S of the square attribute maps (a power of two);
// samplers s0 to s7 on units 0 to 7 (s0 positions xyz, s1 normals xyz, s2
// texture coordinates, s3 tangents xyz with the handedness +1/-1 in w, s4 and
// s5 the first and second principal direction xyz with its curvature in w, s6
// the second-order tensor (e, f, g), s7 the third-order tensor (a, b, c, d)),
// all in object space. Texel layout: the rule of texel.glsl, which the
// library puts at marker @18 (vertex i at column i mod S, row floor(i / S),
// read at the texel centre with nearest filtering).
//
// Outputs: gl_Position = gl_ModelViewProjectionMatrix * Out.vPos, declared
// invariant and computed by the same expression in every group program, so
// every group's draw of a surface gets bit-identical depth. Out.vTPos =
// (clip.xy, (clip.z + clip.w) / 2, clip.w): after perspective-correct
// interpolation vTPos.z / vTPos.w is z_ndc / 2 + 1/2, the window depth the
// depth buffer holds under the default depth range. Both are recomputed from
// the final Out.vPos after the post-deformation, which may move the vertex.
// gl_ClipVertex = gl_ModelViewMatrix * Out.vPos, the eye-space position, so
// that the application's user clip planes cut the query as they cut the
// window.
//
// Markers @18 (the texel addressing), @2 (varyings and PSDEFORM) and @14
// (the post-deformation function) stand at file scope; @13, @5, @12 and @15 in main, in this order.

[@18]
[@2]

invariant gl_Position;

uniform int g_iVtMapSize;
uniform sampler2D s0;
uniform sampler2D s1;
uniform sampler2D s2;
uniform sampler2D s3;
uniform sampler2D s4;
uniform sampler2D s5;
uniform sampler2D s6;
uniform sampler2D s7;

[@14]

// Texel centre of element fAttr (an integer held in a float, rounded to the
// nearest) of a map of side fSize; exact for every index below 2^24.
vec2 fVertexTexel(float fAttr, float fSize)
{
    return fTexelCentre(fRoundIndex(fAttr), fSize);
}

// Clip position and window-depth carrier of an object-space position.
vec4 fClip(vec4 vPos)
{
    return gl_ModelViewProjectionMatrix * vPos;
}

vec4 fDepthCarrier(vec4 vClip)
{
    return vec4(vClip.xy, 0.5 * (vClip.z + vClip.w), vClip.w);
}

void main()
{
    vec2 vVtUV = fVertexTexel([@4].x, float(g_iVtMapSize));
    PSDEFORM Out;
    Out.vPos = vec4(texture2D(s0, vVtUV).xyz, 1.0);
    Out.vTPos = fDepthCarrier(fClip(Out.vPos));
[@13]
[@5]
[@12]
    vec4 vClip = fClip(Out.vPos);
    Out.vTPos = fDepthCarrier(vClip);
[@15]
    gl_ClipVertex = gl_ModelViewMatrix * Out.vPos;
    gl_Position = vClip;
}
