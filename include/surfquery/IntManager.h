// surfquery: per-pixel queries of deformable triangle meshes on the GPU.
//
// CIntManager is the library context: it holds the chosen outputs and their
// layout in render targets, the vertex-attribute bindings, the registered
// interaction objects, the output targets and the query region, and it runs
// the query. See README.md and docs/ for a guide.
//
// Conventions used by every operation of this header:
// - Results: 0 is success, a small negative number is failure. The codes
//   belong to each operation and are listed next to it (and all in one
//   table in docs/query.md); GetErrorText says in words why the last
//   failing call failed. Nothing is printed, except the constructor's one
//   line on stderr when it fails.
// - Threads: none. Every operation runs on the caller's thread with the
//   caller's OpenGL context current.
// - No context: every operation that makes OpenGL calls first checks that a
//   context is current on the calling thread (GLX, EGL or any other window
//   system's); without one it returns -10 and changes nothing (one that
//   returns nothing does nothing). -10 means that for every operation of
//   this header and of IntObj.h.
// - Order: the set-up calls (SetOutputs, SetInputBindings,
//   LoadGeometryPrograms, CreateObject and the object's own setters) may come
//   in any order and be repeated: whatever the order, the programs and the
//   results are those of the last values given. See docs/query.md.
// - Lists (output kinds, binding pairs) end with LIST_END.
// - Region rows are window rows counted from the top (pointer convention)
//   of the window whose height SetWindowHeight gives; output targets are
//   read back row 0 first, where row 0 is the region's bottom row (OpenGL
//   convention). See GetResults.
// - OpenGL state: every operation gives the caller's state back as it found
//   it (bindings of framebuffers, program, texture units and their sampler
//   objects, buffers and image units; pixel-store state; enables, matrices,
//   viewport, depth range, clip control, texture environment), and sets
//   every state it relies on itself. RunQuery sees what the window shows:
//   the caller's face culling, polygon mode, polygon offset and user clip
//   planes apply to the query as to the window; see RunQuery.
#ifndef SURFQUERY_INTMANAGER_H
#define SURFQUERY_INTMANAGER_H

#include "Export.h"

#include <list>
#include <vector>

#define SURFQUERY_VERSION_MAJOR 0
#define SURFQUERY_VERSION_MINOR 1
#define SURFQUERY_VERSION_PATCH 0
#define SURFQUERY_VERSION_STRING "0.1.0"

// The OpenGL types these declarations use, declared as the OpenGL headers
// and every loader (GLEW, libepoxy, generated loaders, GLFW's gl.h) declare
// them: C++ accepts a typedef repeated with the same type. This header
// includes no GL or loader header, so it may come before or after any of
// them; the library loads the entry points it needs itself.
typedef unsigned int GLenum;
typedef unsigned int GLuint;
typedef int GLint;
#if defined(__APPLE__)
typedef void* GLhandleARB;
#else
typedef unsigned int GLhandleARB;
#endif
typedef struct __GLsync* GLsync;

class CIntObj;

/// Ends the kind list of SetOutputs and the pair list of SetInputBindings.
#define LIST_END 255

