// A loader header in the form GL loader generators write: it refuses to
// follow another GL header, declares the GL types itself and reaches the
// entry points through pointers it loads (here only two, and the loading
// itself left out: the test only compiles and links against it).
#ifndef SQ_GENERATED_GL_H
#define SQ_GENERATED_GL_H

#if defined(__gl_h_) || defined(__GL_H__) || defined(__glext_h_)
#error OpenGL header already included, remove the previous include
#endif
#define __gl_h_ 1
#define __glext_h_ 1

#include <KHR/khrplatform.h>

typedef unsigned int GLenum;
typedef unsigned int GLuint;
typedef int GLint;
typedef khronos_int32_t GLsizei;
#if defined(__APPLE__)
typedef void* GLhandleARB;
#else
typedef unsigned int GLhandleARB;
#endif
typedef struct __GLsync* GLsync;

#define GL_VIEWPORT 0x0BA2

typedef void (*PFNGLGENTEXTURESPROC)(GLsizei n, GLuint* textures);
typedef void (*PFNGLGETINTEGERVPROC)(GLenum pname, GLint* data);
inline PFNGLGENTEXTURESPROC sq_loaded_glGenTextures = nullptr;
inline PFNGLGETINTEGERVPROC sq_loaded_glGetIntegerv = nullptr;
#define glGenTextures sq_loaded_glGenTextures
#define glGetIntegerv sq_loaded_glGetIntegerv

#endif
