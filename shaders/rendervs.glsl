#version 120
// Render vertex program: draws an object in the window as the library sees it
// (the display pass), the fixed-function fragment stage shading it.
//
// Method: reads the vertex's index from the first component of the index-slot
// built-in (marker @1) and fetches the vertex's (deformed) position from the
// position map s0 at its texel, then transforms it like the query programs.
// Inputs: g_iVtMapSize, side S of the square position map (a power of two);
// s0, the position map (xyz, object space) on unit 0. Vertex i lies where
// the rule of texel.glsl puts it (column i mod S, row floor(i / S), read at
// the texel centre with nearest filtering); the library puts that text at
// marker @18, at file scope.
// Outputs: gl_Position = gl_ModelViewProjectionMatrix * position (invariant,
// the same expression as the query programs); gl_ClipVertex, the eye-space
// position the application's user clip planes cut; the front and back
// colours and texture coordinates 0 to 7 passed through from the
// fixed-function inputs.

[@18]

invariant gl_Position;

uniform int g_iVtMapSize;
uniform sampler2D s0;

// Texel centre of element fAttr (an integer held in a float, rounded to the
// nearest) of a map of side fSize; exact for every index below 2^24.
vec2 fVertexTexel(float fAttr, float fSize)
{
    return fTexelCentre(fRoundIndex(fAttr), fSize);
}

void main()
{
    vec2 vVtUV = fVertexTexel([@1].x, float(g_iVtMapSize));
    vec4 vPos = vec4(texture2D(s0, vVtUV).xyz, 1.0);
    gl_Position = gl_ModelViewProjectionMatrix * vPos;
    gl_ClipVertex = gl_ModelViewMatrix * vPos;
    gl_FrontColor = gl_Color;
    gl_BackColor = gl_Color;
    gl_FrontSecondaryColor = gl_SecondaryColor;
    gl_BackSecondaryColor = gl_SecondaryColor;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_TexCoord[1] = gl_MultiTexCoord1;
    gl_TexCoord[2] = gl_MultiTexCoord2;
    gl_TexCoord[3] = gl_MultiTexCoord3;
    gl_TexCoord[4] = gl_MultiTexCoord4;
    gl_TexCoord[5] = gl_MultiTexCoord5;
    gl_TexCoord[6] = gl_MultiTexCoord6;
    gl_TexCoord[7] = gl_MultiTexCoord7;
    gl_FogFragCoord = 0.0;
}
