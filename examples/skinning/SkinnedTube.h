// A tube with bone weights, its bone matrices, and linear blend skinning in
// GLSL (the pre-deformation) and on the CPU (for checking).
//
// The tube lies along x, from -L/2 to L/2, radius r, closed around, open at
// the ends; triangles are counter-clockwise seen from outside. A chain of
// kBones bones of length L / kBones runs along it, bone b resting at
// x_b = -L/2 + b L / kBones; bone b turns about z by its angle at its own
// joint, after its parents. Each vertex follows one bone, or two near a
// joint, where a smoothstep over a fraction of a bone hands it from one to
// the next (weights summing to 1).
#ifndef SURFQUERY_EXAMPLES_SKINNEDTUBE_H
#define SURFQUERY_EXAMPLES_SKINNEDTUBE_H

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace skinning
{
constexpr int kBones = 3;

/// The pre-deformation: the linear blend of the vertex's two bones, from
/// its bone indices (texture set 2, vTex2.xy) and weights (texture set 3,
/// vTex3.xy), both bound to slot 3. g_mBones holds one column-major matrix
/// per bone (the bone's pose times the inverse of its rest frame), set with
/// setDeformParameter("g_mBones", 16, kBones, ...).
///
/// The loop runs over the whole palette rather than reading the two bones
/// at the vertex's indices: bone b gets the sum of the vertex's weights
/// whose index is b, zero for a bone the vertex does not follow, so the
/// sum is the same two-bone blend (to float rounding; every matrix of the
/// palette must be finite, as zero times infinity is NaN). The loop unrolls
/// into reads of g_mBones at constant indices, which every vertex shares;
/// an index that varies per vertex is read vertex by vertex on a CPU
/// rasteriser, and for a palette of three bones that costs more than the
/// extra matrix-vector products (measured in bench/bench_skinning). For a
/// palette of dozens of bones, read the two matrices at the indices
/// instead and transform the position by each before blending.
inline const char* SkinDeformation()
{
    static const std::string text =
        "uniform mat4 g_mBones[" + std::to_string(kBones) +
        "];\n"
        "vec4 fSkin( vec4 vPos, vec4 vBones, vec4 vWeights )\n"
        "{\n"
        "  vec4 vSkinned = vec4( 0.0 );\n"
        "  for ( int b = 0; b < " +
        std::to_string(kBones) +
        "; ++b )\n"
        "  {\n"
        "    float w = dot( vec2( equal( vBones.xy, vec2( float( b ) ) ) ), vWeights.xy );\n"
        "    vSkinned += w * ( g_mBones[b] * vPos );\n"
        "  }\n"
        "  return vSkinned;\n"
        "}\n"
        "VSDEFORM fPreVSDeform( VSDEFORM In )\n"
        "{\n"
        "  VSDEFORM Out = In;\n"
        "  Out.vPos = fSkin( In.vPos, In.vTex2, In.vTex3 );\n"
        "  return Out;\n"
        "}\n";
    return text.c_str();
}

/// Per vertex: position (3 floats), rest normal (3), the vertex index (1),
/// bone indices (2, as floats) and weights (2); 3 indices per triangle.
struct Tube
{
    float fLength = 0, fRadius = 0;
    int iRings = 0, iSegments = 0;
    std::vector<float> pos, normal, index, bones, weights;
    std::vector<int> tri;
    int Vertices() const { return static_cast<int>(index.size()); }
    int Triangles() const { return static_cast<int>(tri.size() / 3); }
};

/// iRings rings of iSegments vertices: 2 (iRings - 1) iSegments triangles.
inline Tube MakeTube(int iRings, int iSegments, float fLength, float fRadius)
{
    Tube t;
    t.fLength = fLength;
    t.fRadius = fRadius;
    t.iRings = iRings;
    t.iSegments = iSegments;
    const double kPi = 3.14159265358979323846, fBone = fLength / kBones, fBlend = 0.35;
    for (int i = 0; i < iRings; ++i)
    {
        const double x = -0.5 * fLength + fLength * i / (iRings - 1);
        // Bone coordinate u in [0, kBones]: the nearest joint k hands the
        // vertex over within fBlend of a bone on either side.
        const double u = (x + 0.5 * fLength) / fBone;
        const int k = std::min(kBones - 1, std::max(1, static_cast<int>(std::lround(u))));
        const double s = std::min(1.0, std::max(0.0, (u - k + fBlend) / (2 * fBlend)));
        const double w = s * s * (3 - 2 * s);
        for (int j = 0; j < iSegments; ++j)
        {
            const double a = 2 * kPi * j / iSegments;
            t.pos.insert(t.pos.end(), {static_cast<float>(x), static_cast<float>(fRadius * std::cos(a)),
                                       static_cast<float>(fRadius * std::sin(a))});
            t.normal.insert(t.normal.end(), {0.0f, static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))});
            t.index.push_back(static_cast<float>(t.index.size()));
            t.bones.insert(t.bones.end(), {static_cast<float>(k - 1), static_cast<float>(k)});
            t.weights.insert(t.weights.end(), {static_cast<float>(1 - w), static_cast<float>(w)});
        }
    }
    for (int i = 0; i + 1 < iRings; ++i)
        for (int j = 0; j < iSegments; ++j)
        {
            const int a = i * iSegments + j, b = i * iSegments + (j + 1) % iSegments;
            const int c = a + iSegments, d = b + iSegments;
            t.tri.insert(t.tri.end(), {a, b, d, a, d, c});
        }
    return t;
}

