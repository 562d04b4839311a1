// The hit stage: the texts that make the query program of the group holding
// OUT_HIT find each drawn triangle in the object's triangle list (a geometry
// stage from hitgs.glsl between the group's vertex and fragment stages, and
// the search hitps.glsl in the fragment stage), the output lines of OUT_HIT,
// and the maps the search reads. Internal header.
#ifndef SURFQUERY_HITSTAGE_H
#define SURFQUERY_HITSTAGE_H

#include <GL/glew.h>

#include <string>
#include <vector>

class CIntManager;
class CIntObj;

namespace sqhit
{
/// Texture units of the maps the hit search reads: the face index map on
/// kFirstUnit, the adjacent-face map on kFirstUnit + 1, the adjacency offset
/// map on kFirstUnit + 2. Past the attribute maps (0 .. 7) and the
/// deformation textures (8 .. 15); every driver with geometry shaders has
/// at least 48 combined units, of which the display pass takes the last two.
constexpr int kFirstUnit = 16;
constexpr int kNumUnits = 3;

/// True when the current context runs GLSL 1.50 geometry shaders in the
/// compatibility profile with room for the stage's samplers: OpenGL 3.2 or
/// later, GLSL 1.50 or later, at least kNumUnits geometry-stage texture
/// units and kFirstUnit + kNumUnits + 2 combined units (the last two are the
/// display pass's).
bool DriverRunsGeometryShaders();

/// The texts of the hit group's program, from the manager's declarations
/// (szPSDecl: m_szPSDeformDecl, whose "varying <type> <name>;" lines name the
/// library's own varyings), its varying writes (szVaryingWrite:
/// m_szVaryingWrite, one "\t<varying> = <value>;\n" line each), the GLSL
/// built-in the index slot is read from, and the hitgs.glsl text:
/// - VSDecl, VaryingWrite: the vertex stage's "[@2]" and "[@15]" texts, the
///   library's varyings renamed with the suffix "Vs" (the geometry stage
///   passes them on under their own names) and the vertex's index written
///   into g_fHitVertex;
/// - FSDecl: the fragment stage's "[@2]" text, szPSDecl followed by
///   szFragmentSearch (hitps.glsl: the hit varyings and fHitFace);
/// - Geometry: hitgs.glsl (szGeometryTemplate) with its markers filled: "[@1]" the in/out
///   declarations of the library's varyings, "[@2]" one line per varying
///   (library's or built-in, gl_Position aside) copying vertex i's value.
struct HITTEXTS
{
    std::string VSDecl, VaryingWrite, FSDecl, Geometry;
};
/// Returns false when szGeometryTemplate lacks a marker (then the texts are
/// undefined).
bool MakeHitTexts(const char* szPSDecl, const char* szVaryingWrite, const char* szIndexBuiltin,
                  const char* szGeometryTemplate, const char* szFragmentSearch, HITTEXTS* pTexts);

/// The line that opens the output lines of the group reporting OUT_HIT:
/// fHitFace's result, which HitRightHandSides read.
const char* const kHitFaceLine = "  vec3 vHitFace = fHitFace();\n";

/// The right-hand sides of OUT_HIT's four channels, in channel order, for
/// the object with id iId: the id, the triangle index (-1 where no list
/// triangle matched), b1, b2 (after kHitFaceLine).
std::vector<std::string> HitRightHandSides(int iId);

/// Points the hit stage's samplers of the linked program hProgram at their
/// units. Leaves no program current.
void PointHitSamplers(GLhandleARB hProgram);

/// Binds the object's face index, adjacent-face and adjacency offset maps on
/// the hit stage's units, each with sampler object 0 (texelFetch needs a
/// complete texture, which a caller's mipmapping sampler would spoil).
/// Leaves kFirstUnit + kNumUnits - 1 active.
void BindHitMaps(const CIntObj& Obj);

/// Attaches the manager's hit depth buffer (bHit) or its depth buffer as the
/// depth attachment of the bound output framebuffer.
void AttachDepth(const CIntManager& Man, bool bHit);
} // namespace sqhit

#endif
