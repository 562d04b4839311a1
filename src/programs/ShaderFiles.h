// Where the library's GLSL files are read from: a folder the application
// names, the working directory, or the copy built into the library.
// Internal header.
#ifndef SURFQUERY_SHADERFILES_H
#define SURFQUERY_SHADERFILES_H

#include <cstddef>
#include <string>

namespace sqprog
{
/// Largest GLSL file the reader accepts (bytes).
constexpr size_t kMaxShaderFileSize = 16u << 20;

/// True when szName is a bare file name: 1 to 255 characters out of letters,
/// digits, '.', '_' and '-', not starting with '.', so that it can name no
/// file outside the folder it is joined to.
bool IsBareShaderName(const char* szName);

/// The built-in copy of the GLSL file szName (its bytes, zero-terminated)
/// and its size in *piSize (may be null); null when the library carries no
/// file of that name.
const char* FindBuiltinShader(const char* szName, size_t* piSize);

/// The texel-addressing text (texel.glsl, built in: every program that
/// addresses a map by element index puts it after its "#version" line, so
/// that all of them find element i at the same texel; a copy in a shader
/// folder does not replace it). Never null.
const char* TexelAddressingText();

/// Resolves szFolder to an absolute path without symbolic links ("." and
/// ".." resolved) into *pResolved. Returns false, leaving *pResolved as it
/// was, when szFolder is null or empty or names no existing folder.
bool ResolveShaderFolder(const char* szFolder, std::string* pResolved);

/// Reads the GLSL file szName (a bare name, see IsBareShaderName). The first
/// place that holds a file of that name wins:
///   1. szFolder, when not null; when null, the folder that the environment
///      variable SURFQUERY_SHADER_DIR names (ignored when unset, empty or
///      naming no folder);
///   2. the working directory;
///   3. the built-in copy.
/// A file that is present but cannot be read (not a regular file, a read
/// error, larger than kMaxShaderFileSize) ends the search with failure: a
/// file meant to override the built-in copy is never silently replaced by it.
/// Returns a new array (array new, owned by the caller) holding the file's
/// bytes as stored (no line-end translation) and a terminating zero; null
/// on failure, with the reason ("<name>: ...") in *pError when pError is not
/// null. Never blocks on a special file (a FIFO is refused, not opened for
/// reading).
char* ReadShaderText(const char* szName, const char* szFolder, std::string* pError);
} // namespace sqprog

#endif