/// Output kinds: the per-pixel quantities a query can report. Every value
/// is interpolated across triangles from per-vertex values; geometric values
/// are in the object space of the (pre-deformed) positions. A pixel that no
/// surface covers reads 0 in every channel. Channel counts and contents, in
/// channel order:
/// - OUT_DEPTH (1): window depth in [0, 1], the value the depth buffer holds
///   for the fragment under the default depth range (0, 1), whatever range
///   the caller uses; under glDepthRange(n, f) the window holds
///   n + (f - n) * depth (1 - depth for a reversed range (1, 0)).
/// - OUT_ATTR_RG (2): .r, .g of the attribute bound to slot 0 (zeros when
///   no attribute is bound there; the position when ATTR_POSITION is).
/// - OUT_TANGENTS (6): unit tangent x, y, z (along increasing first texture
///   coordinate, in the tangent plane), then binormal x, y, z
///   (= cross(tangent, normal) * w, w = +-1 chosen so that it points along
///   increasing second texture coordinate).
/// - OUT_ATTR_RGBA (4): .r .g .b .a of the attribute bound to slot 2 (zeros
///   or the position, as for OUT_ATTR_RG).
/// - OUT_CUSTOM (a whole target, the last): what the custom callback draws.
/// - OUT_NORMAL (3): normal x, y, z (unit at the vertices) of a local
///   polynomial fit of degree 4 over the vertex's 3-ring (docs/outputs.md);
///   counter-clockwise triangles seen from outside give outward normals.
/// - OUT_CURVATURE (8): first principal direction x, y, z and curvature k1,
///   then second direction x, y, z and k2: k1 >= k2, a sphere of radius r
///   with outward normals has k1 = k2 = +1/r, direction1 x direction2 =
///   normal.
/// - OUT_TENSOR2 (3): (e, f, g) of the second fundamental form
///   [[e, f], [f, g]] in the tangent frame (u, w) of the normal n:
///   u0 = (1 - nx^2 a, -nx ny a, -nx) with a = 1 / (1 + nz) (Frisvad), or
///   (0, -1, 0) when nz <= -0.9999999; u = u0 made orthogonal to n and
///   normalised; w = cross(n, u).
/// - OUT_TENSOR3 (4): (a, b, c, d), the derivative of the second fundamental
///   form in the same frame: dII/du = [[a, b], [b, c]], dII/dw = [[b, c],
///   [c, d]].
/// - OUT_HIT (4): which triangle the pixel shows: the object's id
///   (CIntObj::GetId, >= 1), the triangle's index in the list given to
///   SetTriangles, and the barycentric weights b1, b2 of its second and
///   third corner (as listed there), perspective-correct like every other
///   output, so that an attribute A interpolated over the triangle is
///   (1 - b1 - b2) * A0 + b1 * A1 + b2 * A2. Exact whatever order, corner
///   rotation, winding, batching or provoking-vertex convention the query
///   callback draws the triangles in, for up to 2^24 triangles, deformed or
///   not: the triangle is found among the faces of the drawn triangle's
///   provoking vertex as the one whose corners' hit codes (six numbers
///   computed from each vertex index) mix to the interpolated code; the
///   weights are the rasteriser's to about 1e-5. Within rounding of an
///   edge a pixel may report the triangle across it, with the weights of
///   the same point. Among list triangles with the same corners, the first
///   is reported. A drawn triangle whose vertices name no triangle of the
///   list (or an object without topology maps: see SetTriangles) reads its
///   object's id, -1, 0, 0. Needs GLSL 1.30 (m_bHitShaders); SetOutputs
///   refuses it otherwise.
/// Curvatures and tensors come from the same fit, in the frame of that
/// normal. Degenerate input never gives NaN or infinity: isolated vertices
/// report zero vectors, vertices with too few neighbours zero tensors.
enum
{
    OUT_DEPTH = 0,
    OUT_ATTR_RG = 1,
    OUT_TANGENTS = 2,
    OUT_ATTR_RGBA = 3,
    OUT_CUSTOM = 4,
    OUT_NORMAL = 5,
    OUT_CURVATURE = 6,
    OUT_TENSOR2 = 7,
    OUT_TENSOR3 = 8,
    OUT_HIT = 9,
    OUT_NUM_KINDS = 10
};

/// Attribute ids: the fixed-function vertex attributes a mesh may carry.
enum
{
    ATTR_POSITION = 0,  ///< gl_Vertex, member vPos (always present)
    ATTR_NORMAL = 1,    ///< gl_Normal, member vNormal
    ATTR_COLOR0 = 2,    ///< gl_Color, member vColor0
    ATTR_COLOR1 = 3,    ///< gl_SecondaryColor, member vColor1
    ATTR_TEXCOORD0 = 4, ///< texture set 0, member vTex0
    ATTR_TEXCOORD1 = 5,
    ATTR_TEXCOORD2 = 6,
    ATTR_TEXCOORD3 = 7,
    ATTR_TEXCOORD4 = 8,
    ATTR_TEXCOORD5 = 9,
    ATTR_TEXCOORD6 = 10,
    ATTR_TEXCOORD7 = 11, ///< texture set 7, member vTex7
    ATTR_NUM_IDS = 12
};

/// One target group: a run of consecutive output targets that one generated
/// program writes in one draw.
struct TARGETGROUP
{
    int iIndex;        ///< the group's own number
    int iNumTargets;   ///< consecutive targets in the group
    int iFreeChannels; ///< channels left empty in the group's last target (0..4)
};

