// Deformation parameters and textures of an object: the values the
// application sets, where each of the object's programs declares them, and
// their application before each draw. Internal header.
#ifndef SURFQUERY_DEFORMPARAMETERS_H
#define SURFQUERY_DEFORMPARAMETERS_H

#include <GL/glew.h>

#include <string>
#include <vector>

class CIntObj;

namespace sqdeform
{
/// First texture unit of the deformation textures: units 0 to 7 carry the
/// attribute maps.
constexpr int kFirstTextureUnit = 8;
/// Most deformation textures per object.
constexpr int kMaxTextures = 8;
/// Most elements (array length) of one parameter.
constexpr int kMaxElements = 1 << 20;

/// One parameter: iCount elements of iComponents floats.
struct PARAMETER
{
    std::string sName;
    int iComponents = 0;
    int iCount = 0;
    std::vector<float> values;
    /// Against the object's programs: 0 declared with its type (or none
    /// built from a deformation text yet), -2 declared with another type, -3
    /// declared by none (SetDeformParameter's codes).
    int iStatus = 0;
};

/// One texture: the sampler's name and the application's texture; texture
/// k of the list is bound on unit kFirstTextureUnit + k.
struct TEXTURE
{
    std::string sName;
    GLuint uTexture = 0;
};

/// One active uniform of a program (the library's own left out): its name
/// without a trailing "[0]", its type and its (active) array size.
struct UNIFORM
{
    std::string sName;
    GLenum eType;
    int iSize;
};

/// One deformation sampler (a sampler2D of a deformation text) of a
/// program: its name and location.
struct SAMPLER
{
    std::string sName;
    GLint iLocation = -1;
};

/// Where one linked program reads the parameters and textures: per
/// parameter its location and how many elements it takes (0: not declared,
/// or declared with another type), and its deformation samplers. A sampler
/// reads the texture set under its name, or the object's zero texture.
struct PROGRAMREADS
{
    GLhandleARB hProgram = 0;
    std::string sProgram; ///< "pre-deformation program", "group program 2", ...
    std::vector<GLint> paramLocation;
    std::vector<int> paramElements;
    std::vector<SAMPLER> samplers;
    std::vector<UNIFORM> uniforms; ///< what the program declares
    /// DEFORMSTATE::uVersion when ApplyParameters last set them in this
    /// program (0: never); a program keeps its uniforms between draws.
    mutable unsigned uApplied = 0;
};

/// Everything an object holds for its parameters and textures.
struct DEFORMSTATE
{
    std::vector<PARAMETER> params;
    std::vector<TEXTURE> textures;
    std::vector<PROGRAMREADS> programs;
    /// 1 x 1 RGBA32F texture holding 0, which every deformation sampler with
    /// no texture of the application's reads; bound on the unit after the
    /// textures. Made when a program first declares a sampler, 0 before.
    GLuint uZeroTexture = 0;
    /// Whether the programs in the object's slots were built from a
    /// pre-deformation text, and from a pixel or post-deformation text. Once
    /// either is set, SetDeformParameter and SetDeformTexture check a name
    /// against the programs' declarations at the call.
    bool bPreText = false;
    bool bGroupTexts = false;
    /// Counts the changes of the values and textures (never 0), so that a
    /// draw sets them again only in a program that has not got them yet.
    unsigned uVersion = 1;
};

/// Where the linked program hProgram reads Obj's parameters and textures.
/// sProgram names it in the build log lines of mismatched declarations;
/// empty: nothing is logged. *piMismatches (may be null): how many are
/// declared with another type. Every sampler2D of one of Obj's programs is
/// a deformation sampler (the library's own names are reserved); in the
/// application's program (bApplication) only those named as a texture of
/// Obj or as a sampler of one of Obj's programs. Makes the zero texture
/// when the program has a deformation sampler.
PROGRAMREADS ReadsOf(CIntObj& Obj, GLhandleARB hProgram, const std::string& sProgram, int* piMismatches,
                     bool bApplication = false);
/// Looks up, in every linked program of Obj (pre-deformation, its store
/// variant, the group programs, the render program), the locations of the
/// object's parameters and samplers, and appends a line to m_szBuildLog
/// for every one declared with another type. Run after every build (it
/// makes Obj's state when there is none, so that a sampler no texture was
/// given to reads zero); needs the context current, leaves no program
/// current.
void ResolvePrograms(CIntObj& Obj);
/// Deletes Obj's state and its zero texture (the object's destructor).
void ReleaseState(CIntObj& Obj);
/// Sets the parameters and the samplers' units as P says, in P's program,
/// which must be current.
void ApplyReads(const CIntObj& Obj, const PROGRAMREADS& P);
/// Forgets the programs' locations (their programs are being deleted).
void ForgetPrograms(CIntObj& Obj);
/// Forgets the locations of program hProgram alone (it is being deleted).
void ForgetProgram(CIntObj& Obj, GLhandleARB hProgram);
/// Sets the parameters and the samplers' units in hProgram, which must be
/// current (a program of Obj; others are left alone), unless it holds them
/// already since the last change. One call before each draw; makes no GL
/// error (mismatched declarations are skipped).
void ApplyParameters(const CIntObj& Obj, GLhandleARB hProgram);

/// How many texture units Obj's deformation textures take from
/// kFirstTextureUnit: one per texture, then one for the zero texture when
/// Obj has one. A pass keeps that many units from kFirstTextureUnit in its
/// state block (CStateBlock::KeepUnits) before it binds them.
int TextureCount(const CIntObj& Obj);
/// Binds Obj's deformation textures on their units (texture k on
/// kFirstTextureUnit + k, the zero texture after the last), each with
/// sampler object 0 (sampled with the texture's own parameters). Changes
/// the active unit (CStateBlock::ActivateSavedUnit puts the caller's back);
/// the caller's bindings there are the state block's to give back.
void BindTextures(const CIntObj& Obj);

/// GL name of a parameter's type ("float", "vec3", "mat4"), by components;
/// null for a count that is none of 1, 2, 3, 4, 9, 16.
const char* ComponentTypeName(int iComponents);
} // namespace sqdeform

#endif
