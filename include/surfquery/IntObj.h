// surfquery: one interaction object, a triangle mesh registered with a
// CIntManager, with its GPU attribute maps, topology maps, callbacks and
// generated programs.
//
// Objects are made and destroyed only by the manager (CreateObject,
// DestroyObject). Every operation needs the manager's OpenGL context current;
// every one that makes OpenGL calls returns -10 without one and changes
// nothing (see IntManager.h).
// The library never draws a mesh from the object's arrays: the application's
// callbacks draw it whenever a pass needs it, and every vertex they send
// carries its own index (0 .. n-1) in the first component of the attribute
// bound to the index slot (slot 1). Every failing operation of an object
// returns its code and leaves a sentence saying why in its manager's
// GetErrorText.
#ifndef SURFQUERY_INTOBJ_H
#define SURFQUERY_INTOBJ_H

// The GL types (GLuint, GLhandleARB) come with the manager's header, which
// includes no GL or loader header.
#include "IntManager.h"

class CIntManager;
class CIntObj;
namespace sqdeform
{
struct DEFORMSTATE;
}

extern "C"
{
    /// Draws the mesh for the encode pass (rasterised as points).
    typedef void (*PFNENCODECALLBACK)(CIntObj* pObj, int iUserWord);
    /// Draws the mesh for the query pass (once per target group) and the display
    /// pass; iPass is always 0. With OUT_HIT chosen it draws triangles
    /// (GL_TRIANGLES, strips or fans; not quads or polygons), in any order,
    /// corner rotation or number of draws.
    typedef void (*PFNQUERYCALLBACK)(CIntObj* pObj, int iPass, int iUserWord);
    /// Draws, with the fixed-function pipeline, into the OUT_CUSTOM target.
    typedef void (*PFNCUSTOMCALLBACK)(CIntObj* pObj, int iUserWord);
}

/// The identity deformation functions (6 lines each): hand them to
/// SetPreVSDeform, SetPostVSDeform and SetPSDeform.
SURFQUERY_API extern const char* const g_szIdentityPreVSDeform;
SURFQUERY_API extern const char* const g_szIdentityPostVSDeform;
SURFQUERY_API extern const char* const g_szIdentityPSDeform;

class SURFQUERY_API CIntObj
{
public:
    CIntManager* m_pManager; ///< owning manager (not owned)
    bool m_bQueryEnabled;    ///< the query pass draws the object only when set
    bool m_bPreVSDeform;     ///< pre-deformation enabled (the encode pass runs)
    bool m_bPostVSDeform;    ///< post-deformation enabled
    bool m_bSecondAttribute; ///< reserved; set by no operation
    char* m_szPreVSDeform;   ///< complete pre-deformation vertex source, or null (see m_szPreVSDeformText)
    char* m_szPSDeform;      ///< fPSDeform text + "\n", or null
    char* m_szPostVSDeform;  ///< fPostVSDeform text + "\n", or null
    bool m_bPSDeform;        ///< pixel deformation enabled

    int m_iNumVertices;    ///< n
    float* m_pPositions;   ///< 3 floats per vertex
    float* m_pTexCoords;   ///< 2 floats per vertex, or null
    float* m_pNormals;     ///< 3 floats per vertex, or null
    int m_iVtMapSize;      ///< side S of every per-vertex map (g_iVtMapSize)
    int m_iNumTriangles;   ///< t
    int* m_pTriangles;     ///< 3 vertex indices per triangle
    int m_iFaceMapSize;    ///< side F of every per-face map (g_iFaceMapSize)
    int m_iAdjFaceMapSize; ///< side A of the adjacent-face map
    int m_iAdjVtMapSize;   ///< side V of the adjacent-vertex map

    int m_iUserWord; ///< handed to every callback (0 unless set); set it directly
    PFNENCODECALLBACK m_pfnEncode;
    PFNQUERYCALLBACK m_pfnQuery;
    PFNCUSTOMCALLBACK m_pfnCustom;

    char* m_szTopologySavePath; ///< topology file to write, or null
    char* m_szTopologyLoadPath; ///< topology file to read, or null
    float m_fTransform[16];     ///< kept for the application (identity at first); no pass reads it

