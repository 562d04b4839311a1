// Output channel layout: packs the chosen kinds, four channels to a target,
// into RGBA float targets and cuts the targets into target groups bounded by
// the colour-attachment count and a budget of 4 attribute-map samplers.
#include "surfquery/IntManager.h"
#include "surfquery/IntObj.h"

#include <cstring>

namespace
{
// Channel count and sampler weight of each kind; OUT_CUSTOM is not packed.
const int kChannels[OUT_NUM_KINDS] = {1, 2, 6, 4, 0, 3, 8, 3, 4};
const int kWeights[OUT_NUM_KINDS] = {0, 0, 2, 0, 0, 1, 2, 1, 1};
const int kWalkOrder[] = {OUT_DEPTH,  OUT_ATTR_RG,   OUT_TANGENTS, OUT_ATTR_RGBA,
                          OUT_NORMAL, OUT_CURVATURE, OUT_TENSOR2,  OUT_TENSOR3};
const int kSamplerBudget = 4;

struct LAYOUT
{
    bool bOutputs[OUT_NUM_KINDS];
    OUTPUTLAYOUT Layout[OUT_NUM_KINDS];
    TARGETGROUP Groups[16];
    int iLastTarget;
    int iLastGroup;
    bool bAnyOutput;
};

// The walk. Returns false when a kind cannot be placed (a fresh group has
// too few channels) or the layout needs more than 16 targets or groups.
bool Walk(const bool* bOutputs, int iMaxAttachments, LAYOUT& L)
{
    std::memset(&L, 0, sizeof(L));
    for (int k = 0; k < OUT_NUM_KINDS; ++k)
    {
        L.bOutputs[k] = bOutputs[k];
        L.Layout[k].iKind = k;
    }
    int g = 0, t = 0, p = 0, c = 0, b = 1;
    for (int k : kWalkOrder)
    {
        if (!bOutputs[k])
            continue;
        const int n = kChannels[k], w = kWeights[k];
        if (n > iMaxAttachments * 4)
            return false;
        if ((iMaxAttachments - p) * 4 - c < n || b + w > kSamplerBudget)
        {
            L.Groups[g] = {g, p + 1, 4 - c};
            t = t + 1, g = g + 1, p = 0, c = 0, b = 1;
        }
        b += w;
        OUTPUTLAYOUT& R = L.Layout[k];
        R.iNumChannels = n;
        R.iGroup = g;
        for (int i = 0; i < n; ++i)
        {
            if (c == 4)
                c = 0, t = t + 1, p = p + 1;
            if (t >= 16)
                return false;
            R.iChannel[i] = c;
            R.iTarget[i] = t;
            c = c + 1;
        }
        R.bEnabled = true;
    }
    L.Groups[g] = {g, p + 1, 4 - c};
    for (int k = 0; k < OUT_NUM_KINDS; ++k)
        if (k != OUT_CUSTOM && bOutputs[k])
            L.bAnyOutput = true;
    if (bOutputs[OUT_CUSTOM] && L.bAnyOutput)
        t = t + 1;
    if (t >= 16 || g >= 16)
        return false;
    L.iLastTarget = t;
    L.iLastGroup = g;
    return true;
}

int DerivedMapCount(const bool* bOutputs)
{
    if (bOutputs[OUT_TANGENTS])
        return 3;
    if (bOutputs[OUT_NORMAL] || bOutputs[OUT_CURVATURE] || bOutputs[OUT_TENSOR2] || bOutputs[OUT_TENSOR3])
        return 1;
    return 0;
}
} // namespace

int CIntManager::SetOutputs(const int* kinds)
{
    if (kinds == nullptr || !m_bReady)
        return -1;
    bool bSelected[OUT_NUM_KINDS] = {};
    for (const int* p = kinds; *p != LIST_END; ++p)
        if (*p >= 0 && *p < OUT_NUM_KINDS)
            bSelected[*p] = true;

    // Walk into a scratch layout first: a list that cannot be laid out
    // changes nothing.
    LAYOUT L;
    if (!Walk(bSelected, m_iMaxColorAttachments, L))
        return -1;
    std::memcpy(m_bOutputs, L.bOutputs, sizeof(m_bOutputs));
    std::memcpy(m_Layout, L.Layout, sizeof(m_Layout));
    std::memcpy(m_Groups, L.Groups, sizeof(m_Groups));
    m_bAnyOutput = L.bAnyOutput;

    for (CIntObj* pObj : m_Objects)
        if (pObj->ReleasePrograms() != 0 || pObj->BuildPrograms() != 0)
            return -1;

    DeleteTargets();
    m_iNumTargets = L.iLastTarget + 1;
    m_iNumGroups = L.iLastGroup + 1;
    CreateTargets();

    for (CIntObj* pObj : m_Objects)
        pObj->ReleaseAttributeMaps();
    m_iNumDerivedMaps = DerivedMapCount(m_bOutputs);
    for (CIntObj* pObj : m_Objects)
        if (pObj->CreateAttributeMaps() != 0)
            return -1;
    return 0;
}