/// The kBones skinning matrices (16 floats each, column-major) for the
/// joint angles (radians, about z) of a tube of length fLength.
inline std::vector<float> BoneMatrices(const double* pAngles, float fLength)
{
    const double fBone = fLength / kBones;
    std::vector<float> m(16 * kBones);
    // World frame of the current bone: rotation c, s about z, origin (ox, oy).
    double fAngle = 0, ox = -0.5 * fLength, oy = 0;
    for (int b = 0; b < kBones; ++b)
    {
        if (b > 0)
        {
            ox += fBone * std::cos(fAngle);
            oy += fBone * std::sin(fAngle);
        }
        fAngle += pAngles[b];
        const double c = std::cos(fAngle), s = std::sin(fAngle);
        const double x0 = -0.5 * fLength + b * fBone; // rest origin of the bone
        // World * Translate(-x0): p -> R (p - (x0, 0, 0)) + o.
        const double tx = ox - c * x0, ty = oy - s * x0;
        const double cols[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, tx, ty, 0, 1};
        for (int e = 0; e < 16; ++e)
            m[16 * b + e] = static_cast<float>(cols[e]);
    }
    return m;
}

/// The skinned positions of the tube's vertices (3 floats each), as the
/// GLSL function computes them, in double precision.
inline std::vector<float> SkinOnCpu(const Tube& t, const std::vector<float>& bones)
{
    std::vector<float> out(t.pos.size());
    for (int v = 0; v < t.Vertices(); ++v)
    {
        const float* p = &t.pos[3 * v];
        double q[3] = {0, 0, 0};
        for (int k = 0; k < 2; ++k)
        {
            const float* M = &bones[16 * static_cast<int>(t.bones[2 * v + k])];
            const double w = t.weights[2 * v + k];
            for (int r = 0; r < 3; ++r)
                q[r] += w * (M[r] * p[0] + M[4 + r] * p[1] + M[8 + r] * p[2] + M[12 + r]);
        }
        for (int r = 0; r < 3; ++r)
            out[3 * v + r] = static_cast<float>(q[r]);
    }
    return out;
}
/// The tube in buffer objects, interleaved: position, normal, then the
/// index (texture set 1), the bone indices (set 2) and weights (set 3).
struct TubeBuffers
{
    GLuint uVertices = 0, uIndices = 0;
    int iVertices = 0, iIndices = 0;
};

inline TubeBuffers Upload(const Tube& t)
{
    TubeBuffers b;
    b.iVertices = t.Vertices();
    b.iIndices = static_cast<int>(t.tri.size());
    std::vector<float> v;
    v.reserve(11 * static_cast<size_t>(b.iVertices));
    for (int i = 0; i < b.iVertices; ++i)
    {
        v.insert(v.end(), t.pos.begin() + 3 * i, t.pos.begin() + 3 * i + 3);
        v.insert(v.end(), t.normal.begin() + 3 * i, t.normal.begin() + 3 * i + 3);
        v.push_back(t.index[i]);
        v.insert(v.end(), {t.bones[2 * i], t.bones[2 * i + 1], t.weights[2 * i], t.weights[2 * i + 1]});
    }
    glGenBuffers(1, &b.uVertices);
    glBindBuffer(GL_ARRAY_BUFFER, b.uVertices);
    glBufferData(GL_ARRAY_BUFFER, v.size() * sizeof(float), v.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glGenBuffers(1, &b.uIndices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.uIndices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, t.tri.size() * sizeof(int), t.tri.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return b;
}

inline void Release(TubeBuffers& b)
{
    glDeleteBuffers(1, &b.uVertices);
    glDeleteBuffers(1, &b.uIndices);
    b = TubeBuffers();
}

/// Draws the tube's triangles, or (bPoints) each vertex once as a point:
/// what an encode callback needs. Keeps the client arrays' state; leaves
/// no buffer bound.
inline void Draw(const TubeBuffers& b, bool bPoints = false)
{
    const GLsizei kStride = 11 * sizeof(float);
    auto at = [](int iFloat) { return reinterpret_cast<const void*>(iFloat * sizeof(float)); };
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glBindBuffer(GL_ARRAY_BUFFER, b.uVertices);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, kStride, at(0));
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, kStride, at(3));
    const struct
    {
        GLenum eSet;
        int iSize, iOffset;
    } kSets[] = {{GL_TEXTURE1, 1, 6}, {GL_TEXTURE2, 2, 7}, {GL_TEXTURE3, 2, 9}};
    for (const auto& s : kSets)
    {
        glClientActiveTexture(s.eSet);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(s.iSize, GL_FLOAT, kStride, at(s.iOffset));
    }
    glClientActiveTexture(GL_TEXTURE0);
    if (bPoints)
        glDrawArrays(GL_POINTS, 0, b.iVertices);
    else
    {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.uIndices);
        glDrawElements(GL_TRIANGLES, b.iIndices, GL_UNSIGNED_INT, nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glPopClientAttrib();
}
} // namespace skinning

#endif