    GLuint m_uFramebuffer;     ///< the object's framebuffer (no attachments)
    GLuint m_uFaceGeomMaps[4]; ///< face geometry maps (first m_iNumDerivedMaps)
    GLuint m_uPositionMap;     ///< S x S RGBA32F: position x, y, z; w (1, or the deformed w) unread
    GLuint m_uTexCoordMap;     ///< S x S RGB32F: texture coordinate s in r, t in g, 0 in b
    GLuint m_uNormalMap;       ///< S x S RGB32F: normal x, y, z
    GLuint m_uTangentMap;      ///< S x S RGBA32F: tangent x, y, z, handedness
    GLuint m_uTensor2Map;      ///< S x S RGB32F: (e, f, g)
    GLuint m_uTensor3Map;      ///< S x S RGBA32F: (a, b, c, d)
    GLuint m_uCurvatureMap1;   ///< S x S RGBA32F: direction 1, k1
    GLuint m_uCurvatureMap2;   ///< S x S RGBA32F: direction 2, k2
    // The four topology maps hold integers stored as exact floats (every
    // count is at most 2^24); texels past the elements hold 0.
    GLuint m_uFaceIndexMap; ///< F x F RGB32F: the 3 vertex indices of a face
    GLuint m_uAdjFaceMap;   ///< A x A ALPHA32F: face entries
    GLuint m_uAdjVtMap;     ///< V x V ALPHA32F: neighbour entries
    GLuint m_uAdjOffsetMap; ///< S x S RGBA32F: face offset/count, neighbour offset/count

    GLhandleARB m_hPreDeform; ///< pre-deformation program
    int m_iPreDeformVtMapSize;
    GLhandleARB m_hRender; ///< render program (vertex stage only)
    int m_iRenderVtMapSize;
    GLhandleARB m_hGroups[16]; ///< group programs, slot = group number
    int m_iGroupVtMapSize[16];
    GLhandleARB m_hSpare; ///< spare slot; no operation builds it
    int m_iSpareVtMapSize;

    // ---- additions after the record's original fields -------------------
    /// Info log of the last failed program build of this object: the program
    /// ("pre-deformation program", "group program <g>", "render program"),
    /// the stage that failed and the GLSL compiler's or linker's log, or the
    /// template or dump file that could not be read or written. When the
    /// failed stage holds a deformation text, a first line names it ("in the
    /// pre-deformation function fPreVSDeform", "... post-deformation function
    /// fPostVSDeform", "... pixel deformation function fPSDeform"); the
    /// compiler's line numbers inside a text count that text's own lines from
    /// 1. Then one line per deformation parameter or texture whose declaration
    /// has another type (SetDeformParameter). Reset to null at the start of
    /// every BuildPrograms, so it is null after a successful one with no such
    /// mismatch. SetTriangles appends one line when the object's topology
    /// file, named as both save and load path, did not fit the mesh and was
    /// written again (docs/topology-file.md). Owned (array new).
    char* m_szBuildLog;

    // Fast encode path: the pre-deformation runs in the vertex stage only,
    // under GL_RASTERIZER_DISCARD, and stores each deformed position with
    // imageStore (rgba32f) at its vertex's texel of m_uPositionMap. Used when
    // m_hPreDeformStore is non-zero and the manager's m_bVertexStores is set,
    // else the encode pass draws points into the map.
    // Either way texels no vertex reaches keep what they hold.
    /// The pre-deformation vertex source of the fast path ("#version 150
    /// compatibility", the image extension, the same VSDEFORM declaration and function), or
    /// null. Owned (array new); set and cleared with m_szPreVSDeform.
    char* m_szPreVSDeformStore;
    /// Its program (vertex stage only), or 0 when the manager's
    /// m_bVertexStores was clear at the build (the driver lacks the
    /// extension, or the application turned the path off) or the source did
    /// not build (no build log is kept for it).
    GLhandleARB m_hPreDeformStore;
    int m_iPreDeformStoreVtMapSize; ///< its g_iVtMapSize location
    int m_iPreDeformStoreImage;     ///< its g_imgPositions location (image unit 0)
    /// Set by an encode pass that wrote deformed positions into the position
    /// map; the first encode pass that finds no deformation to run (the flag
    /// cleared, or no pre-deformation program) puts the application's
    /// positions back, recomputes the derived maps the outputs need from
    /// them, and clears it.
    bool m_bPositionsDeformed = false;
    /// Ring maps, made with the topology maps: the neighbourhood of every
    /// vertex that the per-vertex surface fits use (its 3-ring, or its
    /// 2-ring when the 3-ring holds more than 40 vertices; at most 40 vertex
    /// indices, as exact floats). The ring map (R x R RGBA32F, R =
    /// m_iRingMapSize by the map size rule for its texels) holds the rings
    /// one after another, four entries a texel, each ring from a new texel
    /// and -1 past its end; the ring record map (S x S RGBA32F) holds for
    /// vertex v the column and row of its ring's first texel, its length
    /// and how many of its entries belong to the first two rings (the
    /// whole list when the 3-ring was left out). 0 without topology maps.
    GLuint m_uRingMap = 0;
    GLuint m_uRingRecordMap = 0;
    int m_iRingMapSize = 0;
    /// Wide map, made with the ring maps while the manager's outputs include
    /// a derived kind, else by the SetOutputs that first chooses one (from
    /// the topology maps, read back): the wide neighbourhood of every
    /// vertex, for fits beyond the ring map's (noise, a radius beyond the
    /// 3-ring). The vertices are grouped around seeds (each within 3 rings
    /// of its seed) and each seed's 13-ring (at most 640 vertices; a ring
    /// that does not fit is left out whole) is listed once, the seed first,
    /// so that every vertex's 10-ring is in its seed's list. W x W
    /// RGBA32F, W = m_iWideMapSize by the map size rule: texel v holds
    /// vertex v's list record (column and row of the list's first texel,
    /// the entries v reads: its seed's rings up to v's distance from the
    /// seed plus 10, and -1); the lists follow from texel n, four vertex
    /// indices (exact floats) a texel, -1 past each end. 0 without topology
    /// maps, before a derived kind was chosen, and when it could not be made
    /// (the fits then use the ring map alone).
    GLuint m_uWideMap = 0;
    int m_iWideMapSize = 0;
    /// Radius of the per-vertex surface fits in object units, set by
    /// SetFitScale; 0 (the initial value): the automatic neighbourhood.
    float m_fFitScale = 0.0f;

