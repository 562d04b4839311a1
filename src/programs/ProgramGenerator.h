// The program generator's set of one object's programs, built apart from
// the object and published into its slots in one step. Internal header.
#ifndef SURFQUERY_PROGRAMGENERATOR_H
#define SURFQUERY_PROGRAMGENERATOR_H

#include "layout/LayoutPlan.h"
#include "programs/ProgramOwner.h"

#include <algorithm>

class CIntObj;

namespace sqprog
{
/// Every program of one object with its uniform locations (-1 where the
/// program lacks the uniform or was not built).
struct PROGRAMSET
{
    CProgram PreDeform;                    ///< built when the object holds a pre-deformation source
    CProgram PreDeformStore;               ///< its vertex-stage store variant, where the driver has one
    CProgram Groups[sqlayout::kMaxGroups]; ///< one per target group, slot = group number
    CProgram Render;
    int iPreDeformVtMapSize = -1;
    int iPreDeformStoreVtMapSize = -1;
    int iPreDeformStoreImage = -1;
    int iGroupVtMapSize[sqlayout::kMaxGroups];
    int iRenderVtMapSize = -1;

    PROGRAMSET() { std::fill(iGroupVtMapSize, iGroupVtMapSize + sqlayout::kMaxGroups, -1); }
};

/// Generates and builds every program of Obj for the layout plan (one group
/// program per group of the plan) and the manager's current bindings into
/// set, leaving Obj's programs as they are. Obj.m_szBuildLog is cleared
/// first and says why on failure. Returns 0; -1 a program did not
/// build, a template could not be read, the colour attachments cannot hold
/// the layout or an allocation failed; -2 no attribute on the index slot.
int GenerateProgramSet(CIntObj& Obj, const sqlayout::LAYOUTPLAN& plan, PROGRAMSET& set);

/// Puts every program of set into Obj's slots with its locations; the
/// programs the slots held are deleted, slots set has no program for are
/// emptied. set is empty afterwards.
void PublishProgramSet(PROGRAMSET& set, CIntObj& Obj);

/// Completes target group g (see CIntObj::FlushTargetGroup) and builds its
/// program into program, its g_iVtMapSize location into iLocation.
bool FlushGroup(CIntObj& Obj, int g, int t, int c, char** pszGroupVS, char** pszGroupFS, const char* szOutLines,
                const bool* pbFetch, bool bLast, CProgram& program, int& iLocation);
} // namespace sqprog

#endif
