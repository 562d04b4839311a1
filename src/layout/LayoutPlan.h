// The output layout plan: one walk over the chosen output kinds packs their
// channels, four to a target, into RGBA float targets and cuts the targets
// into target groups. Pure (no GL): SetOutputs records the plan in the
// manager, the program generator emits each group's program from it and the
// query pass binds each group's targets and attribute maps by it.
// Internal header.
#ifndef SURFQUERY_LAYOUTPLAN_H
#define SURFQUERY_LAYOUTPLAN_H

#include "surfquery/IntManager.h"

class CIntManager;

namespace sqlayout
{
/// Most output targets, and most target groups, of a layout.
constexpr int kMaxTargets = 16;
constexpr int kMaxGroups = 16;
// The public records hold one entry per target and per group.
static_assert(sizeof(CIntManager::m_uTargets) / sizeof(GLuint) == kMaxTargets, "one output texture per target");
static_assert(sizeof(CIntManager::m_eDrawBuffers) / sizeof(GLenum) == kMaxTargets, "one draw buffer per target");
static_assert(sizeof(CIntManager::m_uResultBuffers) / sizeof(GLuint) == kMaxTargets, "one readback per target");
static_assert(sizeof(CIntManager::m_Groups) / sizeof(TARGETGROUP) == kMaxGroups, "one record per group");
/// Attribute maps one group program may sample in its vertex stage, the
/// position map every program reads included.
constexpr int kSamplerBudget = 4;

/// Texture units of the attribute maps the group programs sample: sampler
/// "s<u>" reads the map on unit u.
enum
{
    UNIT_POSITION = 0,
    UNIT_NORMAL = 1,
    UNIT_TEXCOORD = 2,
    UNIT_TANGENT = 3,
    UNIT_CURVATURE1 = 4,
    UNIT_CURVATURE2 = 5,
    UNIT_TENSOR2 = 6,
    UNIT_TENSOR3 = 7
};

/// A whole layout: exactly what the manager records of it (m_bOutputs,
/// m_bAnyOutput, m_Layout, m_Groups, m_iNumTargets, m_iNumGroups,
/// m_iNumDerivedMaps).
struct LAYOUTPLAN
{
    bool bOutputs[OUT_NUM_KINDS];       ///< selection flag of each kind
    bool bAnyOutput;                    ///< a kind other than OUT_CUSTOM is selected
    OUTPUTLAYOUT Layout[OUT_NUM_KINDS]; ///< where each kind's channels lie
    TARGETGROUP Groups[kMaxGroups];     ///< the first iNumGroups are meaningful
    int iNumTargets;                    ///< OUT_CUSTOM's own target included
    int iNumGroups;
    int iNumDerivedMaps; ///< face geometry maps per object: 3 with tangents, 1 with another derived kind, else 0
};

/// Channel count of a kind (0 for OUT_CUSTOM, which takes a whole target,
/// and for values outside 0..9).
int KindChannels(int iKind);
/// The attribute-map units a group program samples for a kind (bit u: unit
/// u); the kind's sampler weight is the number of bits. 0 for kinds that
/// read no map beyond the position map.
unsigned KindUnits(int iKind);
/// True for the kinds whose maps the geometry programs compute: tangents,
/// normal, curvature and both tensors.
bool IsDerivedKind(int iKind);

/// Reads kinds up to LIST_END into bOutputs (OUT_NUM_KINDS flags): 0..9
/// select a kind, other values are skipped, repeats change nothing.
void ReadKinds(const int* kinds, bool* bOutputs);

/// The walk. Kinds are placed in the fixed order 0, 1, 2, 3, 5, 6, 7, 8, 9; a
/// kind opens a new group when the group's iMaxAttachments targets have too
/// few free channels for it or its maps would take the group past
/// kSamplerBudget samplers. OUT_CUSTOM gets a target of its own after the
/// packed channels (target 0, which group 0 also reports, when it is alone).
/// An empty selection gives one group of one empty target.
/// Returns true with *pPlan filled; false (pPlan undefined) when a selected
/// kind needs more channels than one group holds (iMaxAttachments < 2 for
/// tangents or curvature) or the layout needs more than 16 targets.
bool PlanLayout(const bool* bOutputs, int iMaxAttachments, LAYOUTPLAN* pPlan);

/// Index of group g's first target: the targets of the groups before it.
int GroupFirstTarget(const LAYOUTPLAN& plan, int g);
/// The attribute-map units group g's program samples (bit u: unit u): the
/// position map's unit always, plus the units of its kinds.
unsigned GroupUnits(const LAYOUTPLAN& plan, int g);
/// True when a selected kind lies in group g.
bool KindInGroup(const LAYOUTPLAN& plan, int iKind, int g);
/// True when the plan selects a kind the geometry programs compute.
bool NeedsGeometryPrograms(const LAYOUTPLAN& plan);

/// The layout the manager records now.
LAYOUTPLAN CurrentPlan(const CIntManager& man);
/// Records plan as the manager's layout (the fields listed at LAYOUTPLAN).
void RecordPlan(const LAYOUTPLAN& plan, CIntManager& man);
} // namespace sqlayout

#endif
