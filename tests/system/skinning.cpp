// Linear blend skinning driven by bone matrices set between queries: depth
// and the reported position at every pixel equal a reference render of the
// tube skinned on the CPU, for several poses, without a program rebuild.
#include "../examples/skinning/SkinnedTube.h"
#include "query_scene.h"
#include <surfquery/surfquery.hpp>

#include <memory>

namespace
{
using namespace sqscene;

template <int C> float Position(const float*, const float* rgba)
{
    return rgba[C];
}
// The reported position (slot 2 holds ATTR_POSITION) against the reference's
// texture set 0, which carries the CPU-skinned position and w = 1.
const std::vector<Channel> kPosition = {{OUT_ATTR_RGBA, 0, Position<0>, 1e-4f},
                                        {OUT_ATTR_RGBA, 1, Position<1>, 1e-4f},
                                        {OUT_ATTR_RGBA, 2, Position<2>, 1e-4f},
                                        {OUT_ATTR_RGBA, 3, Position<3>, 1e-4f}};

// The skinned tube as a triangle soup for the reference render.
Soup SoupOf(const skinning::Tube& t, const std::vector<float>& skinned)
{
    Soup s;
    for (int v : t.tri)
    {
        const float* p = &skinned[3 * v];
        s.pos.insert(s.pos.end(), p, p + 3);
        s.rgba.insert(s.rgba.end(), {p[0], p[1], p[2], 1.0f});
        s.rg.insert(s.rg.end(), {0.0f, 0.0f});
        s.index.push_back(static_cast<float>(s.Vertices()));
    }
    return s;
}

class Skinning : public GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        m = std::make_unique<surfquery::Manager>();
        ASSERT_TRUE(m->ready());
        ASSERT_EQ(m->setOutputs({OUT_DEPTH, OUT_ATTR_RGBA}), 0);
        ASSERT_EQ(
            m->setInputBindings({{ATTR_TEXCOORD1, 1}, {ATTR_POSITION, 2}, {ATTR_TEXCOORD2, 3}, {ATTR_TEXCOORD3, 3}}),
            0);
    }
    void TearDown() override
    {
        m.reset();
        // Nothing was uploaded when the set-up stopped early (no context).
        if (buffers.uVertices != 0 || buffers.uIndices != 0)
            skinning::Release(buffers);
        GLTest::TearDown();
    }
    std::unique_ptr<surfquery::Manager> m;
    skinning::TubeBuffers buffers;
};

struct Region
{
    int x0, y0, x1, y1;
};

TEST_F(Skinning, EveryPixelMatchesTheCpuSkinnedTubeInEveryPose)
{
    const skinning::Tube tube = skinning::MakeTube(61, 24, 3.0f, 0.3f);
    buffers = skinning::Upload(tube);
    surfquery::Object* pObj = nullptr;
    ASSERT_EQ(m->createObject(&pObj), 0);
    ASSERT_EQ(pObj->setVertices(tube.pos), 0);
    ASSERT_EQ(pObj->setTriangles(tube.tri), 0);
    const skinning::TubeBuffers& b = buffers;
    pObj->setEncodeCallback([&b](surfquery::Object&) { skinning::Draw(b, true); });
    pObj->setQueryCallback([&b](surfquery::Object&) { skinning::Draw(b); });
    ASSERT_EQ(pObj->setPreVSDeform(skinning::SkinDeformation()), 0) << pObj->buildLog();
    const CIntObj& raw = pObj->raw();
    const GLhandleARB hPre = raw.m_hPreDeform, hStore = raw.m_hPreDeformStore, hGroup = raw.m_hGroups[0];

    // Joint angles: at rest, one bend, an S, a bend that folds the tip back.
    const double kPoses[][skinning::kBones] = {{0, 0, 0}, {0.2, 0.6, 0.0}, {-0.4, 0.9, -1.1}, {0.3, 1.2, 1.4}};
    const Region kRegions[] = {{0, 0, 599, 599}, {250, 270, 349, 329}, {300, 300, 300, 300}, {180, 290, 187, 311}};
    LoadCamera(Camera::Perspective, &m->raw());
    for (const auto& angles : kPoses)
    {
        const std::vector<float> bones = skinning::BoneMatrices(angles, tube.fLength);
        ASSERT_EQ(pObj->setDeformParameter("g_mBones", 16, bones), 0);
        const std::vector<float> skinned = skinning::SkinOnCpu(tube, bones);
        const Soup soup = SoupOf(tube, skinned);
        const Image ref = RenderReference({&soup});
        const std::string pose = "pose (" + std::to_string(angles[0]) + ", " + std::to_string(angles[1]) + ", " +
                                 std::to_string(angles[2]) + ")";
        for (const Region& g : kRegions)
        {
            const Results r = Query(m->raw(), g.x0, g.y0, g.x1, g.y1);
            const int iCovered = CompareWithReference(r, ref, kPosition, {&soup}, {}, pose);
            if (g.x1 - g.x0 > 500)
            {
                EXPECT_GT(iCovered, 10000) << pose << ": the tube covers a good part of the window";
            }
        }
    }
    EXPECT_STREQ(pObj->buildLog(), "");
    EXPECT_EQ(raw.m_hPreDeform, hPre) << "a new pose must not rebuild the programs";
    EXPECT_EQ(raw.m_hPreDeformStore, hStore);
    EXPECT_EQ(raw.m_hGroups[0], hGroup);
}
} // namespace
