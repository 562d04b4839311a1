// surfquery: a C++ face over CIntManager and CIntObj (header only).
//
// surfquery::Manager owns a CIntManager and every object made through it;
// surfquery::Object is one registered mesh whose callbacks are
// std::function (a lambda may capture the application's state);
// surfquery::Results holds one query's answer, sized by the library and read
// by kind, channel and window pixel. The C-style API stays underneath, and
// raw() reaches it.
//
// Errors: every operation that can fail returns the int code of the C-style
// operation it forwards to (0 success, a small negative number failure; the
// codes are listed next to each operation below and in IntManager.h /
// IntObj.h). The face adds codes only where it checks more than the call
// beneath it, and says so; Manager::errorText() says in words why the last
// failing call (of the face or beneath it) failed. It throws nothing: allocations of its own that
// fail are reported as codes too. Callbacks must not throw: an exception
// leaving a callback ends the program (std::terminate), since it would
// otherwise cross the library's passes with their GL state half set up.
//
// Lifetime: objects live until Manager::destroyObject or the destruction of
// their Manager, which destroys them and their callbacks (with whatever the
// callbacks captured) in one go. Object pointers stay valid until then. The
// Manager can be neither copied nor moved: keep it where its context lives
// (a local, a member, or std::unique_ptr / std::optional).
//
// Threads and GL: as the C-style API. Every operation of Manager and Object
// needs the manager's OpenGL context current, on the caller's thread (those
// that make OpenGL calls return -10 without one, as the calls beneath them
// do); reading a Results needs none. The set-up calls may come in any order.
#ifndef SURFQUERY_SURFQUERY_HPP
#define SURFQUERY_SURFQUERY_HPP

#include "IntManager.h"
#include "IntObj.h"