    /// The object's modelview, column-major, given to SetModelViewMatrix;
    /// read only while m_bModelView is set.
    float m_fModelView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bool m_bModelView = false;
    /// The modelview the last encode pass ran the pre-deformation under
    /// (m_fModelView, else the modelview current then), as every pass gives
    /// it to the deformation; a query with the encode cache on compares it
    /// with the one it gives when the deformation reads it.
    float m_fEncodeModelView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    /// The application's fPreVSDeform text as SetPreVSDeform last accepted
    /// it, followed by "\n", or null. Owned (array new). Every program build composes
    /// m_szPreVSDeform and m_szPreVSDeformStore from it and the manager's
    /// bindings in force then, so a text set before SetInputBindings (or
    /// before bindings that change) gives the same programs as one set after.
    char* m_szPreVSDeformText = nullptr;

    /// The deformation parameters and textures set with SetDeformParameter
    /// and SetDeformTexture, and where each of the object's programs reads
    /// them (looked up when the programs are built). Null until the first
    /// is set. Owned; internal layout.
    sqdeform::DEFORMSTATE* m_pDeformState;

    /// Set while the position map and the derived maps made from it
    /// (normal, tangent, curvature, tensor maps) may lag behind what they
    /// depend on: the vertices, triangles, outputs, bindings, the
    /// pre-deformation text and switch, the encode callback, the deformation
    /// parameters and textures, the fitting radius, the maps themselves, the
    /// topology maps, the geometry programs, and the modelview when the
    /// deformation reads it. Every library call that changes one of them
    /// sets it; the encode pass clears it. Readers of the stored positions
    /// (the display pass, ApplyDeformation, the debug overlay, a query that
    /// draws from the map) run the encode pass first while it is set; an
    /// object with no deformation to run derives its maps only while it is
    /// set, as the identity deformation would. Set at first.
    bool m_bDeformStale = true;
    /// EnableSinglePassDeform's switch (off at first).
    bool m_bSinglePassDeform = false;
    /// EnableEncodeCache's switch (off at first).
    bool m_bEncodeCache = false;
    /// Single-pass group programs, slot = group number: the group programs
    /// with the pre-deformation applied to the query callback's own vertices
    /// in the vertex stage (the identity for an object without a
    /// pre-deformation text). Built only while single-pass deformation is
    /// on and no derived output is chosen; 0 otherwise (or when they did
    /// not build: the object then takes the two-pass path, and no build log
    /// is kept for them).
    GLhandleARB m_hSinglePass[16] = {};
    int m_iSinglePassVtMapSize[16] = {};
    /// The group programs without the clip vertex (slot = group number),
    /// built with m_hGroups: a query while the caller has no user clip plane
    /// enabled draws through them and saves the eye-space transform per
    /// vertex. 0 where the template writes no clip vertex or the build
    /// failed (m_hGroups[g] is used then).
    GLhandleARB m_hGroupsNoClip[16] = {};
    int m_iGroupNoClipVtMapSize[16] = {};
    /// The single-pass group programs without the clip vertex, likewise.
    GLhandleARB m_hSinglePassNoClip[16] = {};
    int m_iSinglePassNoClipVtMapSize[16] = {};
    /// The corner-mix group programs (slot = group number), without the clip
    /// vertex: the vertex stage sends each vertex's index and hit code
    /// instead of its derived attributes, and the fragment stage reads those
    /// from the drawn triangle's three corners, so a query of few pixels
    /// pays per fragment rather than per vertex. Built with m_hGroups for
    /// the groups that read derived maps when the driver runs the hit search
    /// and no post-deformation is enabled; 0 elsewhere (m_hGroupsNoClip is
    /// used then).
    GLhandleARB m_hCorner[16] = {};
    int m_iCornerVtMapSize[16] = {};
    /// The object's id, which OUT_HIT reports: given by CreateObject when it
    /// registers the object, the smallest integer >= 1 that no other
    /// registered object of the manager holds (an id comes free when its
    /// object is destroyed); 0 while the object is not registered.
    int m_iId = 0;

