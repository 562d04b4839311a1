// Tensor programs (one fragment per vertex), two from this one source: the
// second-order program (shape operator, principal curvatures and
// directions, and the third-order tensor of the same fit) and, compiled
// with SQ_TENSOR3_ONLY defined, the third-order program (the derivative of
// the second fundamental form alone).
// Method: the jet of geomfit.glsl (fJetFit: a least-squares height function
//   of degree 4, a half quartic at open fans, over the neighbourhood of the
//   rule fJetFitAuto: the vertex's 3-ring, or 2-ring when the 3-ring holds
//   more than 40 points, from the ring map, a point at distance d weighing
//   exp(-8 d^2 / s^2) with s the farthest point's distance (equally weighted
//   with a free constant term where it is round and spans less than 0.18 rad
//   of curvature); its first two rings where the 3-ring spans more than 0.35
//   rad of curvature or straddles a curvature jump on a clean mesh; where the
//   residuals show noise, the wide list (s10) within a radius the noise sets,
//   equally weighted with a free constant term; the points within
//   g_fFitScale, equally weighted, when the object sets a radius) fitted over
//   the tangent plane of the vertex's normal from the normal map. The vertex
//   programs write the same outputs from their own fit (in the frame of the
//   first estimate); this program fits again in the frame of the normals they
//   wrote. Either way the forms are those of the fitted graph (fJetForms, its
//   gradient included), evaluated on the frame (u, w) below of the fit's
//   normal; in a frame where the gradient vanishes the second fundamental
//   form is minus the height function's Hessian: II = [[e, f], [f, g]] =
//   -[[h_xx, h_xy], [h_xy, h_yy]]. A sphere of radius r with outward normals
//   has e = g = +1/r, f = 0 (dn = II dp).
//   The third-order tensor: the same jet, fitted over the same
//   neighbourhood in the same frame (zero at open fans, where the half
//   quartic leaves out most of the third derivatives).
//   The derivative of II along u and w in the frame carried by the smallest
//   rotation of the normal is the covariant derivative of the fitted graph's
//   II (fJetForms); where the fitted gradient vanishes it is minus the height
//   function's third derivatives:
//   C = (a, b, c, d) = -(h_xxx, h_xxy, h_xyy, h_yyy), with
//   dII/du = [[a, b], [b, c]], dII/dw = [[b, c], [c, d]].
// Frame rule (shared with the query programs): n = the unit
//   vertex normal; u0 = (0, -1, 0) if n.z <= -0.9999999, else (1 - n.x^2 a,
//   -n.x n.y a, -n.x) with a = 1 / (1 + n.z) (Frisvad 2012, continuous
//   except at n = (0, 0, -1)); u = normalize(u0 - n (u0 . n)); w = cross(n, u),
//   so u x w = n.
// Inputs: s0 = position map (S x S, RGB), s1 = normal map (S x S, RGB),
//   s2 = adjacency offset map (S x S, RGBA: face offset, face count,
//   neighbour offset, neighbour count; only the counts are read), s3 =
//   adjacent-vertex map (V x V; not read), s8 = ring map (R x R, RGBA: the
//   rings, geommaps.glsl), s9 = ring record map (S x S, RGBA), s10 = wide
//   map (W x W, RGBA, geommaps.glsl);
//   g_iVtMapSize = S, g_iAdjVtMapSize = V, g_iRingMapSize = R, g_fFitScale =
//   the object's fit radius in object units (0: automatic; geomfit.glsl:
//   fJetPass), g_iWideMapSize = W.
//   The third-order program does not read the curvature maps bound on
//   units 4 and 5.
// Outputs of the second-order program: gl_FragData[0] = (e, f, g, 0);
//   gl_FragData[1] = (direction 1, k1), gl_FragData[2] = (direction 2, k2),
//   k1 >= k2, unit directions in the tangent plane with direction1 x
//   direction2 = n. Curvatures are in inverse object-space units.
//   gl_FragData[3] = the third-order tensor of the same fit (written where
//   a fourth map is attached, so that one fit serves both tensors). A
//   vertex whose neighbourhood determines no quadric (fewer than 6 points,
//   or points that span no two directions) or with a zero normal gets all
//   outputs zero; one that determines no cubic gets a zero third-order
//   tensor.
// Output of the third-order program: gl_FragData[0] = (a, b, c, d), in
//   inverse squared object-space units; zero for a vertex whose
//   neighbourhood determines no cubic (fewer than 11 points, or points that
//   span too few directions) or with a zero normal.
// Compiled after the "#version" line, texel.glsl (fTexel, fRoundIndex),
//   geommaps.glsl (the ring) and geomfit.glsl (the jet fit), with the
//   program's define, if any, last.

uniform int g_iVtMapSize;
uniform int g_iAdjVtMapSize;
uniform int g_iRingMapSize;
uniform float g_fFitScale;
uniform int g_iWideMapSize;
uniform sampler2D s0;
uniform sampler2D s1;
uniform sampler2D s2;
uniform sampler2D s3;
uniform sampler2D s8;
uniform sampler2D s9;
uniform sampler2D s10;

void main()
{
    float fS = float(g_iVtMapSize);
    float fV = fOwnIndex(fS);
    vec3 vP = fTexel(s0, fV, fS).xyz;
    vec3 vN = fTexel(s1, fV, fS).xyz;
    gl_FragData[0] = vec4(0.0);
#ifndef SQ_TENSOR3_ONLY
    gl_FragData[1] = vec4(0.0);
    gl_FragData[2] = vec4(0.0);
    gl_FragData[3] = vec4(0.0);
#endif
    if (dot(vN, vN) < 0.25)
        return;
    vN = normalize(vN);
    vec3 vU = fFrameU(vN);
    vec3 vW = cross(vN, vU);
    float fScale;
    int iMaxDegree = fJetMaxDegree(fRoundIndex(fTexel(s2, fV, fS)));
    vec4 vRing = fRoundIndex(fTexel(s9, fV, fS));
    float fWideSide = float(g_iWideMapSize);
    vec4 vWide = fRoundIndex(fTexel(s10, fV, fWideSide));
    int iDegree = fJetFitAuto(s0, fS, s8, vRing, float(g_iRingMapSize), s10, vWide, fWideSide, vP, vU, vW, vN,
                              iMaxDegree, g_fFitScale, fScale);
#ifdef SQ_TENSOR3_ONLY
    gl_FragData[0] = fJetTensor3(fJetForms(vU, vW, vN, fScale, iDegree));
#else
    vec4 vT2, vK1, vK2, vT3;
    fJetOutputs(fJetForms(vU, vW, vN, fScale, iDegree), vT2, vK1, vK2, vT3);
    gl_FragData[0] = vT2;
    gl_FragData[1] = vK1;
    gl_FragData[2] = vK2;
    gl_FragData[3] = vT3;
#endif
}