#include <climits>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace surfquery
{
class Manager;
class Object;

/// A callback of an object: draws the mesh (see IntObj.h for what each one
/// draws and which GL state it may touch).
using DrawCallback = std::function<void(Object&)>;

namespace detail
{
struct Core;
}

/// One query's answer: every output target of the region, read by kind,
/// channel and window pixel. A value: copy it, keep it, read it after the
/// manager moved on. Made empty (0 x 0, no kind); Manager::getResults sizes
/// it to the region and the outputs of that moment.
class Results
{
public:
    /// The region's size in pixels, and its top-left window pixel (rows from
    /// the top, as for Manager::setRegion, after clamping to the viewport).
    int width() const { return m_iW; }
    int height() const { return m_iH; }
    int x0() const { return m_iX0; }
    int y0() const { return m_iY0; }
    /// Number of output targets.
    int targetCount() const { return m_iNumTargets; }
    /// True when window pixel (x, y) (rows from the top) lies in the region.
    bool contains(int x, int y) const { return x >= m_iX0 && x < m_iX0 + m_iW && y >= m_iY0 && y < m_iY0 + m_iH; }
    /// Channel count of a kind in these results: its channel count when it
    /// was chosen (4 for OUT_CUSTOM: the last target), else 0.
    int channels(int iKind) const
    {
        if (iKind == OUT_CUSTOM)
            return m_bCustom ? 4 : 0;
        if (iKind < 0 || iKind >= OUT_NUM_KINDS || !m_Layout[iKind].bEnabled)
            return 0;
        return m_Layout[iKind].iNumChannels;
    }
    /// Channel iChannel of kind iKind at window pixel (x, y), rows from the
    /// top. A pixel that no surface covers reads 0, as in the C-style
    /// results. A kind not chosen, a channel outside 0 .. channels(kind)-1
    /// or a pixel outside the region reads quiet NaN (nothing out of bounds
    /// is touched).
    float at(int iKind, int iChannel, int x, int y) const
    {
        if (iChannel < 0 || iChannel >= channels(iKind) || !contains(x, y))
            return std::numeric_limits<float>::quiet_NaN();
        int iTarget = m_iNumTargets - 1, iComponent = iChannel;
        if (iKind != OUT_CUSTOM)
        {
            iTarget = m_Layout[iKind].iTarget[iChannel];
            iComponent = m_Layout[iKind].iChannel[iChannel];
        }
        // Texel rows are in OpenGL order: row 0 is the region's bottom row.
        const int i = x - m_iX0, j = m_iY0 + m_iH - 1 - y;
        return target(iTarget)[4 * (static_cast<std::size_t>(j) * m_iW + i) + iComponent];
    }
    /// Target i as GetResults writes it (width * height texels of RGBA,
    /// row 0 = the region's bottom row), or null for i outside the targets.
    const float* target(int i) const
    {
        if (i < 0 || i >= m_iNumTargets)
            return nullptr;
        return m_Data.data() + static_cast<std::size_t>(i) * 4 * m_iW * m_iH;
    }

private:
    friend class Manager;
    /// Sizes the buffers for the manager's region and targets and copies its
    /// layout. Allocates only when the size grows. False when out of memory
    /// (nothing changed then).
    bool Fit(const CIntManager& m)
    {
        const int w = m.m_iX1 - m.m_iX0 + 1, h = m.m_iY1 - m.m_iY0 + 1;
        const std::size_t iTexels = static_cast<std::size_t>(w) * h;
        try
        {
            // m_Targets first: a failure of the second leaves m_Data as it
            // was, matching the unchanged size fields.
            m_Targets.resize(m.m_iNumTargets);
            m_Data.resize(iTexels * 4 * m.m_iNumTargets);
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
        for (int t = 0; t < m.m_iNumTargets; ++t)
            m_Targets[t] = m_Data.data() + t * iTexels * 4;
        m_iX0 = m.m_iX0;
        m_iY0 = m.m_iY0;
        m_iW = w;
        m_iH = h;
        m_iNumTargets = m.m_iNumTargets;
        for (int k = 0; k < OUT_NUM_KINDS; ++k)
            m_Layout[k] = m.m_Layout[k];
        m_bCustom = m.m_bOutputs[OUT_CUSTOM] && m.m_iNumTargets > 0;
        return true;
    }
    float** Buffers() { return m_Targets.data(); }

    int m_iX0 = 0, m_iY0 = 0, m_iW = 0, m_iH = 0, m_iNumTargets = 0;
    OUTPUTLAYOUT m_Layout[OUT_NUM_KINDS] = {};
    bool m_bCustom = false;
    std::vector<float> m_Data;     ///< every target, one after the other
    std::vector<float*> m_Targets; ///< into m_Data, one per target
};

/// One registered mesh. Made only by Manager::createObject and owned by its
/// Manager. Holds its callbacks; the object's user word (m_iUserWord of
/// raw()) routes the library's C callbacks to them and is the face's: do not
/// change it.
class Object
{
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    /// The C-style object underneath. Its callbacks and user word are the
    /// face's; destroy it only through Manager::destroyObject.
    CIntObj& raw() { return *m_pObj; }
    const CIntObj& raw() const { return *m_pObj; }

    // ---- mesh ---------------------------------------------------------------
    /// CIntObj::SetVertices: 0; -1 bad arguments; -2 out of memory; -3 the
    /// maps could not be rebuilt; -10 no context current.
    int setVertices(const float* pPositions, const float* pTexCoords, const float* pNormals, int n)
    {
        return m_pObj->SetVertices(pPositions, pTexCoords, pNormals, n);
    }
    /// The same from vectors: n = positions.size() / 3; texCoords and normals
    /// empty (none) or of 2n and 3n floats. Returns 0; -1 bad arguments, or a
    /// size that does not fit (nothing changes); -2 out of memory; -3 the
    /// maps could not be rebuilt; -10 no context current.
    int setVertices(const std::vector<float>& positions, const std::vector<float>& texCoords = {},
                    const std::vector<float>& normals = {})
    {
        const std::size_t n = positions.size() / 3;
        if (positions.size() % 3 != 0 || n > static_cast<std::size_t>(INT_MAX) ||
            (!texCoords.empty() && texCoords.size() != 2 * n) || (!normals.empty() && normals.size() != 3 * n))
            return m_pObj->m_pManager->Fail(-1, "setVertices",
                                            "the vectors' sizes do not fit (3n positions, 2n texture coordinates "
                                            "or none, 3n normals or none)",
                                            nullptr);
        return m_pObj->SetVertices(positions.data(), texCoords.empty() ? nullptr : texCoords.data(),
                                   normals.empty() ? nullptr : normals.data(), static_cast<int>(n));
    }
    /// CIntObj::SetTriangles: 0; -1 bad arguments (an index outside
    /// 0 .. n-1 included); -2 out of memory; -3 the maps or the topology
    /// could not be rebuilt; -10 no context current.
    int setTriangles(const int* pIndices, int t) { return m_pObj->SetTriangles(pIndices, t); }
    /// The same from a vector of 3 indices per triangle. Returns 0; -1 bad
    /// arguments, or a size that is not a multiple of 3; -2 out of memory; -3
    /// the maps or the topology could not be rebuilt; -10 no context
    /// current.
    int setTriangles(const std::vector<int>& indices)
    {
        if (indices.size() % 3 != 0 || indices.size() / 3 > static_cast<std::size_t>(INT_MAX))
            return m_pObj->m_pManager->Fail(-1, "setTriangles", "the index count is not a multiple of 3",
                                            "pass 3 vertex indices per triangle");
        return m_pObj->SetTriangles(indices.data(), static_cast<int>(indices.size() / 3));
    }
    /// CIntObj::GetId: the object's id (>= 1, unique among the manager's
    /// objects), the first channel of OUT_HIT; Manager::findObject maps it
    /// back to the object.
    int getId() const { return m_pObj->GetId(); }
    /// The vertex and triangle counts of the last accepted mesh.
    int vertexCount() const { return m_pObj->m_iNumVertices; }
    int triangleCount() const { return m_pObj->m_iNumTriangles; }

    // ---- callbacks (no GL call, no program rebuild) ---------------------------
    /// The encode callback (draws the mesh for the encode pass); an empty
    /// function removes it.
    void setEncodeCallback(DrawCallback fn)
    {
        m_fnEncode = std::move(fn);
        m_pObj->SetEncodeCallback(m_fnEncode ? &Object::Encode : nullptr);
    }
    /// The query callback (draws the mesh for the query and display passes);
    /// an empty function removes it.
    void setQueryCallback(DrawCallback fn)
    {
        m_fnQuery = std::move(fn);
        InstallQueryCallbacks();
    }
    /// The custom callback (draws into the OUT_CUSTOM target); an empty
    /// function removes it.
    void setCustomCallback(DrawCallback fn)
    {
        m_fnCustom = std::move(fn);
        InstallQueryCallbacks();
    }

    // ---- switches -------------------------------------------------------------
    /// CIntObj's switches: whether the query draws the object, and whether
    /// each deformation stage runs (see IntObj.h for when each takes effect).
    void enableQuery(bool b) { m_pObj->EnableQuery(b); }
    void enablePreVSDeform(bool b) { m_pObj->EnablePreVSDeform(b); }
    void enablePostVSDeform(bool b) { m_pObj->EnablePostVSDeform(b); }
    void enablePSDeform(bool b) { m_pObj->EnablePSDeform(b); }
    /// CIntObj::EnableSinglePassDeform: the pre-deformation applied in the
    /// query programs, the encode pass skipped while nothing needs the stored
    /// positions (for query and encode callbacks that send the same vertices).
    void enableSinglePassDeform(bool b) { m_pObj->EnableSinglePassDeform(b); }
    /// CIntObj::EnableEncodeCache: the encode pass and the derived sub-passes
    /// run only after a change made through the library.
    void enableEncodeCache(bool b) { m_pObj->EnableEncodeCache(b); }
    /// CIntObj::UpdateDeformation: brings the stored positions and derived
    /// maps up to date now. Returns 0; -3 not ready; -5 geometry programs
    /// missing; -10 no context current.
    int updateDeformation() { return m_pObj->UpdateDeformation(); }
    /// CIntObj::SetFitScale: the radius of the surface fits behind the
    /// derived outputs, in object units (0: automatic). Returns 0; -1 a
    /// negative or non-finite radius (nothing changes).
    int setFitScale(float fRadius) { return m_pObj->SetFitScale(fRadius); }

    // ---- camera ----------------------------------------------------------------
    /// CIntObj::SetModelViewMatrix: the object's modelview (16 floats,
    /// column-major) for the query and display passes instead of the current
    /// one; null goes back to the current one. Returns 0; -1 a non-finite
    /// entry or a singular matrix (nothing changes).
    int setModelViewMatrix(const float* pMatrix) { return m_pObj->SetModelViewMatrix(pMatrix); }

    // ---- deformation ------------------------------------------------------------
    /// CIntObj::SetPreVSDeform: 0; -2 no attribute on the index slot; -1
    /// allocation failed, a name the library reserves, or a program did not
    /// build (see buildLog()); -10 no context current.
    int setPreVSDeform(const char* szText) { return m_pObj->SetPreVSDeform(szText); }
    /// CIntObj::SetPostVSDeform: 0; -1 allocation or build failure, or a
    /// name the library reserves; -2 no attribute on the index slot; -10 no
    /// context current.
    int setPostVSDeform(const char* szText) { return m_pObj->SetPostVSDeform(szText); }
    /// CIntObj::SetPSDeform: 0; -1 allocation or build failure, or a name
    /// the library reserves; -2 no attribute on the index slot; -10 no
    /// context current.
    int setPSDeform(const char* szText) { return m_pObj->SetPSDeform(szText); }
    /// CIntObj::SetDeformParameter: sets the uniform szName of the object's
    /// deformation texts to iCount elements of iComponents floats (1, 2, 3,
    /// 4, 9 = mat3, 16 = mat4, column-major); the values are copied and no
    /// program is rebuilt. Returns 0; -1 null name or values, a bad
    /// component count or iCount < 1; -2 another type than the declaration;
    /// -3 no program declares szName; -4 out of memory; -10 no context
    /// current. -2 and -3 come once
    /// the object's programs are built from a deformation text; before,
    /// every value is kept and checked at that build (a declaration of
    /// another type is reported in buildLog() and skipped).
    int setDeformParameter(const char* szName, int iComponents, int iCount, const float* pValues)
    {
        return m_pObj->SetDeformParameter(szName, iComponents, iCount, pValues);
    }
    /// One float: setDeformParameter(szName, 1, 1, &fValue). Returns 0; -1
    /// null name; -2 declared with another type; -3 not declared; -4 out of
    /// memory; -10 no context current.
    int setDeformParameter(const char* szName, float fValue) { return setDeformParameter(szName, 1, 1, &fValue); }
    /// An array of iComponents-float elements from a vector: iCount =
    /// values.size() / iComponents. Returns 0; -1 null name, a bad component
    /// count, or a size that is not a positive multiple of iComponents; -2
    /// another type than the declaration; -3 not declared; -4 out of memory;
    /// -10 no context current.
    int setDeformParameter(const char* szName, int iComponents, const std::vector<float>& values)
    {
        if (iComponents <= 0 || values.empty() || values.size() % iComponents != 0 ||
            values.size() / iComponents > static_cast<std::size_t>(INT_MAX))
            return m_pObj->m_pManager->Fail(
                -1, "setDeformParameter", "the value count is not a positive multiple of the component count", nullptr);
        return setDeformParameter(szName, iComponents, static_cast<int>(values.size() / iComponents), values.data());
    }
    /// CIntObj::SetDeformTexture: the uniform sampler2D szSampler reads the
    /// application's 2D texture uTexture (0 removes it), bound by the library
    /// on units of its own for every draw of the object; a declared sampler
    /// without one reads 0. Returns 0; -1 null name or no unit left; -2 not
    /// a 2D texture, or a declaration of another type; -3 no program
    /// declares szSampler (checked as setDeformParameter checks); -4 out of
    /// memory; -10 no context current.
    int setDeformTexture(const char* szSampler, GLuint uTexture)
    {
        return m_pObj->SetDeformTexture(szSampler, uTexture);
    }
    /// The application's own view of the deformed mesh
    /// (CIntObj::GetDeformedVertexSource): GLSL text to put after the
    /// #version line of the application's vertex shader, defining
    /// "void fDeformedVertex(float fIndex, out vec4 vPos, out vec3 vNormal)",
    /// the position and normal of the object's latest pose.
    static const char* deformedVertexSource() { return CIntObj::GetDeformedVertexSource(); }
    /// CIntObj::ApplyDeformation: sets the application's linked program up
    /// for that text (the object's maps, textures and parameters) and makes
    /// it current. Returns 0; -1 not a linked program (nothing changes); -2
    /// a parameter or texture declared with another type (left unset); -10
    /// no context current (nothing changes).
    int applyDeformation(GLhandleARB hProgram) { return m_pObj->ApplyDeformation(hProgram); }
    /// Why the last program build failed, or "" after a successful one.
    const char* buildLog() const { return m_pObj->m_szBuildLog != nullptr ? m_pObj->m_szBuildLog : ""; }

private:
    friend class Manager;
    friend struct detail::Core;
    explicit Object(CIntObj* pObj) : m_pObj(pObj) {}

    void InstallQueryCallbacks()
    {
        m_pObj->SetQueryCallbacks(m_fnQuery ? &Object::Query : nullptr, m_fnCustom ? &Object::Custom : nullptr);
    }
    // The library's C callbacks: the object's manager is a detail::Core and
    // the user word is the object's place in its table.
    static Object* Find(CIntObj* pObj, int iSlot) noexcept;
    static void Encode(CIntObj* pObj, int iSlot) noexcept;
    static void Query(CIntObj* pObj, int iPass, int iSlot) noexcept;
    static void Custom(CIntObj* pObj, int iSlot) noexcept;

    CIntObj* m_pObj; ///< owned by the manager underneath
    DrawCallback m_fnEncode, m_fnQuery, m_fnCustom;
};

namespace detail
{
/// The manager underneath, with the face's objects. Its table is destroyed
/// before the CIntManager part, which then deletes the C objects: no
/// callback runs in between.
struct Core : CIntManager
{
    /// Slot = user word of the object; null entries are free slots.
    std::vector<std::unique_ptr<Object>> m_Objects;
};
} // namespace detail

inline Object* Object::Find(CIntObj* pObj, int iSlot) noexcept
{
    detail::Core* pCore = static_cast<detail::Core*>(pObj->m_pManager);
    if (iSlot < 0 || static_cast<std::size_t>(iSlot) >= pCore->m_Objects.size())
        return nullptr;
    return pCore->m_Objects[iSlot].get();
}
inline void Object::Encode(CIntObj* pObj, int iSlot) noexcept
{
    if (Object* p = Find(pObj, iSlot); p != nullptr && p->m_fnEncode)
        p->m_fnEncode(*p);
}
inline void Object::Query(CIntObj* pObj, int, int iSlot) noexcept
{
    if (Object* p = Find(pObj, iSlot); p != nullptr && p->m_fnQuery)
        p->m_fnQuery(*p);
}
inline void Object::Custom(CIntObj* pObj, int iSlot) noexcept
{
    if (Object* p = Find(pObj, iSlot); p != nullptr && p->m_fnCustom)
        p->m_fnCustom(*p);
}

/// The library context: owns the CIntManager and every Object made through
/// it. Not ready (ready() false) when the capability check failed; every
/// operation then answers with its not-ready code.
class Manager
{
public:
    /// Needs a current OpenGL context (see CIntManager's constructor).
    Manager() = default;
    /// Destroys every object (and its callbacks), then the manager's GL
    /// objects: the context must be current.
    ~Manager() = default;
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    /// True when the capability check passed (CIntManager::m_bReady).
    bool ready() const { return m_Core.m_bReady; }
    /// CIntManager::GetErrorText: a sentence naming the last failing call
    /// (of the face, the manager or an object), its cause and the remedy;
    /// "" while none failed.
    const char* errorText() const { return m_Core.GetErrorText(); }
    /// The C-style manager underneath. Objects made with its own
    /// CreateObject are not the face's: destroy them there.
    CIntManager& raw() { return m_Core; }
    const CIntManager& raw() const { return m_Core; }

    // ---- configuration ------------------------------------------------------------
    /// CIntManager::SetOutputs with the kinds given (LIST_END is appended;
    /// a LIST_END among them ends the list there). 0; -1 not ready, a kind
    /// that no group can hold, a failed rebuild (see Object::buildLog()) or
    /// out of memory; -2 the output framebuffer is not complete with the new
    /// targets; -3 the geometry programs could not be loaded (see
    /// geometryLog()); -4 OUT_HIT without GLSL 1.30; -10 no context
    /// current. On failure nothing changes.
    int setOutputs(std::initializer_list<int> kinds) { return SetOutputs(kinds.begin(), kinds.size()); }
    int setOutputs(const std::vector<int>& kinds) { return SetOutputs(kinds.data(), kinds.size()); }
    /// CIntManager::SetInputBindings with the pairs given (the LIST_END
    /// entry is appended). 0; -1 an empty list, a repeated or unknown
    /// attribute, a slot outside 0..3, not ready, out of memory or a failed
    /// rebuild; -10 no context current. On failure nothing changes.
    int setInputBindings(std::initializer_list<INPUTBINDING> pairs)
    {
        return SetInputBindings(pairs.begin(), pairs.size());
    }
    int setInputBindings(const std::vector<INPUTBINDING>& pairs)
    {
        return SetInputBindings(pairs.data(), pairs.size());
    }
    /// CIntManager::LoadGeometryPrograms: 0; -1 on the first failure (see
    /// geometryLog()); -10 no context current.
    int loadGeometryPrograms() { return m_Core.LoadGeometryPrograms(); }
    /// Why the last geometry-program build failed, or "".
    const char* geometryLog() const { return m_Core.m_szGeometryLog != nullptr ? m_Core.m_szGeometryLog : ""; }
    /// Number of output targets of the current outputs (0 before the first
    /// setOutputs and while not ready); Results::targetCount of the next
    /// getResults.
    int targetCount() const { return m_Core.m_iNumTargets; }
    /// Where the channels of output kind iKind lie (CIntManager::m_Layout:
    /// bEnabled false for a kind not chosen and always for OUT_CUSTOM, whose
    /// channels are the last target's), or null for a kind outside
    /// OUT_DEPTH .. OUT_NUM_KINDS minus one.
    const OUTPUTLAYOUT* layout(int iKind) const
    {
        return iKind >= 0 && iKind < OUT_NUM_KINDS ? &m_Core.m_Layout[iKind] : nullptr;
    }

    // ---- objects ------------------------------------------------------------------
    /// Creates and registers an object; *ppObj is the new object, or null on
    /// failure. szSavePath / szLoadPath: the topology file to write / read
    /// (each may be null). Returns 0; -4 not ready; -2 no object was made
    /// (out of memory included); -3 its attribute maps could not be made
    /// (the face has deleted it); -10 no context current. A null ppObj gets
    /// -2 (or -4).
    int createObject(Object** ppObj, const char* szSavePath = nullptr, const char* szLoadPath = nullptr)
    {
        if (!m_Core.m_bReady)
            return m_Core.FailNotReady(-4, "createObject");
        if (ppObj == nullptr) // as CreateObject answers it
            return m_Core.Fail(-2, "createObject", "ppObj is null", "pass the address of an Object pointer");
        *ppObj = nullptr;
        std::size_t iSlot = 0;
        while (iSlot < m_Core.m_Objects.size() && m_Core.m_Objects[iSlot] != nullptr)
            ++iSlot;
        try
        {
            if (iSlot > static_cast<std::size_t>(INT_MAX))
                throw std::bad_alloc();
            if (iSlot == m_Core.m_Objects.size())
                m_Core.m_Objects.emplace_back();
        }
        catch (const std::bad_alloc&)
        {
            return m_Core.Fail(-2, "createObject", "out of memory", nullptr);
        }
        CIntObj* pObj = nullptr;
        const int iResult = m_Core.CreateObject(&pObj, szSavePath, szLoadPath);
        if (iResult == -3)
            delete pObj; // made but not registered: ours to delete
        if (iResult != 0)
            return iResult;
        m_Core.m_Objects[iSlot].reset(new (std::nothrow) Object(pObj));
        if (m_Core.m_Objects[iSlot] == nullptr)
        {
            m_Core.DestroyObject(pObj);
            return m_Core.Fail(-2, "createObject", "out of memory", nullptr);
        }
        pObj->m_iUserWord = static_cast<int>(iSlot);
        *ppObj = m_Core.m_Objects[iSlot].get();
        return 0;
    }
    /// Destroys an object of this manager with its callbacks. Returns 0; -4
    /// not ready; -3 not an object of this manager (null included); -2
    /// releasing its maps failed (the object stays); -10 no context current
    /// (the object stays).
    int destroyObject(Object* pObj)
    {
        if (!m_Core.m_bReady)
            return m_Core.FailNotReady(-4, "destroyObject");
        for (std::unique_ptr<Object>& p : m_Core.m_Objects)
            if (p != nullptr && p.get() == pObj)
            {
                const int iResult = m_Core.DestroyObject(pObj->m_pObj);
                if (iResult == 0)
                    p.reset();
                return iResult;
            }
        return m_Core.Fail(-3, "destroyObject", "the object is not one of this manager's (or is null)",
                           "pass an object this manager's createObject made and that is not destroyed yet");
    }
    /// The object of this face whose id (Object::getId, the first channel of
    /// OUT_HIT) is iId, or null.
    Object* findObject(int iId) const
    {
        for (const std::unique_ptr<Object>& p : m_Core.m_Objects)
            if (p != nullptr && p->getId() == iId)
                return p.get();
        return nullptr;
    }
    /// Number of objects made through the face; -1 when not ready.
    int objectCount() const
    {
        if (!m_Core.m_bReady)
            return -1; // a count: ready() and errorText() say why
        int n = 0;
        for (const std::unique_ptr<Object>& p : m_Core.m_Objects)
            n += p != nullptr;
        return n;
    }

    // ---- region and camera ----------------------------------------------------------
    /// CIntManager::SetRegion (inclusive window pixels, rows from the top,
    /// clamped to the viewport): 0; -2 the targets could not be rebuilt; -3
    /// not ready; -4 wholly outside the viewport (the last region stays); -10
    /// no context current.
    int setRegion(int x0, int y0, int x1, int y1) { return m_Core.SetRegion(x0, y0, x1, y1); }
    /// CIntManager::SetWindowHeight: the window's height in pixels, for
    /// views whose top edge is not the window's top (0: the viewport's top
    /// edge, the default). Takes effect at the next setRegion. Returns 0; -1
    /// for a negative height (nothing changes).
    int setWindowHeight(int iHeight) { return m_Core.SetWindowHeight(iHeight); }
    /// CIntManager::SetNearPlane / SetFarPlane: the query's own near and far
    /// planes in place of the projection's (a value that is not a positive
    /// distance goes back to the projection's own).
    void setNearPlane(float fNear) { m_Core.SetNearPlane(fNear); }
    void setFarPlane(float fFar) { m_Core.SetFarPlane(fFar); }
    /// CIntManager::SetProjectionMatrix: the camera's projection (16 floats,
    /// column-major) instead of GL_PROJECTION; null goes back to
    /// GL_PROJECTION. Returns 0; -1 a non-finite entry or a singular matrix
    /// (nothing changes); -3 not ready; -10 no context current.
    int setProjectionMatrix(const float* pMatrix) { return m_Core.SetProjectionMatrix(pMatrix); }

    // ---- query ------------------------------------------------------------------------
    /// CIntManager::RunQuery: 0; -3 not ready; -4 .. -8 and -10 as
    /// CIntManager::RunQuery lists them (nothing is drawn).
    int runQuery() { return m_Core.RunQuery(); }
    /// Sizes r for the current region and outputs and copies every target
    /// into it (CIntManager::GetResults). Returns 0; -2 not ready; -3 out of
    /// memory; -10 no context current. On -2 and -3 r is unchanged.
    int getResults(Results& r) { return ReadInto(r, &CIntManager::GetResults); }
    /// CIntManager::RequestResults: starts a copy that tryGetResults
    /// collects without waiting. 0; -2 not ready; -10 no context current.
    int requestResults() { return m_Core.RequestResults(); }
    /// Collects the last requestResults into r, never waiting for the GPU.
    /// r is first sized as by getResults; it holds the request's values only
    /// when 1 is returned. Returns 1; 0 while the copy is still in flight;
    /// -1 no request is pending, or the copy could not be waited for or
    /// mapped; -2 not ready (r unchanged); -3 out of memory (r unchanged);
    /// -10 no context current.
    int tryGetResults(Results& r) { return ReadInto(r, &CIntManager::TryGetResults); }
    /// CIntManager::Render: draws every object into the window (or, without
    /// a complete framebuffer 0, into the caller's complete framebuffer
    /// object). 0; -3 not ready; -4 nothing drawable; -10 no context
    /// current.
    int render() { return m_Core.Render(); }

private:
    // Sizes r, then lets pfnRead (GetResults or TryGetResults) fill it.
    int ReadInto(Results& r, int (CIntManager::*pfnRead)(float**))
    {
        if (!m_Core.m_bReady)
            return m_Core.FailNotReady(-2, "getResults");
        if (!r.Fit(m_Core))
            return m_Core.Fail(-3, "getResults", "out of memory for the results", nullptr);
        return (m_Core.*pfnRead)(r.Buffers());
    }
    // Copies n entries and appends the list's end; false when out of memory.
    template <typename T> static bool EndedList(const T* p, std::size_t n, const T& end, std::vector<T>* pList)
    {
        try
        {
            pList->assign(p, p + n);
            pList->push_back(end);
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
        return true;
    }
    int SetOutputs(const int* pKinds, std::size_t n)
    {
        std::vector<int> list;
        return EndedList(pKinds, n, static_cast<int>(LIST_END), &list)
                   ? m_Core.SetOutputs(list.data())
                   : m_Core.Fail(-1, "setOutputs", "out of memory", nullptr);
    }
    int SetInputBindings(const INPUTBINDING* pPairs, std::size_t n)
    {
        std::vector<INPUTBINDING> list;
        return EndedList(pPairs, n, INPUTBINDING{LIST_END, LIST_END}, &list)
                   ? m_Core.SetInputBindings(list.data())
                   : m_Core.Fail(-1, "setInputBindings", "out of memory", nullptr);
    }

    detail::Core m_Core;
};
} // namespace surfquery

#endif
