// Hit code: the six numbers every vertex of the query program reporting
// OUT_HIT carries to the fragments, computed from its index alone.
//
// Method: the vertex's index goes through an integer mixing function
// (xor-shift-multiply rounds on 32 bits); component k is the top 24 bits of
// the mixed index times the k-th of six odd constants, scaled by 2^-24.
// The code is thus a point in [0, 1)^6 that looks random and is cheap: one
// mix, six products, no map read. The
// vertex stage writes its code into a smooth varying; a fragment reads the
// perspective-correct mix of its triangle's three codes, and the fragment
// search (hitps.glsl) recomputes the codes of candidate corners with this
// same function to find the weights that give that mix. Six dimensions
// keep the three codes of a triangle far from collinear and two triangles
// around a vertex from fitting the same mix away from their shared edge:
// simulated (a grid cut along random diagonals, one random point per
// triangle, the mix rounded to float with 2e-7 of noise per component, the
// fit in float), the search picks another face only within 3.5e-5 of an
// edge (in weight) at 10^6 triangles and 0.7-1.4e-4 at 2^24, and the worst
// solved weights are off by 5e-5 (10^6) and 6-9e-5 (2^24); eight numbers
// gave 2-3e-5 and 0.7-1.6e-5, four let another face win 6e-4 from an edge
// at 10^6. Six cost the vertex stage what four do on Mesa, which packs
// varyings by component: the first four fill an output slot of their own,
// the last two share the slot of the depth carrier's two unused
// components, and on llvmpipe each slot costs every vertex about what the
// mix does.
//
// Inputs: the vertex's index, an integer held in a float; negative indices
// are taken as 0 (the search never reads their codes).
// Outputs: fHitCode's vLow (components 0 .. 3) and vHigh (4 .. 5), each
// exactly a multiple of 2^-24 in [0, 1).
// Conventions: GLSL 1.30 (unsigned integers). The library puts this text at
// file scope of both stages of that program, so both compute the same code
// for the same index.

uint fHitMix(uint x)
{
    x ^= x >> 16u;
    x *= 0x7feb352du;
    x ^= x >> 15u;
    x *= 0x846ca68bu;
    x ^= x >> 16u;
    return x;
}

// Component k of the code of mixed index h: the top 24 bits of h times the
// odd constant k, scaled into [0, 1).
float fHitPart(uint h, uint k)
{
    return float((h * k) >> 8u) * (1.0 / 16777216.0);
}

void fHitCode(float fIndex, out vec4 vLow, out vec2 vHigh)
{
    uint h = fHitMix(uint(max(fIndex, 0.0)));
    vLow = vec4(fHitPart(h, 0x9e3779b9u), fHitPart(h, 0x85ebca6bu), fHitPart(h, 0xc2b2ae35u), fHitPart(h, 0x27d4eb2fu));
    vHigh = vec2(fHitPart(h, 0x165667b1u), fHitPart(h, 0xd3a2646du));
}