/// Where each channel of one output kind lies. Fields other than bEnabled and
/// iKind are meaningful only while bEnabled is true, and only the first
/// iNumChannels entries of iChannel and iTarget.
struct OUTPUTLAYOUT
{
    bool bEnabled;    ///< selected and placed; always false for OUT_CUSTOM
    int iKind;        ///< the kind this record describes (its index)
    int iGroup;       ///< the target group holding all of the kind's channels
    int iChannel[16]; ///< channel i of the kind: 0..3 (R, G, B, A) in its target
    int iTarget[16];  ///< channel i of the kind: index of its output target
    int iNumChannels; ///< the kind's channel count
};

/// One (attribute, slot) pair of SetInputBindings. Slot 0: the attribute
/// OUT_ATTR_RG reports; slot 1: the index slot (first component = the
/// vertex's index into the attribute maps; required); slot 2: the attribute
/// OUT_ATTR_RGBA reports; slot 3: no role.
struct INPUTBINDING
{
    int iAttribute; ///< attribute id 0..11, or LIST_END in the final entry
    int iSlot;      ///< 0..3
};

/// Writes "OpenGL ERROR: <text>(Label: <label>)\n." on stdout when glGetError
/// returns an error; prints nothing otherwise. Consumes one queued error.
SURFQUERY_API void ReportGLError(const char* szLabel);

class SURFQUERY_API CIntManager
{
public:
    // ---- output layout (SetOutputs) ------------------------------------
    TARGETGROUP m_Groups[16];             ///< one record per target group
    OUTPUTLAYOUT m_Layout[OUT_NUM_KINDS]; ///< one record per output kind (index = kind)
    bool m_bReady;                        ///< capability check passed, targets made

    // ---- bindings and GLSL texts (SetInputBindings) ---------------------
    INPUTBINDING* m_pBindings; ///< owned copy of the last accepted list
    char* m_szVSDeformDecl;    ///< the VSDEFORM declaration
    char* m_szPSDeformDecl;    ///< varyings, then the PSDEFORM declaration
    char* m_szDeformInput;     ///< the "In." lines of the pre-deformation
    char* m_szDefOutAssign;    ///< the "DefOut." lines of the pixel stage
    char* m_szVaryingWrite;    ///< the vertex stage's varying writes

    std::list<CIntObj*> m_Objects; ///< registered objects, creation order

    // ---- query region, inclusive, window pixels, rows from the top -------
    int m_iX0, m_iY0, m_iX1, m_iY1;

    int m_iMaxColorAttachments;     ///< GL_MAX_COLOR_ATTACHMENTS_EXT (at most 16)
    int m_iNumTargets;              ///< output textures of the current layout
    int m_iNumGroups;               ///< target groups of the current layout
    float m_fNear;                  ///< near plane set by SetNearPlane; 0: the projection's own
    float m_fFar;                   ///< far plane set by SetFarPlane; 0: the projection's own
    bool m_bAnyOutput;              ///< a kind other than OUT_CUSTOM is selected
    bool m_bOutputs[OUT_NUM_KINDS]; ///< selection flag of each output kind
    int m_iNumDerivedMaps;          ///< face geometry maps per object (0, 1 or 3)
    GLuint m_uFramebuffer;          ///< the output framebuffer object
    GLenum m_eDrawBuffers[16];      ///< GL_COLOR_ATTACHMENT0_EXT + i
    GLuint m_uTargets[16];          ///< output textures; first m_iNumTargets live
    float m_fPickProjection[16];    ///< projection narrowed to the region, column-major

    // ---- geometry programs (LoadGeometryPrograms) -----------------------
    GLhandleARB m_hFaceTBN;
    int m_iFaceTBNVtMapSize;
    GLhandleARB m_hVertexTBN;
    int m_iVertexTBNAdjFaceMapSize, m_iVertexTBNFaceMapSize;
    GLhandleARB m_hFaceN;
    int m_iFaceNVtMapSize;
    GLhandleARB m_hVertexN;
    int m_iVertexNAdjFaceMapSize, m_iVertexNVtMapSize;
    GLhandleARB m_hTensor2;
    int m_iTensor2AdjVtMapSize, m_iTensor2VtMapSize;
    GLhandleARB m_hTensor3;
    int m_iTensor3AdjVtMapSize, m_iTensor3VtMapSize;

