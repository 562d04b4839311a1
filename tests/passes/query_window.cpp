// Queries against a full-window reference render of the same scene: depth,
// attributes and coverage at every pixel of regions of many sizes and
// places, under perspective and orthographic cameras, with deformations.
#include "query_scene.h"

#include <memory>

namespace
{
using namespace sqscene;

float RG0(const float* rg, const float*)
{
    return rg[0];
}
float RG1(const float* rg, const float*)
{
    return rg[1];
}
template <int C> float RGBA(const float*, const float* rgba)
{
    return rgba[C];
}

const std::vector<Channel> kAttributes = {{OUT_ATTR_RG, 0, RG0, 1e-4f},       {OUT_ATTR_RG, 1, RG1, 1e-4f},
                                          {OUT_ATTR_RGBA, 0, RGBA<0>, 1e-4f}, {OUT_ATTR_RGBA, 1, RGBA<1>, 1e-4f},
                                          {OUT_ATTR_RGBA, 2, RGBA<2>, 1e-4f}, {OUT_ATTR_RGBA, 3, RGBA<3>, 1e-4f}};

struct Region
{
    int x0, y0, x1, y1;
};
// 1 x 1 to 128 x 128, at the corners, the centre and odd places.
const Region kRegions[] = {
    {300, 300, 300, 300}, {0, 0, 0, 0},         {599, 599, 599, 599}, {123, 456, 129, 460}, {250, 260, 281, 291},
    {0, 472, 127, 599},   {236, 236, 363, 363}, {536, 0, 599, 16},    {471, 300, 598, 427}, {45, 77, 45 + 90, 77 + 3}};

using QueryWindow = AttributeQueryTest;

// Two objects of overlapping, interleaved layers drawn in shuffled order:
// the nearest surface wins whatever the object and drawing order.
TEST_F(QueryWindow, EveryPixelMatchesTheReferenceUnderBothCameras)
{
    const Soup a = MakeLayeredSoup(1500, 1), b = MakeLayeredSoup(1500, 2);
    ASSERT_NE(AddSoup(*m, a), nullptr);
    ASSERT_NE(AddSoup(*m, b), nullptr);
    for (Camera cam : {Camera::Perspective, Camera::Orthographic})
    {
        LoadCamera(cam, m.get());
        const Image ref = RenderReference({&a, &b});
        int iCovered = 0, iTexels = 0;
        for (const Region& g : kRegions)
        {
            const Results r = Query(*m, g.x0, g.y0, g.x1, g.y1);
            const std::string what = std::string(cam == Camera::Perspective ? "perspective" : "orthographic") +
                                     " region (" + std::to_string(g.x0) + ", " + std::to_string(g.y0) + ", " +
                                     std::to_string(g.x1) + ", " + std::to_string(g.y1) + ")";
            iCovered += CompareWithReference(r, ref, kAttributes, {&a, &b}, {}, what);
            iTexels += r.W * r.H;
        }
        EXPECT_GT(iCovered, iTexels * 3 / 4) << "the scene covers most of every region";
    }
}

// Twist about the view axis: each layer turns by an angle that grows with
// its depth, so the deformed layers stay disjoint.
const char* const kTwist =
    "VSDEFORM fPreVSDeform( VSDEFORM In )\n"
    "{\n"
    "  VSDEFORM Out = In;\n"
    "  float a = 0.8 * In.vPos.z;\n"
    "  float c = cos( a );\n"
    "  float s = sin( a );\n"
    "  Out.vPos = vec4( c * In.vPos.x - s * In.vPos.y, s * In.vPos.x + c * In.vPos.y, In.vPos.z, In.vPos.w );\n"
    "  return Out;\n"
    "}\n";

std::vector<float> TwistOnCpu(const Soup& s)
{
    std::vector<float> p = s.pos;
    for (size_t i = 0; i < p.size(); i += 3)
    {
        const double a = 0.8 * p[i + 2], c = std::cos(a), sn = std::sin(a);
        const double x = p[i], y = p[i + 1];
        p[i] = static_cast<float>(c * x - sn * y);
        p[i + 1] = static_cast<float>(sn * x + c * y);
    }
    return p;
}

TEST_F(QueryWindow, PreDeformationReportsTheDeformedSurface)
{
    const Soup a = MakeLayeredSoup(2000, 3);
    CIntObj* pObj = AddSoup(*m, a);
    ASSERT_NE(pObj, nullptr);
    ASSERT_EQ(pObj->SetPreVSDeform(kTwist), 0) << (pObj->m_szBuildLog ? pObj->m_szBuildLog : "");
    const std::vector<float> twisted = TwistOnCpu(a);
    LoadCamera(Camera::Perspective, m.get());
    const Image ref = RenderReference({&a}, {twisted.data()});
    const Image undeformed = RenderReference({&a});
    int iMoved = 0;
    for (const Region& g : kRegions)
    {
        const Results r = Query(*m, g.x0, g.y0, g.x1, g.y1);
        CompareWithReference(r, ref, kAttributes, {&a}, {twisted.data()}, "twisted");
        for (int j = 0; j < r.H; ++j)
            for (int i = 0; i < r.W; ++i)
            {
                int px, py;
                TexelToWindow(*m, i, j, &px, &py);
                iMoved += undeformed.RGBA(px, py)[0] != r.At(OUT_ATTR_RGBA, 0, i, j);
            }
    }
    EXPECT_GT(iMoved, 1000) << "the twist must change what most pixels show";
}

// Post- and pixel deformations change the reported attributes as written:
// rgba -> 2 rgba + 0.25 per vertex, rg -> gr per pixel; depth and coverage
// stay those of the undeformed surface.
float Post0(const float*, const float* c)
{
    return 2 * c[0] + 0.25f;
}
float Post3(const float*, const float* c)
{
    return 2 * c[3] + 0.25f;
}
float Swap0(const float* rg, const float*)
{
    return rg[1];
}
float Swap1(const float* rg, const float*)
{
    return rg[0];
}

TEST_F(QueryWindow, PostAndPixelDeformationsChangeTheReportedValues)
{
    const Soup a = MakeLayeredSoup(1000, 4);
    CIntObj* pObj = AddSoup(*m, a);
    ASSERT_NE(pObj, nullptr);
    ASSERT_EQ(pObj->SetPostVSDeform("PSDEFORM fPostVSDeform( PSDEFORM In )\n{\n  PSDEFORM Out = In;\n"
                                    "  Out.vTex0 = 2.0 * In.vTex0 + vec4( 0.25 );\n  return Out;\n}\n"),
              0)
        << (pObj->m_szBuildLog ? pObj->m_szBuildLog : "");
    ASSERT_EQ(pObj->SetPSDeform("PSDEFORM fPSDeform( PSDEFORM In )\n{\n  PSDEFORM Out = In;\n"
                                "  Out.vTex2 = In.vTex2.yxzw;\n  return Out;\n}\n"),
              0)
        << (pObj->m_szBuildLog ? pObj->m_szBuildLog : "");
    LoadCamera(Camera::Perspective, m.get());
    const Image ref = RenderReference({&a});
    const std::vector<Channel> deformed = {{OUT_ATTR_RG, 0, Swap0, 1e-4f},
                                           {OUT_ATTR_RG, 1, Swap1, 1e-4f},
                                           {OUT_ATTR_RGBA, 0, Post0, 2e-4f},
                                           {OUT_ATTR_RGBA, 3, Post3, 2e-4f}};
    for (const Region& g : {kRegions[0], kRegions[4], kRegions[6]})
        CompareWithReference(Query(*m, g.x0, g.y0, g.x1, g.y1), ref, deformed, {&a}, {}, "post and pixel");
}
} // namespace