    /// Made only by CIntManager::CreateObject. Copies both paths (null stays
    /// null; a copy that cannot be allocated leaves its field null, which
    /// CreateObject refuses). Makes no GL call.
    CIntObj(CIntManager* pManager, const char* szSavePath, const char* szLoadPath);
    /// Releases programs, topology maps, attribute maps and every array.
    ~CIntObj();
    CIntObj(const CIntObj&) = delete;
    CIntObj& operator=(const CIntObj&) = delete;

    /// The object's id (m_iId): >= 1 and unique among the manager's
    /// registered objects; the first channel of OUT_HIT. No GL call.
    int GetId() const { return m_iId; }

    // ---- mesh -------------------------------------------------------------
    /// Copies n vertices: positions (3 floats each), texture coordinates (2
    /// each, or null), normals (3 each, or null); an array passed as null is
    /// dropped. Sets S by the map size rule and re-makes the attribute maps.
    /// With triangles stored: while every one of them names a vertex below n
    /// the topology stays valid, and a change of S (or topology maps dropped
    /// before) re-derives the topology maps from them for the new side
    /// (without reading or writing a topology file), so results equal a new
    /// object's with the same mesh;
    /// when one names a vertex n or above, the object has no topology maps
    /// until the next SetTriangles and the encode pass runs no derived
    /// sub-pass for it (its derived maps keep what they hold).
    /// Returns 0; -1 bad arguments (null positions, n <= 0, n > 2^24, S above
    /// GL_MAX_TEXTURE_SIZE); -2 out of memory; -3 rebuilding the maps or the
    /// topology maps failed; -10 no context current. On -1, -2 and -10
    /// nothing changes.
    int SetVertices(const float* pPositions, const float* pTexCoords, const float* pNormals, int n);
    /// Copies t triangles (3 vertex indices each, every index in 0 .. n-1),
    /// sets F by the map size rule, re-makes the attribute maps and the
    /// topology maps. Returns 0; -1 bad arguments (null list, t <= 0,
    /// t > 2^24, F above GL_MAX_TEXTURE_SIZE, an index outside 0 .. n-1);
    /// -2 out of memory (on -1 and -2 nothing changes); -3 rebuilding the
    /// maps or the topology failed (a topology file that is missing,
    /// unreadable or does not fit this mesh, a save path that cannot be
    /// written, more than 2^24 face or neighbour entries): the new triangles
    /// are stored and the object has no topology maps (no derived sub-pass
    /// runs for it). One file as both save and load path is a cache: missing
    /// or not fitting, it is derived and written (0; a file that did not fit
    /// is reported in m_szBuildLog); see docs/topology-file.md. -10 no
    /// context current (nothing changes).
    int SetTriangles(const int* pIndices, int t);

    // ---- callbacks and switches (no GL call, no program rebuild) ----------
    void SetEncodeCallback(PFNENCODECALLBACK pfnEncode);
    void SetQueryCallbacks(PFNQUERYCALLBACK pfnQuery, PFNCUSTOMCALLBACK pfnCustom);
    void EnableQuery(bool bEnable);
    /// Switches the pre-deformation on or off from the next query: off, the
    /// next query draws the undeformed mesh (the position map gets the
    /// application's positions back and the derived maps are recomputed from
    /// them); on again, the stored function runs.
    void EnablePreVSDeform(bool bEnable);
    /// Set the flags of the pixel and post-deformation stages; they take
    /// effect at the next program build (SetOutputs, SetInputBindings or a
    /// deformation setter with a text).
    void EnablePSDeform(bool bEnable);
    void EnablePostVSDeform(bool bEnable);
    /// Copies 16 floats into m_fTransform (null: nothing changes).
    void SetTransform(const float* pMatrix);
    /// The object's modelview, for applications that keep it out of the
    /// fixed-function stacks: 16 floats, column-major as glLoadMatrixf takes
    /// them, copied. The query pass and the display pass (Render) load it
    /// as the modelview before they call the callbacks, instead of the
    /// modelview that is current (a callback that multiplies a matrix of its
    /// own onto it still may); user clip planes keep cutting in the eye
    /// space they were given in. The encode pass loads it too, for a
    /// pre-deformation that reads the modelview (so every pass runs the
    /// deformation alike); the derived attributes work in object space;
    /// ApplyDeformation sets no
    /// matrix (the application's program draws with its own). Null goes back
    /// to the current modelview. Takes effect at the next query or Render;
    /// no GL call. Returns 0; -1 an entry that is not finite or a singular
    /// matrix (determinant 0; nothing changes).
    int SetModelViewMatrix(const float* pMatrix);
    /// Neighbourhood of the surface fits behind the derived normals,
    /// curvatures and tensors (docs/outputs.md). fRadius > 0: every vertex
    /// is fitted over the vertices of its listed neighbourhood (reached
    /// through the mesh's rings: its 3-ring, or 2-ring where the 3-ring
    /// holds more than 40 vertices) whose deformed positions lie within
    /// fRadius of it, in object units, equally weighted, and at least its
    /// 16 nearest in ring order (the points a degree-4 fit needs); a radius
    /// that reaches past every vertex of that list fits over the vertices
    /// of the wide list within it instead (reached through the rings, at
    /// least the vertex's 10-ring: m_uWideMap); 0 (the default) is the
    /// automatic choice. No GL call and no program rebuild:
    /// the radius reaches the geometry programs as a uniform and takes
    /// effect at the next query that derives (every query of an object whose
    /// pre-deformation runs). Returns 0; -1 fRadius negative or not finite
    /// (nothing changes).
    int SetFitScale(float fRadius);

