// The hit stage: the texts that make the query program of the group holding
// OUT_HIT find each drawn triangle in the object's triangle list (the vertex
// stage writes its index and hit code, hitcode.glsl; the fragment stage runs
// the search hitps.glsl), the output lines of OUT_HIT, and the maps the
// search reads. Internal header.
#ifndef SURFQUERY_HITSTAGE_H
#define SURFQUERY_HITSTAGE_H

#include <GL/glew.h>

#include <string>
#include <vector>

class CIntObj;

namespace sqhit
{
/// Texture units of the maps the hit search reads: the face index map on
/// kFirstUnit, the adjacent-face map on kFirstUnit + 1, the adjacency offset
/// map on kFirstUnit + 2. Past the attribute maps (0 .. 7) and the
/// deformation textures (8 .. 15).
constexpr int kFirstUnit = 16;
constexpr int kNumUnits = 3;

/// The version line the query templates open with, and the one the hit
/// group's stages are compiled at instead (flat varyings, unsigned
/// integers).
const char* const kTemplateVersion = "#version 120\n";
const char* const kHitVersion = "#version 130\n";

/// True when the current context compiles GLSL 1.30 with room for the
/// search's samplers: OpenGL 3.0 or later, GLSL 1.30 or later, at least
/// kNumUnits fragment-stage texture units and kFirstUnit + kNumUnits + 2
/// combined units (the last two are the display pass's).
bool DriverRunsHitSearch();

/// True when the current context also runs the corner mix (cornermix.glsl):
/// DriverRunsHitSearch, and the fragment stage reaches the units up to
/// kFirstUnit + kNumUnits - 1 (the attribute maps and the hit maps both).
bool DriverRunsCornerMix();

/// The texts of the hit group's program, from the manager's declarations
/// (szPSDecl: m_szPSDeformDecl), its varying writes (szVaryingWrite:
/// m_szVaryingWrite), the GLSL built-in the index slot is read from, the
/// hit code (szCode: hitcode.glsl) and the fragment search (szSearch:
/// hitps.glsl):
/// - VSDecl: the vertex stage's "[@2]" text: szPSDecl, szCode and the hit
///   varyings' declarations (flat g_fHitVertex, smooth g_vHitCode0 .. 1);
/// - VaryingWrite: the vertex stage's "[@15]" text: szVaryingWrite, then the
///   vertex's rounded index into g_fHitVertex and its code into the codes;
/// - FSDecl: the fragment stage's "[@2]" text: szPSDecl, the texel
///   addressing, szCode and szSearch (the hit varyings and fHitFace).
/// The templates' version lines are the caller's (kHitVersion).
struct HITTEXTS
{
    std::string VSDecl, VaryingWrite, FSDecl;
};
HITTEXTS MakeHitTexts(const char* szPSDecl, const char* szVaryingWrite, const char* szIndexBuiltin, const char* szCode,
                      const char* szSearch);

/// The line that opens the output lines of the group reporting OUT_HIT:
/// fHitFace's result, which HitRightHandSides read.
const char* const kHitFaceLine = "  vec3 vHitFace = fHitFace();\n";

/// The right-hand sides of OUT_HIT's four channels, in channel order, for
/// the object with id iId: the id, the triangle index (-1 where no list
/// triangle matched), b1, b2 (after kHitFaceLine).
std::vector<std::string> HitRightHandSides(int iId);

/// Points the hit search's samplers of the linked program hProgram at their
/// units. Leaves no program current.
void PointHitSamplers(GLhandleARB hProgram);

/// Binds the object's face index, adjacent-face and adjacency offset maps on
/// the hit search's units, each with sampler object 0 (a caller's
/// mipmapping sampler would make the one-level maps incomplete). Leaves
/// kFirstUnit + kNumUnits - 1 active.
void BindHitMaps(const CIntObj& Obj);
} // namespace sqhit

#endif
