// Embedded sources of the pre-deformation program. Internal header.
#ifndef SURFQUERY_PREDEFORMSOURCE_H
#define SURFQUERY_PREDEFORMSOURCE_H

class CIntObj;

namespace sqdeform
{
/// The vertex stage's main part, with the markers "[@3]" (the "In." lines)
/// and "[@1]" (the index-slot member); SetPreVSDeform puts "#version 120",
/// the VSDEFORM declaration and the application's function before it.
extern const char* const g_szPreDeformVertexMain;
/// The fast variant's first lines ("#version 150 compatibility" and the
/// GL_ARB_shader_image_load_store directive) and its main part (same
/// markers): stores the deformed position with imageStore into the image
/// g_imgPositions at the vertex's texel, draws nothing.
extern const char* const g_szPreDeformStoreHeader;
extern const char* const g_szPreDeformStoreMain;
/// The fragment stage: writes gl_TexCoord[0] (the deformed position) into
/// gl_FragData[0].
extern const char* const g_szPreDeformFragment;

/// Composes both pre-deformation vertex sources of Obj's function text
/// szText (Obj.m_szPreVSDeformText) for the manager's current bindings:
/// *pszSource the main variant ("#version 120"), *pszStore the fast variant
/// (null when it cannot be made: the points path runs then). Both are new
/// arrays (array new). Returns false, with both null, when the index slot
/// has no attribute or the main source cannot be made (an allocation).
bool ComposePreDeformSources(CIntObj& Obj, const char* szText, char** pszSource, char** pszStore);
} // namespace sqdeform

#endif