    // ---- when the stored positions are brought up to date -----------------
    /// Brings the position map, and the derived maps the chosen outputs
    /// need, up to date now: runs the encode pass (the encode callback, the
    /// pre-deformation with the current parameters and textures, the derived
    /// sub-passes), whatever changed. The display pass, ApplyDeformation and
    /// every query already do this when something changed through the
    /// library; call it before an application draws from m_uPositionMap (or
    /// the derived maps) itself without a query since the last change, after
    /// a single-pass query (EnableSinglePassDeform), or when something the
    /// library does not see changed (the data the encode callback draws,
    /// the contents of a deformation texture, uniforms the application sets
    /// itself). Returns 0; -3 the manager failed its capability check; -5
    /// the chosen outputs need the geometry programs and they are not loaded
    /// (as RunQuery); -10 no context current. On failure nothing is drawn,
    /// and GetErrorText says why.
    int UpdateDeformation();
    /// Single-pass deformation, for objects whose query callback sends the
    /// same vertex attributes (positions included) as their encode callback,
    /// the usual case where one function draws the mesh for both, and whose
    /// pre-deformation depends only on its VSDEFORM input, its parameters and
    /// its textures (no built-in matrix or other GL state). Off at first:
    /// the query draws the position map's mesh. On, a query that needs no
    /// stored position (no derived output chosen, no custom callback drawing
    /// into OUT_CUSTOM) applies the pre-deformation to the query callback's
    /// vertices in the group programs' vertex stage and skips the encode
    /// pass; the results are those of the two-pass path. Whatever reads the
    /// stored positions afterwards (the display pass, ApplyDeformation, the
    /// debug overlay, a query with derived outputs) brings them up to date
    /// first; an application reading m_uPositionMap calls UpdateDeformation.
    /// An object without a pre-deformation takes the identity on this path:
    /// its query draws the positions its query callback sends instead of
    /// fetching those given to SetVertices from the map, so the callback
    /// must send those positions (the map stays current).
    /// Switching it on rebuilds the object's programs (with the single-pass
    /// group programs; where they do not build the object keeps the
    /// two-pass path); off deletes the single-pass programs. With no
    /// context current only the switch changes: the programs follow at the
    /// object's next build.
    void EnableSinglePassDeform(bool bEnable);
    /// Encode cache. Off at first: every query runs the encode pass and the
    /// derived sub-passes. On, a query runs them only when something they
    /// read changed through the library since they last ran (see
    /// m_bDeformStale); after a change the library cannot see, call
    /// UpdateDeformation. Safe only for deformations that depend on
    /// nothing else: not on uniforms the application sets itself, on data
    /// the encode callback draws that changes without SetVertices, or on
    /// texture contents changed in place (call UpdateDeformation after
    /// those).
    void EnableEncodeCache(bool bEnable);