    // ---- additions after the record's original fields -------------------
    /// Depth renderbuffer of the output framebuffer, the size of the draw
    /// textures; made and deleted with the targets, so the nearest surface
    /// wins a pixel.
    GLuint m_uDepthBuffer;
    /// Textures the query passes draw into, one per target. For a region
    /// side of 2 to 64 pixels (with OpenGL 4.3 or GL_ARB_copy_image) they
    /// are textures of their own, larger than the region, in which the
    /// region starts at texel (m_iDrawX, m_iDrawY): the region then straddles
    /// the edges of the 64-pixel tiles a binning software rasteriser shades
    /// one thread each, and RunQuery copies it into m_uTargets after its
    /// passes. Otherwise they are m_uTargets themselves and both offsets 0.
    /// Made and deleted with the targets.
    GLuint m_uDrawTargets[16];
    int m_iDrawX, m_iDrawY;
    /// Info log of the last failed geometry-program build (stage, file and
    /// the GLSL compiler's log), or null. Owned; replaced on every failure,
    /// released on the next successful LoadGeometryPrograms.
    char* m_szGeometryLog;
    /// Pixel buffer objects of the non-blocking readback, one per target,
    /// each width * height * 16 bytes; made and deleted with the targets.
    GLuint m_uResultBuffers[16];
    /// Fence of the last RequestResults not yet collected, or null.
    GLsync m_pResultFence;
    /// The driver can store images from the vertex stage
    /// (GL_ARB_shader_image_load_store with vertex-stage image uniforms): the
    /// encode pass then stores each deformed position straight into the
    /// position map instead of drawing one point per vertex. Filled by the
    /// constructor. An application may clear it to use the point path (for
    /// a driver whose stores misbehave, or to compare the two): programs
    /// built while it is clear have no store variant, and every encode pass
    /// reads it. Never set it on a driver that lacks the capability.
    bool m_bVertexStores = false;
    /// True once SetRegion, SetNearPlane, SetFarPlane or SetProjectionMatrix
    /// has built m_fPickProjection; until then RunQuery refuses to run (-4).
    bool m_bHasPickProjection = false;
    /// Folder given to SetShaderDirectory, absolute and resolved, or null.
    /// Owned (array new).
    char* m_szShaderDir;
    /// Height of the window in pixels, set by SetWindowHeight; 0 (the
    /// initial value): the top edge of the current viewport is taken as the
    /// window's top.
    int m_iWindowHeight = 0;
    /// The application's projection, column-major, given to
    /// SetProjectionMatrix; read only while m_bProjection is set (else the
    /// pick projection is built from GL_PROJECTION).
    float m_fProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bool m_bProjection = false;
    /// The pick projection's window depth grows towards the viewer (a
    /// reversed-Z projection): the query keeps the greatest depth at each
    /// pixel (depth cleared to 0, GL_GEQUAL) instead of the least.
    bool m_bReversedDepth = false;
    /// Locations of "g_iRingMapSize" (side of the object's ring map) in the
    /// vertex tangent-frame, vertex normal and tensor programs.
    int m_iVertexTBNRingMapSize = -1, m_iVertexNRingMapSize = -1;
    int m_iTensor2RingMapSize = -1, m_iTensor3RingMapSize = -1;
    /// Locations of "g_fFitScale" (the object's m_fFitScale) in the same
    /// programs.
    int m_iVertexTBNFitScale = -1, m_iVertexNFitScale = -1;
    int m_iTensor2FitScale = -1, m_iTensor3FitScale = -1;
    /// Locations of "g_iWideMapSize" (side of the object's wide map) in the
    /// same programs.
    int m_iVertexTBNWideMapSize = -1, m_iVertexNWideMapSize = -1;
    int m_iTensor2WideMapSize = -1, m_iTensor3WideMapSize = -1;
    /// The driver compiles GLSL 1.30 in this context (OpenGL 3.0 or later,
    /// compatibility profile), which OUT_HIT needs: its group program hands
    /// each fragment its triangle's provoking vertex in a flat varying and
    /// computes the hit codes with unsigned integers. Filled by the
    /// constructor. An application may clear it (SetOutputs then refuses
    /// OUT_HIT with -4); never set it on a driver that lacks GLSL 1.30.
    bool m_bHitShaders = false;

    /// The sentence GetErrorText returns (zero-terminated), "" until a call
    /// fails.
    char m_szErrorText[1024];
    /// Why the constructor left the manager not ready (a static text), or
    /// null; not-ready refusals name it.
    const char* m_szNotReadyCause = nullptr;

