// Embedded sources of the pre-deformation program. Internal header.
#ifndef SURFQUERY_PREDEFORMSOURCE_H
#define SURFQUERY_PREDEFORMSOURCE_H

/// The vertex stage's main part, with the markers "[@3]" (the "In." lines)
/// and "[@1]" (the index-slot member); SetPreVSDeform puts "#version 120",
/// the VSDEFORM declaration and the application's function before it.
extern const char* const g_szPreDeformVertexMain;
/// The fragment stage: writes gl_TexCoord[0] (the deformed position) into
/// gl_FragData[0].
extern const char* const g_szPreDeformFragment;

#endif