    // ---- deformation functions ---------------------------------------------
    /// Text defining "VSDEFORM fPreVSDeform( VSDEFORM In )", or null to turn
    /// the pre-deformation off: the text, the source and the pre-deformation
    /// programs are deleted, no other program is rebuilt, and the next query
    /// draws the undeformed mesh (as after EnablePreVSDeform(false)). Before
    /// the manager has bindings the text is kept and built by
    /// SetInputBindings (the result is then 0); after, the programs are
    /// built now. Returns 0; -2 no attribute on the index slot (bindings in
    /// force); -1 allocation failed; -10 no context current; else
    /// BuildPrograms' result (-1 or -2, see m_szBuildLog).
    /// A text that uses one of the library's own names (s0 to s9,
    /// g_iVtMapSize, ...; docs/deformation.md lists them) as an identifier
    /// outside comments is refused with -1, m_szBuildLog naming it.
    /// The deformation setters build the object's complete new program set
    /// and put it in place only when every program linked; the new text is
    /// kept only then. A failed call keeps the text, the flag and the
    /// programs the object had (only m_szBuildLog changes).
    int SetPreVSDeform(const char* szText);
    /// Text defining "PSDEFORM fPSDeform( PSDEFORM In )", or null to turn the
    /// stage off: the text is released, the flag cleared and the programs
    /// rebuilt without the function (nothing is rebuilt when no text was
    /// stored). Before the manager has bindings nothing is built (as for
    /// SetPreVSDeform). Returns 0; -1 allocation failed, or the text uses
    /// one of the library's own names (refused as SetPreVSDeform refuses it,
    /// m_szBuildLog naming it); -10 no context current; else BuildPrograms'
    /// result (-1 or -2, see m_szBuildLog). On failure the previous text,
    /// flag and programs stay.
    int SetPSDeform(const char* szText);
    /// Text defining "PSDEFORM fPostVSDeform( PSDEFORM In )", or null to turn
    /// the stage off as SetPSDeform does. Results as SetPSDeform.
    int SetPostVSDeform(const char* szText);
    /// Deletes the object's programs. Returns 0; -10 no context current.
    int ReleasePrograms();

    // ---- deformation parameters and textures (no program rebuild) ---------
    // A deformation text may declare, at file scope before its function,
    // uniforms of its own: float, vec2, vec3, vec4, mat3, mat4 and arrays of
    // them, and sampler2D. The library sets them, in every program of the
    // object that declares them (the pre-deformation program in both encode
    // paths, the group programs, the render program), before each draw.
    /// Sets the uniform szName to iCount elements (1 for a plain variable) of
    /// iComponents floats each: 1 float, 2 vec2, 3 vec3, 4 vec4, 9 mat3, 16
    /// mat4 (column-major, as OpenGL takes it). The values are copied; a new
    /// value replaces the old one. An array takes the first iCount elements
    /// (at most as many as the program declares).
    /// Once the object's programs are built from a deformation text (any of
    /// the three), the name is checked at the call against what they
    /// declare (a uniform the GLSL compiler dropped because nothing reads it
    /// counts as not declared): a name no program declares is -3, another
    /// type than the declaration (a float count that is not the declared
    /// type's, or a sampler) -2. Before that (no text built, or only texts
    /// that failed), every value is kept and checked when a text is built:
    /// a name no program declares is ignored, and a declaration of another
    /// type is reported in m_szBuildLog, once, and that parameter is left
    /// unset in that program (the mesh still draws; the others are set).
    /// Returns 0; -1 null name or values, iComponents not one of 1, 2, 3, 4,
    /// 9, 16, or iCount < 1; -2 another type than the declaration; -3 no
    /// program declares szName; -4 out of memory (also for more than 2^20
    /// elements); -10 no context current. On failure nothing changes.
    int SetDeformParameter(const char* szName, int iComponents, int iCount, const float* pValues);
    /// Gives the uniform sampler2D szSampler the application's 2D texture
    /// uTexture (0 removes it). The library binds it, for every draw of the
    /// object, on a texture unit of its own beyond the units of the attribute
    /// maps (units 8 and up), and gives the caller's bindings back after the
    /// pass. A declared sampler2D with no texture (never given, or removed)
    /// reads 0: it gets a texture of the library's holding 0, on the unit
    /// after the last texture. The name is checked as SetDeformParameter
    /// checks it (a texture set before any text is kept; a sampler declared
    /// with another type is then reported in m_szBuildLog and left unset);
    /// uTexture 0 is never refused. Returns 0; -1 null name, or no
    /// unit left (GetMaxDeformTextures() textures are set already); -2
    /// uTexture is not a two-dimensional texture (a name that no texture was
    /// ever bound to, or a texture of another target such as a cube map;
    /// the target is checked where the driver offers OpenGL 4.5 or
    /// GL_ARB_direct_state_access), or szSampler is declared with another
    /// type than sampler2D; -3 no program declares szSampler; -4 out of
    /// memory; -10 no context current. On failure nothing changes, and no GL
    /// error is left.
    int SetDeformTexture(const char* szSampler, GLuint uTexture);
    /// How many textures SetDeformTexture takes per object: 8, or fewer when
    /// the driver has fewer than 19 combined texture image units (the last
    /// two carry the attribute maps of the display pass and of the
    /// application's own view, the one before them the zero texture). Needs
    /// a current context: 0 without one.
    static int GetMaxDeformTextures();
    /// Generates and builds all programs of the object from encodevs.glsl,
    /// encodeps.glsl and rendervs.glsl (looked up as
    /// CIntManager::SetShaderDirectory describes) and the manager's
    /// current outputs and bindings: the pre-deformation program (when a
    /// source is set), group programs 0 .. groups-1 in m_hGroups (the other
    /// slots 0), the render program. OUT_ATTR_RG / OUT_ATTR_RGBA with no
    /// attribute on slot 0 / slot 2 report zeros; with ATTR_POSITION there,
    /// the position. A pixel or post-deformation flag without its text counts
    /// as disabled. Every program is built apart first and published into the
    /// slots only when all of them built, so a slot holds 0 or a linked
    /// program; on failure the slots keep what they held. Returns 0; -1 a
    /// program did not build (see m_szBuildLog), a template could not be
    /// read, the colour-attachment count cannot hold the layout or an
    /// allocation failed; -2 no attribute on the index slot (no bindings
    /// included); -10 no context current.
    int BuildPrograms();