    /// Needs a current OpenGL context, made by any window system (GLX, EGL
    /// with or without a surface, or one GLEW cannot see): the library loads
    /// the entry points it needs for whatever context is current, with a
    /// loader of its own, whichever one the application uses. The context
    /// must offer the fixed-function and ARB shader-object interfaces, that
    /// is a legacy (2.1) or compatibility-profile context. Tests, in this
    /// order, and prints on stderr one line starting "surfquery: " that says
    /// what is missing and what to do (GetErrorText gives the same text):
    /// - a current context ("surfquery: no OpenGL context is current (GLEW:
    ///   <GLEW's text>); ...");
    /// - not core profile, not forward-compatible ("surfquery: needs a
    ///   compatibility or legacy OpenGL context; this context is core
    ///   profile; ..." or "... is forward-compatible; ...");
    /// - GL_ARB_fragment_shader, GL_ARB_vertex_shader, GL_ARB_shader_objects
    ///   and GL_ARB_shading_language_100 ("surfquery: Driver does not
    ///   support OpenGL Shading Language (<extension> is missing); ...");
    /// - the output framebuffer ("surfquery: the output framebuffer could
    ///   not be made; ...").
    /// The manager is then not ready (m_bReady false) for good.
    CIntManager();
    /// Destroys every registered object and frees the owned texts. See the
    /// README for which GL names it releases.
    ~CIntManager();
    CIntManager(const CIntManager&) = delete;
    CIntManager& operator=(const CIntManager&) = delete;

    /// Chooses the output kinds. kinds: values ended by LIST_END; 0..9 select
    /// a kind, other values are ignored, repeats change nothing. Packs the
    /// channels into m_Layout/m_Groups, re-creates the output targets (of the
    /// region's size) and every object's programs and output-dependent maps;
    /// the binding texts are made again from the bindings kept, so the
    /// bindings need not be set again (before any bindings, objects get their
    /// programs from SetInputBindings).
    /// A choice with a derived kind (OUT_TANGENTS, OUT_NORMAL, OUT_CURVATURE,
    /// OUT_TENSOR2, OUT_TENSOR3) loads the geometry programs first when they
    /// are not all loaded (LoadGeometryPrograms), and after the new layout is
    /// in force makes the wide map (CIntObj::m_uWideMap) of every object
    /// with topology maps that has none; an object whose wide map cannot be
    /// made (out of memory, beyond the driver's map size) is left without it
    /// and fits over its ring map alone, and SetOutputs still returns 0.
    /// Everything the new layout needs is made before anything is replaced:
    /// on failure the layout, the
    /// targets and every object's programs and maps stay as they were.
    /// Returns 0; -1 a null list, a manager that is not ready, a kind that no
    /// group can hold (fewer than 2 colour attachments), an object whose
    /// programs did not build (see its m_szBuildLog) or a failed allocation;
    /// -2 the output
    /// framebuffer is not complete with the new targets; -3 the geometry
    /// programs could not be loaded (see m_szGeometryLog; those built before
    /// the failing one stay loaded); -4 OUT_HIT is chosen and the driver has
    /// no GLSL 1.30 (m_bHitShaders false); -10 no context current.
    int SetOutputs(const int* kinds);

    /// Binds attributes to slots, builds the GLSL declaration texts for the
    /// outputs selected now (SetOutputs makes them again for a later choice)
    /// and every object's programs for them, deformation texts set before
    /// included. Every object's programs are built before any is replaced.
    /// Returns 0; -1 for a null or empty list, a repeated attribute id, an id
    /// outside 0..11, a slot outside 0..3, a manager that is not ready, a
    /// failed allocation or an object whose programs did not build for the
    /// new bindings (no attribute on slot 1, the index slot, or a deformation
    /// text that does not build: see its m_szBuildLog); -10 no context
    /// current. Every object's programs are built for the new bindings
    /// before any is replaced: on any failure the bindings, the declaration
    /// texts and every object's programs stay as they were.
    int SetInputBindings(const INPUTBINDING* list);

    /// Creates an object and registers it. szSavePath/szLoadPath: topology
    /// file to write / to read (each may be null). Returns 0; -4 not ready
    /// (*ppObj untouched); -2 ppObj is null, or no object was made (out of
    /// memory; *ppObj null); -3 its
    /// attribute maps failed (not registered; *ppObj is the caller's to
    /// delete); -10 no context current (*ppObj untouched).
    int CreateObject(CIntObj** ppObj, const char* szSavePath, const char* szLoadPath);
    /// Releases the object's maps, removes and deletes it. Returns 0; -4 not
    /// ready; -2 releasing its maps failed; -3 not registered (null included);
    /// -10 no context current (the object stays).
    int DestroyObject(CIntObj* pObj);
    /// Number of registered objects; -1 when not ready.
    int GetObjectCount();
    /// Writes the registered objects, creation order, into ppObjs (room for
    /// GetObjectCount entries). Does nothing when not ready.
    void GetObjects(CIntObj** ppObjs);

