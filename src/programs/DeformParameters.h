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
};

/// One texture: the sampler's name and the application's texture; texture
/// k of the list is bound on unit kFirstTextureUnit + k.
struct TEXTURE
{
    std::string sName;
    GLuint uTexture = 0;
};

/// Where one linked program reads the parameters and textures: per
/// parameter its location and how many elements it takes (0: not declared,
/// or declared with another type), per texture its sampler's location (-1:
/// none, or not a sampler2D).
struct PROGRAMREADS
{
    GLhandleARB hProgram = 0;
    std::string sProgram; ///< "pre-deformation program", "group program 2", ...
    std::vector<GLint> paramLocation;
    std::vector<int> paramElements;
    std::vector<GLint> textureLocation;
    /// DEFORMSTATE::uVersion when ApplyParameters last set them in this
    /// program (0: never); a program keeps its uniforms between draws.
    mutable unsigned uApplied = 0;
};
} // namespace sqdeform

/// Everything an object holds for its parameters and textures.
struct DEFORMSTATE
{
    std::vector<sqdeform::PARAMETER> params;
    std::vector<sqdeform::TEXTURE> textures;
    std::vector<sqdeform::PROGRAMREADS> programs;
    /// Counts the changes of the values and textures (never 0), so that a
    /// draw sets them again only in a program that has not got them yet.
    unsigned uVersion = 1;
};

namespace sqdeform
{
/// Where the linked program hProgram reads Obj's parameters and textures.
/// sProgram names it in the build log lines of mismatched declarations;
/// empty: nothing is logged. *piMismatches (may be null): how many are
/// declared with another type.
PROGRAMREADS ReadsOf(CIntObj& Obj, GLhandleARB hProgram, const std::string& sProgram, int* piMismatches);
/// Looks up, in every linked program of Obj (pre-deformation, its store
/// variant, the group programs, the render program), the locations of the
/// object's parameters and samplers, and appends a line to m_szBuildLog
/// for every one declared with another type. Run after every build; needs
/// the context current, leaves no program current.
void ResolvePrograms(CIntObj& Obj);
/// Sets the parameters and the samplers' units as P says, in P's program,
/// which must be current.
void ApplyReads(const CIntObj& Obj, const PROGRAMREADS& P);
/// Forgets the programs' locations (their programs are being deleted).
void ForgetPrograms(CIntObj& Obj);
/// Sets the parameters and the samplers' units in hProgram, which must be
/// current (a program of Obj; others are left alone), unless it holds them
/// already since the last change. One call before each draw; makes no GL
/// error (mismatched declarations are skipped).
void ApplyParameters(const CIntObj& Obj, GLhandleARB hProgram);

/// How many deformation textures Obj has: they go on units
/// kFirstTextureUnit onwards. A pass keeps that many units from
/// kFirstTextureUnit in its state block (CStateBlock::KeepUnits) before it
/// binds them.
int TextureCount(const CIntObj& Obj);
/// Binds Obj's deformation textures on their units, each with sampler
/// object 0 (sampled with the texture's own parameters). Changes the
/// active unit (CStateBlock::ActivateSavedUnit puts the caller's back); the
/// caller's bindings there are the state block's to give back.
void BindTextures(const CIntObj& Obj);

/// GL name of a parameter's type ("float", "vec3", "mat4"), by components;
/// null for a count that is none of 1, 2, 3, 4, 9, 16.
const char* ComponentTypeName(int iComponents);
} // namespace sqdeform

#endif
