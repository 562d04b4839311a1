// Layout plan without a GL context: the worked layouts, and the rules every
// plan keeps whatever the choice of kinds and the colour-attachment count.
#include "layout/LayoutPlan.h"
#include "layout_cases.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

namespace
{
sqlayout::LAYOUTPLAN Plan(const std::vector<int>& kinds, int iAttachments, bool* pbOk = nullptr)
{
    std::vector<int> list = kinds;
    list.push_back(LIST_END);
    bool bSelected[OUT_NUM_KINDS];
    sqlayout::ReadKinds(list.data(), bSelected);
    sqlayout::LAYOUTPLAN plan;
    const bool bOk = sqlayout::PlanLayout(bSelected, iAttachments, &plan);
    if (pbOk != nullptr)
        *pbOk = bOk;
    else
        EXPECT_TRUE(bOk);
    return plan;
}

int Bits(unsigned u)
{
    int n = 0;
    for (; u != 0; u &= u - 1)
        ++n;
    return n;
}

TEST(LayoutPlan, WorkedExamplesArePlanned)
{
    for (const sqtest::LAYOUTCASE& c : sqtest::kLayoutCases)
    {
        SCOPED_TRACE(c.szName);
        const sqlayout::LAYOUTPLAN P = Plan(c.kinds, c.iAttachments);
        sqtest::ExpectLayout(c, P.Layout, P.Groups, P.iNumTargets, P.iNumGroups, P.iNumDerivedMaps, P.bAnyOutput);
    }
}

// The maps each group program samples, from the worked example with all
// eight kinds: the normal and tangent maps with the tangent frame and normal
// of group 0, the curvature and second-order tensor maps in group 1, the
// third-order tensor map alone in group 2; the position map everywhere.
TEST(LayoutPlan, GroupsSampleTheMapsOfTheirKinds)
{
    using namespace sqlayout;
    const LAYOUTPLAN P = Plan(
        {OUT_DEPTH, OUT_ATTR_RG, OUT_TANGENTS, OUT_ATTR_RGBA, OUT_NORMAL, OUT_CURVATURE, OUT_TENSOR2, OUT_TENSOR3}, 8);
    ASSERT_EQ(P.iNumGroups, 3);
    const unsigned uExpected[3] = {
        (1u << UNIT_POSITION) | (1u << UNIT_NORMAL) | (1u << UNIT_TANGENT),
        (1u << UNIT_POSITION) | (1u << UNIT_CURVATURE1) | (1u << UNIT_CURVATURE2) | (1u << UNIT_TENSOR2),
        (1u << UNIT_POSITION) | (1u << UNIT_TENSOR3),
    };
    for (int g = 0; g < 3; ++g)
        EXPECT_EQ(GroupUnits(P, g), uExpected[g]) << "group " << g;
    EXPECT_EQ(GroupFirstTarget(P, 1), 4);
    EXPECT_EQ(GroupFirstTarget(P, 2), 7);
    EXPECT_TRUE(NeedsGeometryPrograms(P));
    EXPECT_FALSE(NeedsGeometryPrograms(Plan({OUT_DEPTH, OUT_ATTR_RGBA, OUT_CUSTOM}, 8)));
}

// Every one of the 512 choices of kinds, for several attachment counts:
// groups are consecutive runs within the attachments and the sampler
// budget, every kind's channels are contiguous in one group, no channel is
// used twice, each group's last target has the free channels it reports, and
// OUT_CUSTOM (with other kinds) has the last target to itself.
std::string BrokenRules(const sqlayout::LAYOUTPLAN& P, int iAttachments)
{
    std::ostringstream err;
    std::set<int> used; // target * 4 + channel
    int iFirst = 0;
    for (int g = 0; g < P.iNumGroups; ++g)
    {
        const TARGETGROUP& G = P.Groups[g];
        if (G.iIndex != g || G.iNumTargets < 1 || G.iNumTargets > iAttachments)
            err << "group " << g << " has " << G.iNumTargets << " targets; ";
        if (Bits(sqlayout::GroupUnits(P, g)) > sqlayout::kSamplerBudget)
            err << "group " << g << " samples too many maps; ";
        int iLastUsed = 0;
        for (int k = 0; k < OUT_NUM_KINDS; ++k)
        {
            const OUTPUTLAYOUT& L = P.Layout[k];
            if (!L.bEnabled || L.iGroup != g)
                continue;
            if (L.iNumChannels != sqlayout::KindChannels(k))
                err << "kind " << k << " has " << L.iNumChannels << " channels; ";
            for (int i = 0; i < L.iNumChannels; ++i)
            {
                const int s = L.iTarget[i] * 4 + L.iChannel[i];
                if (L.iTarget[i] < iFirst || L.iTarget[i] >= iFirst + G.iNumTargets || !used.insert(s).second ||
                    (i > 0 && s != L.iTarget[i - 1] * 4 + L.iChannel[i - 1] + 1))
                    err << "kind " << k << " channel " << i << " misplaced; ";
                if (L.iTarget[i] == iFirst + G.iNumTargets - 1)
                    ++iLastUsed;
            }
        }
        if (G.iFreeChannels != 4 - iLastUsed)
            err << "group " << g << " reports " << G.iFreeChannels << " free channels; ";
        iFirst += G.iNumTargets;
    }
    const bool bOwnCustomTarget = P.bOutputs[OUT_CUSTOM] && P.bAnyOutput;
    if (P.iNumTargets != iFirst + (bOwnCustomTarget ? 1 : 0))
        err << P.iNumTargets << " targets for groups of " << iFirst << "; ";
    if (P.Layout[OUT_CUSTOM].bEnabled)
        err << "OUT_CUSTOM is packed; ";
    return err.str();
}

TEST(LayoutPlan, EveryChoiceKeepsTheLayoutRules)
{
    for (int iAttachments : {1, 2, 3, 4, 8, 16})
        for (int mask = 0; mask < (1 << OUT_NUM_KINDS); ++mask)
        {
            std::vector<int> kinds;
            for (int k = 0; k < OUT_NUM_KINDS; ++k)
                if (mask & (1 << k))
                    kinds.push_back(k);
            bool bOk = false;
            const sqlayout::LAYOUTPLAN P = Plan(kinds, iAttachments, &bOk);
            // One target holds 4 channels: tangents (6) and curvature (8)
            // need two.
            const bool bTooWide = iAttachments < 2 && (mask & ((1 << OUT_TANGENTS) | (1 << OUT_CURVATURE)));
            ASSERT_EQ(bOk, !bTooWide) << "kinds " << mask << ", " << iAttachments << " attachments";
            if (bOk)
            {
                EXPECT_EQ(BrokenRules(P, iAttachments), "") << "kinds " << mask << ", " << iAttachments;
            }
        }
}
} // namespace
