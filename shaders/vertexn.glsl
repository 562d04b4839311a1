// Vertex normal program (one fragment per vertex).
// Method: the normal of a local polynomial fit of the surface (an osculating
//   jet of degree 4, Cazals and Pouget 2003; geomfit.glsl: fJetFit) over the
//   neighbourhood of the rule in geomfit.glsl (fJetFitAuto): the vertex's
//   3-ring from the ring map (2-ring when the 3-ring holds more than 40
//   points), a point at distance d weighing exp(-8 d^2 / s^2) with s the
//   farthest point's distance (equally weighted with a free constant term
//   where that neighbourhood is round and spans less than 0.18 rad of
//   curvature: a fine mesh, whose rounding it averages); fitted again over
//   its first two rings where that neighbourhood spans more than 0.35 rad of
//   curvature or straddles a curvature jump and its residual shows no noise;
//   where it shows noise, the points of the vertex's wide list (s10) within a
//   radius the noise sets, equally weighted with a free constant term; or the
//   listed points within g_fFitScale, equally weighted, when the object sets
//   a radius (the wide list's when it reaches past the ring list). Fitted as
//   a height function over the tangent plane of a first estimate n0:
//   normalize(n0 - h_x u - h_y w). At an open fan (a boundary or a texture
//   seam) the fit is a half quartic (the quadric and the terms of degree 3
//   and 4 that the inward direction enters at most once).
//   The first estimate: every face corner at the vertex adds cross(e1, e2) /
//   (|e1|^2 |e2|^2) (Max 1999), e1 and e2 the corner's edges in the face's
//   order, in the unit of the scale rule (geommaps.glsl: the largest
//   component of the fan's edges brought into [1, 2) by a power of two);
//   squared edge lengths below 1e-6 in that unit are raised to that floor,
//   so a zero-length edge or a zero-area face weighs nothing or stays
//   bounded. When that sum vanishes
//   the area-weighted face normals are used. The estimate fixes the
//   orientation (faces wound counter-clockwise seen from outside give an
//   outward normal) and is kept when the fit determines no plane; a vertex
//   without faces (or with only zero-area faces) gets the zero vector.
// Inputs: s0 = face index map (F x F, RGB: corner vertex indices as exact
//   floats), s1 = position map (S x S, RGB), s3 = adjacency offset map
//   (S x S, RGBA: face offset, face count, neighbour offset, neighbour count),
//   s4 = adjacent-face map (A x A, face entries in alpha), s5 = face geometry
//   map 0 (F x F: unit face normal, square root of the area), s8 = ring map (R x R, RGBA: the
//   rings, geommaps.glsl), s9 = ring record map (S x S, RGBA), s10 = wide
//   map (W x W, RGBA: records and lists, geommaps.glsl);
//   g_iAdjFaceMapSize = A, g_iVtMapSize = F (this program receives the face
//   map side under that name), g_iRingMapSize = R and g_fFitScale = the
//   object's fit radius in object units (0: the automatic neighbourhood;
//   geomfit.glsl: fJetPass), g_iWideMapSize = W. The vertex side S is
//   implied by the quad (fQuadSide).
// Output: gl_FragData[0] = (unit normal x, y, z, 0) in object space;
//   gl_FragData[1 .. 4] = the tensor outputs of the same fit, as
//   tensor.glsl defines them (second-order tensor,
//   curvature 1, curvature 2, third-order tensor; geomfit.glsl:
//   fJetForms), drawn where the tensor maps are attached.
// Limits: at most 4096 faces of a vertex enter the first estimate.
// Compiled after the "#version" line, texel.glsl (fTexel, fRoundIndex),
//   geommaps.glsl (the ring) and geomfit.glsl (the jet fit).

uniform int g_iAdjFaceMapSize;
uniform int g_iVtMapSize;
uniform int g_iRingMapSize;
uniform float g_fFitScale;
uniform int g_iWideMapSize;
uniform sampler2D s0;
uniform sampler2D s1;
uniform sampler2D s3;
uniform sampler2D s4;
uniform sampler2D s5;
uniform sampler2D s8;
uniform sampler2D s9;
uniform sampler2D s10;

const int kMaxFaces = kMaxFanFaces;

void main()
{
    float fS = fQuadSide();
    float fV = fOwnIndex(fS);
    float fA = float(g_iAdjFaceMapSize);
    float fF = float(g_iVtMapSize);
    vec4 vRecord = fRoundIndex(fTexel(s3, fV, fS));
    vec3 vP = fTexel(s1, fV, fS).xyz;

    // Unit of the scale rule (geommaps.glsl) from the fan's edges.
    float fLargest = fFanLargest(s0, s4, s1, vRecord, fV, fA, fF, fS, vP);
    float fInvU = 1.0 / fUnitOf(fLargest);

    FIRSTNORMAL first = FIRSTNORMAL(vec3(0.0), vec3(0.0));
    for (int k = 0; k < kMaxFaces; ++k)
    {
        if (float(k) >= vRecord.y || fLargest == 0.0)
            break;
        float fFace = fRoundIndex(fTexel(s4, vRecord.x + float(k), fA).a);
        vec2 vOther = fOtherCorners(fRoundIndex(fTexel(s0, fFace, fF).rgb), fV);
        vec3 vE1 = (fTexel(s1, vOther.x, fS).xyz - vP) * fInvU;
        vec3 vE2 = (fTexel(s1, vOther.y, fS).xyz - vP) * fInvU;
        fFirstNormalAdd(first, vE1, vE2, fTexel(s5, fFace, fF), fInvU);
    }

    vec3 vFirst = fFirstNormal(first);
    float fLen = length(vFirst);
    for (int k = 0; k < 5; ++k)
        gl_FragData[k] = vec4(0.0);
    if (!(fLen > 1.0e-20))
        return;
    vec4 vRing = fRoundIndex(fTexel(s9, fV, fS));
    vec4 vWide = fRoundIndex(fTexel(s10, fV, float(g_iWideMapSize)));
    JETFORMS j = fJetSurface(s1, fS, s8, vRing, float(g_iRingMapSize), s10, vWide, float(g_iWideMapSize), vP, vFirst / fLen, vRecord, g_fFitScale);
    vec4 vT2, vK1, vK2, vT3;
    fJetOutputs(j, vT2, vK1, vK2, vT3);
    gl_FragData[0] = vec4(j.vN, 0.0);
    gl_FragData[1] = vT2;
    gl_FragData[2] = vK1;
    gl_FragData[3] = vK2;
    gl_FragData[4] = vT3;
}