    // ---- the application's own view of the deformed mesh ------------------
    /// GLSL text to put in front of the application's vertex shader (after
    /// its #version line; GLSL 1.20 or later, compatibility profile). It
    /// declares the uniforms g_sDeformedPositions, g_sDeformedNormals and
    /// g_iDeformedMapSize, the texel addressing every program of the
    /// library shares (fRoundIndex, fTexelCell, fTexelCentre, fTexel) and
    /// the function
    ///   void fDeformedVertex(float fIndex, out vec4 vPos, out vec3 vNormal)
    /// which gives the object-space position (w = 1) and unit normal of the
    /// vertex with index fIndex (the value the callbacks send in the index
    /// slot's attribute) as the object's latest vertices, parameters and
    /// textures give them (ApplyDeformation brings the maps up to date
    /// first): the pre-deformed position a query draws and derives from,
    /// and the normal it derives (with OUT_NORMAL, OUT_TANGENTS, OUT_CURVATURE,
    /// OUT_TENSOR2 or OUT_TENSOR3 chosen; otherwise the normal map holds the
    /// normals given to SetVertices, or zero). Transformed by
    /// gl_ModelViewProjectionMatrix, vPos lands where the query drew the
    /// vertex. The post-deformation, which only the query programs run, is
    /// not applied.
    static const char* GetDeformedVertexSource();
    /// Sets the application's linked program hProgram up for that text and
    /// makes it current: first brings the maps up to date when something
    /// they depend on changed since the encode pass last ran (see
    /// m_bDeformStale; this calls the encode callback), then binds the
    /// object's position and normal maps on the
    /// last two texture image units and sets the text's uniforms, binds the
    /// object's deformation textures on units 8 and up, each of these units
    /// with sampler object 0 (the maps are sampled with their own nearest
    /// filtering), and sets every deformation parameter and sampler that
    /// hProgram declares. The bindings and the program stay for the
    /// application's draws; the active texture unit is kept. Looks the
    /// names up on every call. Returns 0; -1 hProgram is not a linked program
    /// (nothing changes); -2 hProgram declares a parameter or texture with
    /// another type (that one is left unset, the rest is set); -10 no context
    /// current (nothing changes).
    int ApplyDeformation(GLhandleARB hProgram);

    // ---- shader text helpers ---------------------------------------------
    /// Replaces up to iCount (negative: all) occurrences of szMarker in
    /// szSource by szReplacement into a new array stored in *pszResult.
    /// Returns 0; -1 allocation failed (*pszResult untouched).
    int SubstitutePlaceholder(int iCount, const char* szSource, const char* szMarker, const char* szReplacement,
                              char** pszResult);
    /// Copy the attribute's semantic / member / GLSL built-in name into szDest
    /// (at least 32 bytes); ids outside 1..11 leave szDest unchanged.
    void GetSemanticName(int iAttribute, char* szDest);
    void GetMemberName(int iAttribute, char* szDest);
    void GetBuiltinName(int iAttribute, char* szDest);
    /// Finds the n-th attribute bound to iSlot (n = 0: the first). Returns
    /// true when one was found.
    bool FindSlotAttribute(int iSlot, int* piAttribute, int n);
    /// Completes one target group and builds its program into slot g (0..15)
    /// with its g_iVtMapSize location. t, c: current target of the group and
    /// its next free channel (0..4); the channels c..3 of target t are padded
    /// with 1.0. *pszGroupVS, *pszGroupFS: the group's texts (array new),
    /// replaced by the finished ones ("[@5]", "[@7]", "[@16]" filled).
    /// szOutLines: the group's gl_FragData lines (any length). pbFetch: the
    /// group's five fetch flags (normal, tangent frame, curvature, tensor2,
    /// tensor3). bLast false (a group closed at a break) and the environment
    /// variable SURFQUERY_DUMP_DIR naming a folder: the pair is also written
    /// to "enc_out.fx" in that folder (through a temporary file renamed over
    /// it); a dump that cannot be written is skipped and never fails the
    /// build. Returns true when the program was built and put into slot g
    /// (the program it held is deleted); on failure slot g keeps what it held
    /// and m_szBuildLog says why.
    bool FlushTargetGroup(int g, int t, int c, char** pszGroupVS, char** pszGroupFS, const char* szOutLines,
                          const bool* pbFetch, bool bLast);