namespace
{
const char* const kLift = "VSDEFORM fPreVSDeform( VSDEFORM In )\n{\n  VSDEFORM Out = In;\n"
                          "  Out.vPos.z += 0.5;\n  return Out;\n}\n";

std::vector<float> LiftOnCpu(const Soup& s)
{
    std::vector<float> p = s.pos;
    for (size_t i = 2; i < p.size(); i += 3)
        p[i] += 0.5f;
    return p;
}

// Switching the pre-deformation off, either way, gives the undeformed
// surface at the next query; the flag switched on again brings the stored
// function back, while a null function leaves nothing to run.
TEST_F(QueryWindow, SwitchedOffPreDeformationReportsTheUndeformedSurface)
{
    const Soup a = MakeLayeredSoup(1000, 5);
    const std::vector<float> lifted = LiftOnCpu(a);
    LoadCamera(Camera::Perspective, m.get());
    const Image ref = RenderReference({&a});
    const Image refLifted = RenderReference({&a}, {lifted.data()});
    const struct
    {
        const char* szName;
        void (*fnOff)(CIntObj*);
        bool bLiftedWhenReenabled;
    } ways[] = {{"EnablePreVSDeform(false)", [](CIntObj* p) { p->EnablePreVSDeform(false); }, true},
                {"SetPreVSDeform(nullptr)", [](CIntObj* p) { EXPECT_EQ(p->SetPreVSDeform(nullptr), 0); }, false}};
    const Region g = kRegions[6];
    for (const auto& way : ways)
    {
        SCOPED_TRACE(way.szName);
        CIntObj* pObj = AddSoup(*m, a);
        ASSERT_NE(pObj, nullptr);
        ASSERT_EQ(pObj->SetPreVSDeform(kLift), 0) << (pObj->m_szBuildLog ? pObj->m_szBuildLog : "");
        CompareWithReference(Query(*m, g.x0, g.y0, g.x1, g.y1), refLifted, kAttributes, {&a}, {lifted.data()},
                             "lifted");
        way.fnOff(pObj);
        CompareWithReference(Query(*m, g.x0, g.y0, g.x1, g.y1), ref, kAttributes, {&a}, {}, "switched off");
        pObj->EnablePreVSDeform(true);
        if (way.bLiftedWhenReenabled)
            CompareWithReference(Query(*m, g.x0, g.y0, g.x1, g.y1), refLifted, kAttributes, {&a}, {lifted.data()},
                                 "switched on again");
        else
            CompareWithReference(Query(*m, g.x0, g.y0, g.x1, g.y1), ref, kAttributes, {&a}, {}, "no function");
        ASSERT_EQ(m->DestroyObject(pObj), 0);
    }
}

// A null post- or pixel deformation rebuilds the programs without it: a
// pixel deformation that discards every fragment stops discarding, a
// post-deformation that changes the attribute stops changing it. The flag
// setters alone wait for the next build.
TEST_F(QueryWindow, NullPostAndPixelDeformationsTurnTheStagesOff)
{
    const Soup a = MakeLayeredSoup(1000, 6);
    LoadCamera(Camera::Perspective, m.get());
    const Image ref = RenderReference({&a});
    const struct
    {
        const char* szName;
        int (CIntObj::*pfnSet)(const char*);
        void (CIntObj::*pfnEnable)(bool);
        const char* szText;
    } stages[] = {{"pixel", &CIntObj::SetPSDeform, &CIntObj::EnablePSDeform,
                   "PSDEFORM fPSDeform( PSDEFORM In )\n{\n  discard;\n  return In;\n}\n"},
                  {"post", &CIntObj::SetPostVSDeform, &CIntObj::EnablePostVSDeform,
                   "PSDEFORM fPostVSDeform( PSDEFORM In )\n{\n  PSDEFORM Out = In;\n"
                   "  Out.vTex0 = vec4( 0.0 );\n  return Out;\n}\n"}};
    const Region g = kRegions[4];
    for (const auto& stage : stages)
    {
        SCOPED_TRACE(stage.szName);
        CIntObj* pObj = AddSoup(*m, a);
        ASSERT_NE(pObj, nullptr);
        ASSERT_EQ((pObj->*stage.pfnSet)(stage.szText), 0) << (pObj->m_szBuildLog ? pObj->m_szBuildLog : "");
        (pObj->*stage.pfnEnable)(false);
        // Both deformations leave the coverage channel (rgba alpha) at 0.
        const Results r = Query(*m, g.x0, g.y0, g.x1, g.y1);
        int iCovered = 0;
        for (int j = 0; j < r.H; ++j)
            for (int i = 0; i < r.W; ++i)
                iCovered += r.At(OUT_ATTR_RGBA, 3, i, j) != 0.0f;
        EXPECT_EQ(iCovered, 0) << "the flag takes effect at the next build";
        ASSERT_EQ((pObj->*stage.pfnSet)(nullptr), 0);
        CompareWithReference(Query(*m, g.x0, g.y0, g.x1, g.y1), ref, kAttributes, {&a}, {}, "stage off");
        ASSERT_EQ(m->DestroyObject(pObj), 0);
    }
}
} // namespace