    /// Copies every output target into ppBuffers[i] (m_iNumTargets pointers,
    /// each to width * height * 4 floats of the region as stored, which may
    /// be smaller than asked for: see SetRegion): row 0 first (the region's
    /// bottom row), left to right, RGBA per texel. Returns 0 (nothing written
    /// when m_iNumTargets is 0); -1 ppBuffers or one of its first
    /// m_iNumTargets entries is null (nothing written); -2 not ready; -10 no
    /// context current (nothing written).
    int GetResults(float** ppBuffers);
    /// As GetResults(ppBuffers), for buffers the caller sized for iWidth x
    /// iHeight texels: -3 (nothing written) when that is not the region's
    /// size, which a region clamped to the viewport can make it.
    int GetResults(float** ppBuffers, int iWidth, int iHeight);
    /// As GetResults(ppBuffers), into vectors it sizes itself: results gets
    /// m_iNumTargets vectors of width * height * 4 floats (no allocation when
    /// they already have that size). Returns 0; -1 the vectors could not be
    /// allocated (their contents are then undefined); -2 not ready (results
    /// untouched); -10 no context current (results untouched).
    int GetResults(std::vector<std::vector<float>>& results);
    /// Starts copying every output target into the manager's pixel buffer
    /// objects and returns at once; TryGetResults collects the copy. A new
    /// request before the last one was collected supersedes it. A change of
    /// the region's size or of the outputs drops a pending request.
    /// Returns 0; -2 when not ready; -10 no context current.
    int RequestResults();
    /// Collects the last RequestResults without ever waiting for the GPU.
    /// Returns 1 and fills ppBuffers (the layout of GetResults) when the copy
    /// is complete; 0 while it is still in flight (nothing written); -1 when
    /// no request is pending, ppBuffers (or one of its entries) is null, or
    /// the driver could not wait for the copy or map a readback buffer; -2
    /// when not ready; -10 no context current.
    int TryGetResults(float** ppBuffers);
    /// Internal: (re)creates the output framebuffer, its depth buffer and
    /// m_iNumTargets RGBA32F textures of the region's size, and checks that
    /// the framebuffer is complete for every target group and the OUT_CUSTOM
    /// target before the new ones replace the old ones. 0; -1 not ready; -2
    /// the framebuffer is not complete (the previous targets stay); -10 no
    /// context current.
    int CreateTargets();
    /// Internal: deletes what CreateTargets made. 0; -1 not ready; -10 no
    /// context current.
    int DeleteTargets();
    /// Internal: make / delete the readback buffers of RequestResults.
    void CreateResultBuffers();
    void DeleteResultBuffers();

