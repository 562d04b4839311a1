// Attribute names as the generated GLSL uses them. Internal header.
#ifndef SURFQUERY_ATTRIBUTENAMES_H
#define SURFQUERY_ATTRIBUTENAMES_H

namespace sqprog
{
/// Structure member of an attribute id in generated code: the name table's
/// member for ids 1..11, "vPos" for ATTR_POSITION (0); null for other ids.
const char* GeneratedMemberName(int iAttribute);
/// GLSL built-in the attribute is read from: the table's built-in for ids
/// 1..11, "gl_Vertex" for ATTR_POSITION; null for other ids.
const char* GeneratedBuiltinName(int iAttribute);

/// True when the PSDEFORM declaration text (the manager's m_szPSDeformDecl)
/// declares the member szMember ("\t<type> <member>;\n"). The generator
/// writes derived members only when they are declared, so programs still
/// build when the outputs changed since the declarations were made.
bool DeclaresMember(const char* szDecl, const char* szMember);
} // namespace sqprog

#endif
