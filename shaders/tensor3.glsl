// Third-order tensor program (one fragment per vertex): the derivative of
// the second fundamental form.
// Method: the jet of tensor2.glsl, fitted again over the same neighbourhood
//   in the same frame (geomfit.glsl: fJetFit, degree 4 over the
//   neighbourhood of the rule fJetFitAuto, as tensor2.glsl states it;
//   quadric, so zero here, at open fans). The derivative of II along u and w in the frame
//   carried by the smallest rotation of the normal is the covariant
//   derivative of the fitted graph's II (fJetForms); where the fitted
//   gradient vanishes it is minus the height function's third derivatives:
//   C = (a, b, c, d) = -(h_xxx, h_xxy, h_xyy, h_yyy), with
//   dII/du = [[a, b], [b, c]], dII/dw = [[b, c], [c, d]].
// Frame rule: as in tensor2.glsl (Frisvad 2012 axis u from the normal,
//   re-orthogonalised; w = cross(n, u)).
// Inputs: s0 = position map (S x S, RGB), s1 = normal map (S x S, RGB),
//   s2 = adjacency offset map (S x S, RGBA; only the counts are read), s3 =
//   adjacent-vertex map (V x V; not read), s8 = ring map (R x R, RGBA: the
//   rings, geommaps.glsl), s9 = ring record map (S x S, RGBA);
//   g_iVtMapSize = S, g_iAdjVtMapSize = V, g_iRingMapSize = R, g_fFitScale =
//   the object's fit radius (as in tensor2.glsl). The
//   curvature maps bound on units 4 and 5 are not read.
// Output: gl_FragData[0] = (a, b, c, d), in inverse squared object-space
//   units. A vertex whose neighbourhood determines no cubic (fewer than 11
//   points, or points that span too few directions) or with a zero normal
//   gets zero.
// Compiled after the "#version" line, texel.glsl (fTexel, fRoundIndex),
//   geommaps.glsl (the ring) and geomfit.glsl (the jet fit).

uniform int g_iVtMapSize;
uniform int g_iAdjVtMapSize;
uniform int g_iRingMapSize;
uniform float g_fFitScale;
uniform sampler2D s0;
uniform sampler2D s1;
uniform sampler2D s2;
uniform sampler2D s3;
uniform sampler2D s8;
uniform sampler2D s9;

void main()
{
    float fS = float(g_iVtMapSize);
    float fV = fOwnIndex(fS);
    vec3 vP = fTexel(s0, fV, fS).xyz;
    vec3 vN = fTexel(s1, fV, fS).xyz;
    gl_FragData[0] = vec4(0.0);
    if (dot(vN, vN) < 0.25)
        return;
    vN = normalize(vN);
    vec3 vU = fFrameU(vN);
    vec3 vW = cross(vN, vU);
    float fScale;
    int iMaxDegree = fJetMaxDegree(fRoundIndex(fTexel(s2, fV, fS)));
    vec4 vRing = fRoundIndex(fTexel(s9, fV, fS));
    int iDegree =
        fJetFitAuto(s0, fS, s8, vRing, float(g_iRingMapSize), vP, vU, vW, vN, iMaxDegree, g_fFitScale, fScale);
    gl_FragData[0] = fJetTensor3(fJetForms(vU, vW, vN, fScale, iDegree));
}