    /// Sets the query region (inclusive, window pixels, rows counted from the
    /// top of the window), clamped to the current viewport's pixels: columns
    /// vx .. vx + vw - 1, rows H - vy - vh .. H - vy - 1 for the viewport
    /// (vx, vy, vw, vh) and the window height H (SetWindowHeight; by default
    /// vy + vh, the viewport's top edge). Inverted corners collapse to the
    /// first corner. Rebuilds the targets when the size changes and the pick
    /// projection always. Returns 0; -2 the targets of the new size could
    /// not be made (region, targets and pick projection stay as they were);
    /// -3 not ready (nothing changes); -4 the region (after collapsing
    /// inverted corners) shares no pixel with the viewport, or the viewport
    /// is empty: the last region, targets and pick projection stay; -10 no
    /// context current (nothing changes).
    int SetRegion(int x0, int y0, int x1, int y1);
    /// Tells the library the window's height in pixels, with which region
    /// rows (counted from the top) are converted to OpenGL's bottom-up rows
    /// by SetRegion, the pick projection and DrawDebugOverlay. Needed for
    /// every viewport whose top edge is not the window's top (a view in the
    /// lower part of a split window); 0 returns to the default, the current
    /// viewport's top edge (vy + vh). Takes effect at the next SetRegion,
    /// which clamps the region with it. No GL call, no readiness test.
    /// Returns 0; -1 for a negative height (nothing changes).
    int SetWindowHeight(int iHeight);
    /// Internal: the window height rows are converted with, for the
    /// viewport piViewport (x, y, width, height): m_iWindowHeight when set,
    /// else piViewport[1] + piViewport[3].
    int WindowHeight(const GLint* piViewport) const;
    /// Writes the region through the four pointers (null ones are skipped);
    /// writes nothing when not ready.
    void GetRegion(int* x0, int* y0, int* x1, int* y1);
    /// The query's own near / far plane, a distance from the eye. By default
    /// (and after a value that is not a positive distance: 0, negative, NaN,
    /// an infinite near) the projection's own plane is used, so the query
    /// sees what the window shows. A plane set here replaces the
    /// projection's in the pick projection: the query then sees, and
    /// OUT_DEPTH reports the depth of, what a projection with that plane
    /// would show (the same x and y, the depth from the planes; the far plane
    /// may be +infinity for a perspective projection). This applies to every
    /// projection whose depth and w rows hold eye z alone: perspective ones
    /// (w a multiple of eye z; off-axis, rolled, mirrored and reversed-Z
    /// included: a reversed projection stays reversed) and affine ones (w
    /// constant, orthographic and oblique; the eye looks down -z). For
    /// another projection, or when the planes would give far <= near
    /// (near <= 0 for a perspective), the projection's own planes are used.
    /// Rebuilds the pick projection when the stored value changes. No
    /// readiness test, no result; with no context current nothing changes.
    void SetNearPlane(float fNear);
    void SetFarPlane(float fFar);
    /// The camera's projection, for applications that keep it out of the
    /// fixed-function stacks: 16 floats, column-major as glLoadMatrixf takes
    /// them, copied. The pick projection is rebuilt from it now and at every
    /// SetRegion, instead of from GL_PROJECTION, and Render draws with it.
    /// Null goes back to reading GL_PROJECTION (at this call and at every
    /// SetRegion). Any invertible projection is picked as the window shows
    /// it, at every pixel of the region. Returns 0; -1 an entry that is not
    /// finite or a singular matrix (determinant 0; nothing changes); -3 not
    /// ready (nothing changes); -10 no context current (nothing changes).
    int SetProjectionMatrix(const float* pMatrix);
    /// A sentence about the most recent failing call of this manager or of
    /// any of its objects: "<call> returned <code>: <cause>; <remedy>." For
    /// a program that did not build it names the function (fPreVSDeform,
    /// fPostVSDeform, fPSDeform) and the line of the application's text the
    /// compiler stopped at, or the library's program and the log to read.
    /// After a failed construction: the constructor's message. "" while no
    /// call has failed. A successful call leaves it as it is; the text stays
    /// valid until the next call of the manager or of one of its objects.
    /// The codes stay as each operation documents them (docs/query.md
    /// lists them all). No GL call.
    const char* GetErrorText() const;
    /// Internal (and for layers over the library, as surfquery.hpp): records
    /// "call, cause, remedy" as the sentence GetErrorText returns and returns
    /// iCode, so that a failing return reads
    ///   return Fail(-1, "SetOutputs", "the kind list is null", "pass ...");
    /// szRemedy may be null. Texts longer than the sentence's room are cut.
    int Fail(int iCode, const char* szCall, const char* szCause, const char* szRemedy);
    /// Internal: Fail for a manager that is not ready, naming the
    /// constructor's reason.
    int FailNotReady(int iCode, const char* szCall);
    /// Internal: Fail with -10 for a call made while no OpenGL context is
    /// current on the calling thread.
    int FailNoContext(const char* szCall);

    /// Internal: rebuilds m_fPickProjection from the current viewport and
    /// the projection (m_fProjection while m_bProjection is set, else
    /// GL_PROJECTION): the projection, its planes replaced where
    /// SetNearPlane / SetFarPlane set them, followed by the window-space
    /// scale and translation that maps the region's pixels onto the whole
    /// clip-space square. Depth and w stay the projection's.
    void UpdatePickProjection();

