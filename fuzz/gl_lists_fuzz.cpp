// Fuzz target: output-kind and binding lists, read as 32-bit integers that
// always end in LIST_END within the array. Checks the layout's invariants.
#include "gl_context.h"
#include <surfquery/IntManager.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
void CheckLayout(const CIntManager& m)
{
    // Both counts must be in range before the loop below indexes m_Groups, which has 16 entries.
    if (m.m_iNumTargets < 1 || m.m_iNumTargets > 16 || m.m_iNumGroups < 1 || m.m_iNumGroups > 16)
        std::abort();
    int iTargets = 0;
    for (int g = 0; g < m.m_iNumGroups; ++g)
    {
        const TARGETGROUP& G = m.m_Groups[g];
        if (G.iIndex != g || G.iNumTargets < 1 || G.iNumTargets > m.m_iMaxColorAttachments || G.iFreeChannels < 0 ||
            G.iFreeChannels > 4)
            std::abort();
        iTargets += G.iNumTargets;
    }
    // The groups may cover fewer targets than exist, because OUT_CUSTOM takes a last target
    // outside them.
    if (iTargets > m.m_iNumTargets)
        std::abort();
    for (int k = 0; k < OUT_NUM_KINDS; ++k)
    {
        const OUTPUTLAYOUT& L = m.m_Layout[k];
        if (!L.bEnabled)
            continue;
        // Channels are held to the grouped targets, so none may lie in the OUT_CUSTOM one.
        for (int i = 0; i < L.iNumChannels; ++i)
            if (L.iTarget[i] < 0 || L.iTarget[i] >= iTargets || L.iChannel[i] < 0 || L.iChannel[i] > 3)
                std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t iSize)
{
    static bool bContext = sqtest::EnsureContext();
    static CIntManager* pManager = bContext ? new CIntManager : nullptr;
    if (pManager == nullptr || !pManager->m_bReady)
        std::abort();
    // The extra entry leaves room for the terminator: 10 bytes give 3 entries, 2 of them read from
    // the input, and the last 2 bytes are dropped.
    std::vector<int> values(iSize / 4 + 1, LIST_END);
    std::memcpy(values.data(), pData, (iSize / 4) * 4);
    // 255 lacks bit 0x100 and becomes 255 % 14 = 3, so LIST_END can stand only at the end; 256 has
    // the bit and is kept.
    for (int& v : values) // small values make meaningful lists more likely
        v = (v & 0x100) ? v : (v % 14);
    values.back() = LIST_END;
    if (pManager->SetOutputs(values.data()) == 0)
        CheckLayout(*pManager);
    // 5 values give 3 pairs: two filled, the last for the terminator.
    std::vector<INPUTBINDING> pairs(values.size() / 2 + 1);
    for (size_t i = 0; i + 1 < values.size(); i += 2)
        pairs[i / 2] = {values[i], values[i + 1]};
    pairs.back() = {LIST_END, 0};
    const int iResult = pManager->SetInputBindings(pairs.data());
    if (iResult != 0 && iResult != -1)
        std::abort();
    return 0;
}
