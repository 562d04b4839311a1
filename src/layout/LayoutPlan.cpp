// Output layout plan: the one walk that packs the chosen kinds into targets
// and target groups, and the readers of a plan.
#include "layout/LayoutPlan.h"

#include <cstring>

namespace sqlayout
{
namespace
{
// Channel count and sampled map units of each kind, indexed by kind.
const int kChannels[OUT_NUM_KINDS] = {1, 2, 6, 4, 0, 3, 8, 3, 4, 4};
const unsigned kUnits[OUT_NUM_KINDS] = {
    0u,                                                // OUT_DEPTH
    0u,                                                // OUT_ATTR_RG
    (1u << UNIT_NORMAL) | (1u << UNIT_TANGENT),        // OUT_TANGENTS: the binormal needs the normal
    0u,                                                // OUT_ATTR_RGBA
    0u,                                                // OUT_CUSTOM
    1u << UNIT_NORMAL,                                 // OUT_NORMAL
    (1u << UNIT_CURVATURE1) | (1u << UNIT_CURVATURE2), // OUT_CURVATURE
    1u << UNIT_TENSOR2,                                // OUT_TENSOR2
    1u << UNIT_TENSOR3,                                // OUT_TENSOR3
    0u,                                                // OUT_HIT: its maps are read on units of their own
};
// OUT_CUSTOM is left out because PlanLayout gives it a target of its own after the walk. The order
// decides which target and channels each kind gets, so moving an entry changes the layout.
const int kWalkOrder[] = {OUT_DEPTH,     OUT_ATTR_RG, OUT_TANGENTS, OUT_ATTR_RGBA, OUT_NORMAL,
                          OUT_CURVATURE, OUT_TENSOR2, OUT_TENSOR3,  OUT_HIT};

int Weight(int iKind)
{
    int n = 0;
    // u &= u - 1 clears the lowest set bit, so the loop runs once per unit: binary 1010 becomes
    // 1000, then 0, giving 2.
    for (unsigned u = KindUnits(iKind); u != 0; u &= u - 1)
        ++n;
    return n;
}

// Not a sum: tangents give 3 whatever else is chosen; otherwise one or more of the four kinds
// listed below give 1.
int DerivedMapCount(const bool* bOutputs)
{
    if (bOutputs[OUT_TANGENTS])
        return 3;
    for (int k : {OUT_NORMAL, OUT_CURVATURE, OUT_TENSOR2, OUT_TENSOR3})
        if (bOutputs[k])
            return 1;
    return 0;
}
} // namespace

int KindChannels(int iKind)
{
    return iKind >= 0 && iKind < OUT_NUM_KINDS ? kChannels[iKind] : 0;
}

unsigned KindUnits(int iKind)
{
    return iKind >= 0 && iKind < OUT_NUM_KINDS ? kUnits[iKind] : 0u;
}

bool IsDerivedKind(int iKind)
{
    return KindUnits(iKind) != 0u;
}

// kinds must not be null and must end with LIST_END. Other values outside the kind range are
// skipped, and a repeated kind has no further effect.
void ReadKinds(const int* kinds, bool* bOutputs)
{
    for (int k = 0; k < OUT_NUM_KINDS; ++k)
        bOutputs[k] = false;
    for (const int* p = kinds; *p != LIST_END; ++p)
        if (*p >= 0 && *p < OUT_NUM_KINDS)
            bOutputs[*p] = true;
}

// On false, *pPlan may be half filled and must not be used. bOutputs must not point into *pPlan,
// which is cleared before bOutputs is read. With no kind chosen the plan still has one target and
// one group.
bool PlanLayout(const bool* bOutputs, int iMaxAttachments, LAYOUTPLAN* pPlan)
{
    LAYOUTPLAN& P = *pPlan;
    std::memset(&P, 0, sizeof(P));
    for (int k = 0; k < OUT_NUM_KINDS; ++k)
    {
        P.bOutputs[k] = bOutputs[k];
        P.Layout[k].iKind = k;
    }
    // g: group, t: target (among all), p: target inside its group, c:
    // channels used in target t, b: samplers of the group.
    int g = 0, t = 0, p = 0, c = 0, b = 1;
    for (int k : kWalkOrder)
    {
        if (!bOutputs[k])
            continue;
        const int n = kChannels[k], w = Weight(k);
        if (n > iMaxAttachments * 4)
            return false;
        // A kind is not split between groups. Example with 2 attachments and depth, RG and
        // tangents chosen: the first two use 3 channels, leaving 2 * 4 - 3 = 5, too few for 6.
        // Group 0 closes with 1 target and 1 free channel, and tangents fill target 1 and two
        // channels of target 2.
        if ((iMaxAttachments - p) * 4 - c < n || b + w > kSamplerBudget)
        {
            P.Groups[g] = {g, p + 1, 4 - c};
            t = t + 1, g = g + 1, p = 0, c = 0, b = 1;
        }
        // A unit that two kinds share is counted for each of them, so b may exceed the number of
        // bits GroupUnits sets but is never below it.
        b += w;
        OUTPUTLAYOUT& R = P.Layout[k];
        R.iNumChannels = n;
        R.iGroup = g;
        for (int i = 0; i < n; ++i)
        {
            // The next target opens only when another channel needs it, so a kind that ends on
            // channel 3 leaves no empty target behind.
            if (c == 4)
                c = 0, t = t + 1, p = p + 1;
            if (t >= kMaxTargets)
                return false;
            R.iChannel[i] = c;
            R.iTarget[i] = t;
            c = c + 1;
        }
        R.bEnabled = true;
    }
    P.Groups[g] = {g, p + 1, 4 - c};
    for (int k = 0; k < OUT_NUM_KINDS; ++k)
        if (k != OUT_CUSTOM && bOutputs[k])
            P.bAnyOutput = true;
    // Alone, the custom kind uses target 0; otherwise it takes the target after the last group's,
    // which is counted in iNumTargets but in no group.
    if (bOutputs[OUT_CUSTOM] && P.bAnyOutput)
        t = t + 1;
    if (t >= kMaxTargets || g >= kMaxGroups)
        return false;
    P.iNumTargets = t + 1;
    P.iNumGroups = g + 1;
    P.iNumDerivedMaps = DerivedMapCount(bOutputs);
    return true;
}

int GroupFirstTarget(const LAYOUTPLAN& plan, int g)
{
    int iFirst = 0;
    for (int i = 0; i < g && i < plan.iNumGroups; ++i)
        iFirst += plan.Groups[i].iNumTargets;
    return iFirst;
}

bool KindInGroup(const LAYOUTPLAN& plan, int iKind, int g)
{
    return iKind >= 0 && iKind < OUT_NUM_KINDS && plan.Layout[iKind].bEnabled && plan.Layout[iKind].iGroup == g;
}

unsigned GroupUnits(const LAYOUTPLAN& plan, int g)
{
    unsigned uUnits = 1u << UNIT_POSITION;
    for (int k = 0; k < OUT_NUM_KINDS; ++k)
        if (KindInGroup(plan, k, g))
            uUnits |= KindUnits(k);
    return uUnits;
}

bool NeedsGeometryPrograms(const LAYOUTPLAN& plan)
{
    for (int k = 0; k < OUT_NUM_KINDS; ++k)
        if (plan.bOutputs[k] && IsDerivedKind(k))
            return true;
    return false;
}

LAYOUTPLAN CurrentPlan(const CIntManager& man)
{
    // P is not initialised, so each member must be copied here; a new member of LAYOUTPLAN has to
    // be added to RecordPlan too.
    LAYOUTPLAN P;
    std::memcpy(P.bOutputs, man.m_bOutputs, sizeof(P.bOutputs));
    P.bAnyOutput = man.m_bAnyOutput;
    std::memcpy(P.Layout, man.m_Layout, sizeof(P.Layout));
    std::memcpy(P.Groups, man.m_Groups, sizeof(P.Groups));
    P.iNumTargets = man.m_iNumTargets;
    P.iNumGroups = man.m_iNumGroups;
    P.iNumDerivedMaps = man.m_iNumDerivedMaps;
    return P;
}

void RecordPlan(const LAYOUTPLAN& plan, CIntManager& man)
{
    std::memcpy(man.m_bOutputs, plan.bOutputs, sizeof(man.m_bOutputs));
    man.m_bAnyOutput = plan.bAnyOutput;
    std::memcpy(man.m_Layout, plan.Layout, sizeof(man.m_Layout));
    std::memcpy(man.m_Groups, plan.Groups, sizeof(man.m_Groups));
    man.m_iNumTargets = plan.iNumTargets;
    man.m_iNumGroups = plan.iNumGroups;
    man.m_iNumDerivedMaps = plan.iNumDerivedMaps;
}
} // namespace sqlayout
