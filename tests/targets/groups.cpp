// Several target groups and the custom output: every group's targets hold
// its kinds for the same surface, the custom target what the custom
// callback draws.
#include "query_scene.h"

#include <memory>

namespace
{
using namespace sqscene;

// Sets every derived member from the attributes, so that each group's
// values are known functions of the winning surface's rgba and rg.
const char* const kDerivedFromAttributes = "PSDEFORM fPSDeform( PSDEFORM In )\n"
                                           "{\n"
                                           "  PSDEFORM Out = In;\n"
                                           "  Out.vTN = In.vTex0.xyz;\n"
                                           "  Out.vTT = In.vTex0.yzw;\n"
                                           "  Out.vTB = vec3( In.vTex2.xy, 3.0 );\n"
                                           "  Out.vP1K1 = In.vTex0 + vec4( 1.0 );\n"
                                           "  Out.vP2K2 = 2.0 * In.vTex0;\n"
                                           "  Out.vTensor2 = vec3( In.vTex2.yx, -1.0 );\n"
                                           "  Out.vTensor3 = In.vTex0.wzyx;\n"
                                           "  return Out;\n"
                                           "}\n";

// Expected value for targets that carry an rgba component unchanged. The callback's first argument
// is the reference's rg and its second the rgba, so C picks the component. The shader's swizzles
// appear as the choice of C: vTT takes yzw, so tangent slots 0 to 2 expect A<1>, A<2> and A<3>.
template <int C> float A(const float*, const float* c)
{
    return c[C];
}
// The same for rg, which the shader reads as vTex2. vTensor2 takes its yx, so slot 0 of
// OUT_TENSOR2 expects G<1> and slot 1 expects G<0>.
template <int C> float G(const float* rg, const float*)
{
    return rg[C];
}
// Mirrors vP1K1, the attribute plus one, in curvature slots 0 to 3. It must change together with
// the shader string above.
template <int C> float A1(const float*, const float* c)
{
    return c[C] + 1.0f;
}
// Mirrors vP2K2, the doubled attribute, in curvature slots 4 to 7. An offset in one half and a
// factor in the other keep swapped halves from passing as each other.
template <int C> float A2(const float*, const float* c)
{
    return 2.0f * c[C];
}
// The constant z of vTB, expected in the last tangent slot whatever the surface.
float Three(const float*, const float*)
{
    return 3.0f;
}
// The constant z of vTensor2; being negative, it would also reveal clamping at zero.
float MinusOne(const float*, const float*)
{
    return -1.0f;
}

const float kTol = 1e-4f;
// Each row gives a kind, a slot within it, the function for the expected value and the tolerance.
// For rgba (0.2, 0.4, 0.6, 1.5) the curvature slots expect 1.2, 1.4, 1.6, 2.5, then 0.4, 0.8, 1.2,
// 3.0. OUT_DEPTH is requested by the test but has no row here.
const std::vector<Channel> kAll = {{OUT_ATTR_RG, 0, G<0>, kTol},
                                   {OUT_ATTR_RG, 1, G<1>, kTol},
                                   {OUT_ATTR_RGBA, 0, A<0>, kTol},
                                   {OUT_ATTR_RGBA, 1, A<1>, kTol},
                                   {OUT_ATTR_RGBA, 2, A<2>, kTol},
                                   {OUT_ATTR_RGBA, 3, A<3>, kTol},
                                   {OUT_NORMAL, 0, A<0>, kTol},
                                   {OUT_NORMAL, 1, A<1>, kTol},
                                   {OUT_NORMAL, 2, A<2>, kTol},
                                   {OUT_TANGENTS, 0, A<1>, kTol},
                                   {OUT_TANGENTS, 1, A<2>, kTol},
                                   {OUT_TANGENTS, 2, A<3>, kTol},
                                   {OUT_TANGENTS, 3, G<0>, kTol},
                                   {OUT_TANGENTS, 4, G<1>, kTol},
                                   {OUT_TANGENTS, 5, Three, kTol},
                                   {OUT_CURVATURE, 0, A1<0>, kTol},
                                   {OUT_CURVATURE, 1, A1<1>, kTol},
                                   {OUT_CURVATURE, 2, A1<2>, kTol},
                                   {OUT_CURVATURE, 3, A1<3>, kTol},
                                   {OUT_CURVATURE, 4, A2<0>, kTol},
                                   {OUT_CURVATURE, 5, A2<1>, kTol},
                                   {OUT_CURVATURE, 6, A2<2>, kTol},
                                   {OUT_CURVATURE, 7, A2<3>, kTol},
                                   {OUT_TENSOR2, 0, G<1>, kTol},
                                   {OUT_TENSOR2, 1, G<0>, kTol},
                                   {OUT_TENSOR2, 2, MinusOne, kTol},
                                   {OUT_TENSOR3, 0, A<3>, kTol},
                                   {OUT_TENSOR3, 1, A<2>, kTol},
                                   {OUT_TENSOR3, 2, A<1>, kTol},
                                   {OUT_TENSOR3, 3, A<0>, kTol},
                                   // The custom callback draws the soup with its rgba as the colour; alpha
                                   // lies in [1, 2], so clamping would show.
                                   {OUT_CUSTOM, 0, A<0>, kTol},
                                   {OUT_CUSTOM, 1, A<1>, kTol},
                                   {OUT_CUSTOM, 2, A<2>, kTol},
                                   {OUT_CUSTOM, 3, A<3>, kTol}};

using QueryGroups = GLTest;

TEST_F(QueryGroups, EveryGroupAndTheCustomTargetShowTheSameSurface)
{
    // A failed ASSERT leaves the test before the clearing at its end, so the list is emptied here
    // as well.
    Soups().clear();
    auto m = std::make_unique<CIntManager>();
    // The list is passed without a length, so LIST_END has to close it. Its order differs from
    // that of kAll, whose rows name their kind.
    const int kinds[] = {OUT_TENSOR3, OUT_CUSTOM,    OUT_CURVATURE, OUT_NORMAL, OUT_TANGENTS,
                         OUT_TENSOR2, OUT_ATTR_RGBA, OUT_ATTR_RG,   OUT_DEPTH,  LIST_END};
    ASSERT_EQ(m->SetOutputs(kinds), 0);
    ASSERT_EQ(m->SetInputBindings(SoupBindings()), 0);
    // Nine targets at four to a group need three groups, since two would hold only eight.
    ASSERT_EQ(m->m_iNumGroups, 3);
    ASSERT_EQ(m->m_Groups[0].iNumTargets, 4) << "group 0 fills 4 colour attachments";
    ASSERT_EQ(m->m_iNumTargets, 9);
    const Soup a = MakeLayeredSoup(1500, 5), b = MakeLayeredSoup(1500, 6);
    // Both soups get the same deformation, so the expected values hold whichever of them wins a
    // pixel.
    for (const Soup* s : {&a, &b})
    {
        CIntObj* pObj = AddSoup(*m, *s);
        ASSERT_NE(pObj, nullptr);
        ASSERT_EQ(pObj->SetPSDeform(kDerivedFromAttributes), 0) << (pObj->m_szBuildLog ? pObj->m_szBuildLog : "");
    }
    // Set before the reference is rendered and the queries run, so that both see the same view.
    LoadCamera(Camera::Perspective, m.get());
    const Image ref = RenderReference({&a, &b});
    // Corners are inclusive, hence the - 1: side 40 spans x 280 to 319 and y 250 to 289. More than
    // half the pixels must be covered, over 800 of 1600; for side 1 the integer division gives 0,
    // so the single pixel must be covered.
    for (int r : {1, 40})
        EXPECT_GT(CompareWithReference(Query(*m, 280, 250, 280 + r - 1, 250 + r - 1), ref, kAll, {&a, &b}, {},
                                       "all kinds, region side " + std::to_string(r)),
                  r * r / 2);
    // Locals are destroyed in reverse order, which would end the soups before the manager; the
    // reset makes the manager go first.
    m.reset();
    Soups().clear();
}
} // namespace
