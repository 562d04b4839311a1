// Texel addressing: where element i of a map lies, for every program that
// reads or writes a map by element index (the query and render vertex
// programs, the pre-deformation, the geometry programs and the
// application's deformed-vertex source). The library puts this text in
// front of each of them, after their "#version" line, so it declares no
// version, uniform or sampler and uses only what GLSL 1.20 vertex and
// fragment stages (and 1.50 compatibility) share.
// Method: element i of a map of side P lies at column i mod P, row i / P,
//   read at the texel centre ((i mod P) + 1/2) / P, (row + 1/2) / P with
//   nearest filtering. The column and row come from q = i / P, formed as
//   i * (1 / P) (exact for a power of two P, and no division per read):
//   the column is fract(q) * P and the row floor(q), never
//   i - row * P, which a compiler may fold with the + 1/2 into i + 1/2,
//   inexact from 2^23 on.
// Inputs: an element index held in a float (fRoundIndex makes it an exact
//   integer first where it may not be one) and the map's side, a power of
//   two.
// Outputs: the column and row (fTexelCell), the texture coordinate of the
//   texel centre (fTexelCentre), the element itself (fTexel).
// Conventions: exact for every integer index below 2^24; an index outside
//   the map gives a row outside [0, P) (negative below 0), never another
//   element's texel.

// Nearest integer of x >= 0, ties up; exact for every integer up to 2^24
// (floor(x + 0.5) is not: above 2^23, x + 0.5 itself rounds to even).
float fRoundIndex(float x)
{
    return floor(x) + step(0.5, fract(x));
}
vec3 fRoundIndex(vec3 x)
{
    return floor(x) + step(0.5, fract(x));
}
vec4 fRoundIndex(vec4 x)
{
    return floor(x) + step(0.5, fract(x));
}

// Column and row of element i (an exact integer) of a map of side fSide.
vec2 fTexelCell(float i, float fSide)
{
    float fQ = i * (1.0 / fSide);
    return vec2(fract(fQ) * fSide, floor(fQ));
}

// Texture coordinate of the centre of element i's texel.
vec2 fTexelCentre(float i, float fSide)
{
    return (fTexelCell(i, fSide) + 0.5) * (1.0 / fSide);
}

// Element i of the map s of side fSide.
vec4 fTexel(sampler2D s, float i, float fSide)
{
    return texture2D(s, fTexelCentre(i, fSide));
}