    /// Runs every object's encode pass (none for an object on the
    /// single-pass path, or with the encode cache on and nothing changed:
    /// CIntObj::EnableSinglePassDeform, EnableEncodeCache), clears the
    /// targets (colour to 0, depth to 1, or 0 under a reversed-Z pick
    /// projection), then runs every object's query pass; restores the
    /// caller's state. The nearest surface wins each pixel, whatever depth
    /// range and depth function the caller uses. The caller's face culling,
    /// polygon mode and user clip planes (glClipPlane, eye space) cut the
    /// query as they cut the window; they never change the maps the encode
    /// pass derives. An object with derived kinds chosen and no
    /// pre-deformation reports as with the identity one. 0; -3 not ready; -4
    /// no pick projection yet (none of SetRegion, SetNearPlane, SetFarPlane,
    /// SetProjectionMatrix has built one); -5 a derived kind is chosen and
    /// the geometry programs are not all loaded (deleted with
    /// DeleteGeometryPrograms, or a load failed); -6 the clip control is not
    /// the default (GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE); -7 an object the
    /// query draws (query enabled, with a query callback) has no programs for
    /// the current outputs (no SetInputBindings yet, no attribute on slot 1,
    /// the index slot, or its programs did not build: see its m_szBuildLog),
    /// or has a pre-deformation text that did not build; -8 OUT_ATTR_RG or
    /// OUT_ATTR_RGBA is chosen and no attribute is bound to slot 0 or slot 2
    /// (with an object to draw); -10 no context current. On -3 to -10
    /// nothing is drawn, no GL state changes and the targets keep the last
    /// results.
    int RunQuery();

    /// Builds the six geometry programs from facetbn.glsl, vertextbn.glsl,
    /// facen.glsl, vertexn.glsl and tensor.glsl (twice: the second- and the
    /// third-order tensor program), each compiled
    /// after the texel addressing (texel.glsl, always the built-in copy) and
    /// the shared geommaps.glsl and geomfit.glsl; each file is looked up as
    /// SetShaderDirectory describes.
    /// Returns 0; -1 on the first failure (see m_szGeometryLog); -10 no
    /// context current. SetOutputs calls it when it chooses a derived kind
    /// and they are not all loaded, so calling it is never needed, and
    /// calling it again (in any order with the other set-up calls) changes
    /// no result.
    int LoadGeometryPrograms();
    /// Deletes the six geometry programs. Returns 0; -10 no context current.
    /// While a derived kind is chosen, RunQuery then returns -5 until they
    /// are loaded again.
    int DeleteGeometryPrograms();

    /// Names the folder the library reads its GLSL files from. Every GLSL
    /// file (the templates encodevs.glsl, encodeps.glsl and rendervs.glsl and
    /// the geometry programs) is looked up by its bare name, first found wins:
    /// 1. this folder; when none is set, the folder the environment variable
    ///    SURFQUERY_SHADER_DIR names (ignored when it names no folder);
    /// 2. the working directory;
    /// 3. the copy built into the library (always present).
    /// So a file in either folder overrides the built-in copy of that one
    /// file. A file that is present but unreadable (not a regular file, read
    /// error, over 16 MiB) fails the build that needs it. Files are read when
    /// programs are built (SetOutputs, SetInputBindings, the deformation
    /// setters, LoadGeometryPrograms), never during a query; programs built
    /// before this call keep their texts.
    /// szFolder: a folder, relative to the working directory or absolute; it
    /// is resolved to an absolute path now, so a later chdir does not move
    /// it. Null or "" forgets the folder.
    /// Returns 0; -1 szFolder names no existing folder; -2 no memory. A
    /// failure changes nothing. Makes no readiness test.
    int SetShaderDirectory(const char* szFolder);

    /// Clears the window (framebuffer 0) to opaque black and draws every
    /// object into it with its render program, under the caller's matrices
    /// (the projection given to SetProjectionMatrix and each object's
    /// SetModelViewMatrix instead, where set), viewport and raster state,
    /// each object in its latest pose (its position map brought up to date
    /// first when it is stale, see CIntObj::Render); the caller's clear
    /// colour, framebuffer binding, matrices and program come back. Where
    /// framebuffer 0 is not complete (a context made current without a
    /// surface has none), it clears and draws into the framebuffer object the
    /// caller has bound for drawing instead, when that one is complete.
    /// Returns 0; -3 not ready; -4 neither is drawable (nothing is cleared or
    /// drawn, no GL error is left); -10 no context current.
    int Render();
    /// Overlays each object's position map (a square at the viewport's
    /// top-left corner) and the first output target over the region's window
    /// pixels, its rows converted as SetRegion converts them, whatever the
    /// caller's depth test, texturing or raster state, and gives that state
    /// back. Does nothing with no context current.
    void DrawDebugOverlay();
};

#endif