    // ---- GPU maps ---------------------------------------------------------
    /// Makes the framebuffer and the attribute maps for the current sizes and
    /// outputs (maps made before are released first). The position, texcoord
    /// and normal maps hold the object's arrays (or no data when absent),
    /// zero past the n elements; uploads ignore the caller's pixel-unpack
    /// state, and the caller's 2D texture, framebuffer and unpack-buffer
    /// bindings are kept. Returns 0; -1 a staging buffer could not be
    /// allocated (no map is left); -10 no context current.
    int CreateAttributeMaps();
    /// Deletes them, every face geometry map included (names reset to 0).
    /// Returns 0; -10 no context current (nothing is deleted).
    int ReleaseAttributeMaps();
    /// Derives the topology, or reads and validates it from the load path
    /// (a file that does not fit the current mesh is refused, unless the
    /// save path names the same file: then it is derived and written over),
    /// writes it to the save path (through a temporary file renamed over the
    /// target; not when the same file was just read) and
    /// makes the four topology maps and the ring maps (and the wide map while
    /// a derived kind is chosen), keeping the caller's bindings. No
    /// triangles: 0 and no map. Returns 0; -1 on failure (no map, A = V = R = 0);
    /// -10 no context current.
    int EncodeTopology();
    /// Deletes the four topology maps, the ring maps and the wide map. Returns 0; -10 no
    /// context current (nothing is deleted).
    int ReleaseTopologyMaps();
    /// Internal: derives the topology of the stored triangles for the current
    /// vertex count and map sizes and makes the four topology maps, without
    /// the topology file. No triangles: 0 and no map. Returns 0; -1 on
    /// failure (no map, A = V = 0); -10 no context current.
    int DeriveTopologyMaps();

    // ---- passes -----------------------------------------------------------
    /// Encode pass: deformed positions into the position map (or, once the
    /// deformation is off, the application's positions back into it: see
    /// m_bPositionsDeformed), then the derived sub-passes the outputs need,
    /// when the object has topology maps, under a state of its own (both
    /// faces filled, no culling or clip planes, default clip control and
    /// depth range, sampler object 0 on the map units, the pre-deformation
    /// under the modelview the query pass gives it); gives the caller's
    /// state back. An object with no deformation to run derives its maps
    /// only while they are stale (m_bDeformStale). Returns 0; -10 no
    /// context current.
    int EncodePass();
    /// Query pass: draws the object into the output targets (depth test
    /// GL_LEQUAL over the range (0, 1), sampler object 0 on the map units,
    /// the caller's culling, polygon mode and clip planes; into the draw
    /// textures, then the region copied into the targets, where they are
    /// apart: CIntManager::m_uDrawTargets); gives the caller's state back.
    /// Returns 0; -10 no context current.
    int QueryPass();
    /// Display pass: draws the object into the window, or, where framebuffer
    /// 0 is not complete, into the caller's complete framebuffer object, as
    /// CIntManager::Render does (without the clear), with the position map
    /// brought up to date first when something it depends on changed since
    /// the encode pass last ran (see m_bDeformStale). Returns 0; -4 neither
    /// is drawable (nothing drawn, no GL error left); -10 no context current.
    int Render();
    /// Overlays the position map (brought up to date first, as Render does)
    /// and the first output target (nothing with no context current).
    void DrawDebugOverlay();

    // ---- derived-attribute sub-passes (run by EncodePass) -----------------
    /// Each runs on its own under the encode pass's state (both faces
    /// filled, no culling or clip planes, default clip control and depth
    /// range, sampler object 0 on the map units), and gives the caller's
    /// state back. A pass whose geometry program is not loaded, or whose
    /// output maps the chosen outputs do not make, writes nothing.
    ///
    /// DerivedPasses: the sub-passes the chosen outputs need, from the
    /// positions the map holds: the face and vertex tangent-frame passes when
    /// tangents are chosen, else the face and vertex normal passes when
    /// normals or tensors are; the vertex pass's fit fills the tensor maps
    /// too, and Tensor2Pass runs only where the driver cannot draw into that
    /// many maps at once. Nothing without the topology maps.
    void DerivedPasses();
    void FaceTBNPass();
    /// Normal and tangent maps; also the second-order, both curvature and
    /// (when the object has one) the third-order tensor maps, from the same
    /// fit, when the object has them and the driver draws into six maps.
    void VertexTBNPass();
    void FaceNormalPass();
    /// Normal map; also the tensor maps as VertexTBNPass does (five maps).
    void VertexNormalPass();
    /// Second-order tensor and both curvature maps; also the third-order
    /// tensor map when the object has one (the same fit serves both),
    /// fitted again in the frame of the normal map's normals.
    void Tensor2Pass();
    /// Third-order tensor map alone, fitted again likewise.
    void Tensor3Pass();
};

#endif
