// The worked output layouts, shared by the layout tests with and without a
// GL context: each choice of kinds with the targets, groups and (target,
// channel) places it must give.
#ifndef SURFQUERY_TESTS_LAYOUT_CASES_H
#define SURFQUERY_TESTS_LAYOUT_CASES_H

#include <surfquery/IntManager.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace sqtest
{
// The expected place of one kind. The pairs follow the order of the kind's channels, and their
// number is the channel count the layout must record.
struct PLACE
{
    int iKind;
    std::vector<std::pair<int, int>> channels; // (target, channel)
};

struct LAYOUTCASE
{
    const char* szName;
    // The layout test copies this into m_iMaxColorAttachments before it lays the kinds out.
    int iAttachments;
    std::vector<int> kinds; // without the terminator
    // Can exceed the targets of the groups taken together: in "all nine, custom last" the groups
    // hold 4 + 3 + 1 = 8 and the custom output brings the total to 9. With the custom output alone
    // the total stays 1.
    int iNumTargets;
    // Each entry reads index, number of targets, free channels. For example {1, 3, 1} is group 1
    // with three targets, in which 11 of 12 channels are used.
    std::vector<TARGETGROUP> groups;
    // Must name every kind that ends up enabled, because ExpectLayout compares the number of
    // enabled kinds with the size of this list.
    std::vector<PLACE> places;
};

// Gives n consecutive channels from channel c0 of target t0, four to a target. Run(0, 3, 6) yields
// (0,3), (1,0), (1,1), (1,2), (1,3), (2,0), so a kind may straddle targets.
inline std::vector<std::pair<int, int>> Run(int t0, int c0, int n)
{
    std::vector<std::pair<int, int>> v;
    for (int i = 0; i < n; ++i)
        v.push_back({t0 + (c0 + i) / 4, (c0 + i) % 4});
    return v;
}

// The first five kinds use 1 + 2 + 6 + 4 + 3 = 16 channels and fill targets 0 to 3. Curvature then
// starts at target 4, and the second tensor kind starts at target 7 although channel 3 of target 6
// is free. It must stay defined ahead of kLayoutCases, which copies from it during initialization.
inline const std::vector<PLACE> kAllEight = {
    {OUT_DEPTH, Run(0, 0, 1)},     {OUT_ATTR_RG, Run(0, 1, 2)}, {OUT_TANGENTS, Run(0, 3, 6)},
    {OUT_ATTR_RGBA, Run(2, 1, 4)}, {OUT_NORMAL, Run(3, 1, 3)},  {OUT_CURVATURE, Run(4, 0, 8)},
    {OUT_TENSOR2, Run(6, 0, 3)},   {OUT_TENSOR3, Run(7, 0, 4)},
};

// The order of the request does not matter: shuffled and sorted lists share kAllEight. A repeated
// OUT_DEPTH takes one place, and values such as -1 and 42 are ignored. An empty choice still has
// one target with four free channels. A group may close with channels free, as in "tangents then
// curvature", where group 0 ends with 2.
inline const LAYOUTCASE kLayoutCases[] = {
    {"rgba only", 8, {OUT_ATTR_RGBA}, 1, {{0, 1, 0}}, {{OUT_ATTR_RGBA, Run(0, 0, 4)}}},
    {"nothing", 8, {}, 1, {{0, 1, 4}}, {}},
    {"custom only", 8, {OUT_CUSTOM}, 1, {{0, 1, 4}}, {}},
    {"depth and custom", 8, {OUT_DEPTH, OUT_CUSTOM}, 2, {{0, 1, 3}}, {{OUT_DEPTH, Run(0, 0, 1)}}},
    {"ignored values", 8, {10, -1, 42}, 1, {{0, 1, 4}}, {}},
    {"budget closes a group",
     4,
     {OUT_TENSOR3, OUT_TANGENTS, OUT_NORMAL, OUT_TENSOR2},
     5,
     {{0, 3, 3}, {1, 2, 1}},
     {{OUT_TANGENTS, Run(0, 0, 6)},
      {OUT_NORMAL, Run(1, 2, 3)},
      {OUT_TENSOR2, Run(3, 0, 3)},
      {OUT_TENSOR3, Run(3, 3, 4)}}},
    {"all eight, 4 attachments",
     4,
     {OUT_TENSOR3, OUT_TENSOR2, OUT_CURVATURE, OUT_NORMAL, OUT_ATTR_RGBA, OUT_TANGENTS, OUT_ATTR_RG, OUT_DEPTH},
     8,
     {{0, 4, 0}, {1, 3, 1}, {2, 1, 0}},
     kAllEight},
    {"all eight, 8 attachments",
     8,
     {OUT_DEPTH, OUT_ATTR_RG, OUT_TANGENTS, OUT_ATTR_RGBA, OUT_NORMAL, OUT_CURVATURE, OUT_TENSOR2, OUT_TENSOR3},
     8,
     {{0, 4, 0}, {1, 3, 1}, {2, 1, 0}},
     kAllEight},
    {"all nine, custom last",
     8,
     {OUT_DEPTH, OUT_ATTR_RG, OUT_TANGENTS, OUT_ATTR_RGBA, OUT_CUSTOM, OUT_NORMAL, OUT_CURVATURE, OUT_TENSOR2,
      OUT_TENSOR3, OUT_DEPTH},
     9,
     {{0, 4, 0}, {1, 3, 1}, {2, 1, 0}},
     kAllEight},
    {"depth and normal share a target",
     4,
     {OUT_DEPTH, OUT_NORMAL},
     1,
     {{0, 1, 0}},
     {{OUT_DEPTH, Run(0, 0, 1)}, {OUT_NORMAL, Run(0, 1, 3)}}},
    {"hit after the others",
     4,
     {OUT_HIT, OUT_NORMAL, OUT_DEPTH},
     2,
     {{0, 2, 0}},
     {{OUT_DEPTH, Run(0, 0, 1)}, {OUT_NORMAL, Run(0, 1, 3)}, {OUT_HIT, Run(1, 0, 4)}}},
    {"every kind, 4 attachments",
     4,
     {OUT_HIT, OUT_TENSOR3, OUT_TENSOR2, OUT_CURVATURE, OUT_NORMAL, OUT_CUSTOM, OUT_ATTR_RGBA, OUT_TANGENTS,
      OUT_ATTR_RG, OUT_DEPTH},
     10,
     {{0, 4, 0}, {1, 3, 1}, {2, 2, 0}},
     {kAllEight[0],
      kAllEight[1],
      kAllEight[2],
      kAllEight[3],
      kAllEight[4],
      kAllEight[5],
      kAllEight[6],
      kAllEight[7],
      {OUT_HIT, Run(8, 0, 4)}}},
    {"tangents then curvature",
     4,
     {OUT_TANGENTS, OUT_CURVATURE},
     4,
     {{0, 2, 2}, {1, 2, 0}},
     {{OUT_TANGENTS, Run(0, 0, 6)}, {OUT_CURVATURE, Run(2, 0, 8)}}},
};

/// The face geometry maps a choice of kinds needs.
inline int DerivedMaps(const std::vector<int>& kinds)
{
    auto has = [&](int k)
    {
        for (int v : kinds)
            if (v == k)
                return true;
        return false;
    };
    // Tangents are tested first because they settle the count: with normal and curvature chosen as
    // well it stays 3. Without them, one map serves any mix of the other four kinds.
    if (has(OUT_TANGENTS))
        return 3;
    return (has(OUT_NORMAL) || has(OUT_CURVATURE) || has(OUT_TENSOR2) || has(OUT_TENSOR3)) ? 1 : 0;
}

/// Checks a recorded or planned layout against the case.
inline void ExpectLayout(const LAYOUTCASE& c, const OUTPUTLAYOUT* pLayout, const TARGETGROUP* pGroups, int iNumTargets,
                         int iNumGroups, int iNumDerivedMaps, bool bAnyOutput)
{
    EXPECT_EQ(iNumTargets, c.iNumTargets);
    EXPECT_EQ(iNumGroups, static_cast<int>(c.groups.size()));
    // Bounded by both counts, so when the number of groups is wrong, which is already reported
    // above, the loop does not read past the recorded groups.
    for (size_t g = 0; g < c.groups.size() && static_cast<int>(g) < iNumGroups; ++g)
    {
        EXPECT_EQ(pGroups[g].iIndex, c.groups[g].iIndex);
        EXPECT_EQ(pGroups[g].iNumTargets, c.groups[g].iNumTargets) << "group " << g;
        EXPECT_EQ(pGroups[g].iFreeChannels, c.groups[g].iFreeChannels) << "group " << g;
    }
    int iEnabled = 0;
    for (int k = 0; k < OUT_NUM_KINDS; ++k)
    {
        // Holds for disabled kinds too: each entry carries its own index as its kind.
        EXPECT_EQ(pLayout[k].iKind, k);
        iEnabled += pLayout[k].bEnabled ? 1 : 0;
    }
    // Together with the loop below, which requires each listed kind to be enabled, the equal count
    // shows that no unlisted kind is enabled.
    EXPECT_EQ(iEnabled, static_cast<int>(c.places.size()));
    // The custom output is never given channels, even when it is chosen; it shows only in the
    // number of targets.
    EXPECT_FALSE(pLayout[OUT_CUSTOM].bEnabled);
    for (const sqtest::PLACE& p : c.places)
    {
        const OUTPUTLAYOUT& L = pLayout[p.iKind];
        EXPECT_TRUE(L.bEnabled) << "kind " << p.iKind;
        // The sizes must agree before channels are compared one by one. A mismatch is reported
        // once and the check goes on with the next kind.
        if (!L.bEnabled || L.iNumChannels != static_cast<int>(p.channels.size()))
        {
            ADD_FAILURE() << "kind " << p.iKind << " has " << L.iNumChannels << " channels";
            continue;
        }
        for (size_t i = 0; i < p.channels.size(); ++i)
        {
            EXPECT_EQ(L.iTarget[i], p.channels[i].first) << "kind " << p.iKind << " channel " << i;
            EXPECT_EQ(L.iChannel[i], p.channels[i].second) << "kind " << p.iKind << " channel " << i;
        }
    }
    EXPECT_EQ(iNumDerivedMaps, DerivedMaps(c.kinds));
    bool bAny = false;
    // Only a kind inside the range and other than custom counts as an output, so "custom only"
    // expects false and "depth and custom" expects true.
    for (int k : c.kinds)
        bAny = bAny || (k >= 0 && k < OUT_NUM_KINDS && k != OUT_CUSTOM);
    EXPECT_EQ(bAnyOutput, bAny);
}
} // namespace sqtest

#endif
