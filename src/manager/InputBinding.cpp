// Input attribute binding: validates the (attribute, slot) pairs and builds
// the GLSL declarations of VSDEFORM and PSDEFORM and the assignment lines
// that move a vertex through the generated programs.
//
// Varyings: g_vNormal carries vNormal, g_vPosition vPos, and
// g_vTexCoord8 .. g_vTexCoord15 carry vTPos, vTN, vTT, vTB, vP1K1, vP2K2,
// vTensor2, vTensor3. Every varying is a vec4; vec3 members are widened
// with w = 0 in the vertex stage and narrowed with .xyz in the pixel stage.
// The "In." lines read the vertex stage's inputs: the normal widened to the
// vec4 member (w = 0), texture sets from gl_MultiTexCoordN; the second colour
// travels as the front secondary colour, which the pixel stage reads as
// gl_SecondaryColor.
#include "gl/CurrentContext.h"
#include "layout/LayoutPlan.h"
#include "manager/BindingTexts.h"
#include "programs/ProgramGenerator.h"
#include "surfquery/IntManager.h"
#include "surfquery/IntObj.h"
#include "util/ErrorText.h"
#include "util/TextCopy.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace
{
struct TEXTS
{
    std::string VSDecl, PSDecl, DeformInput, DefOutAssign, VaryingWrite;
};

// The four lines of one bound attribute (member line, "In." line, "DefOut."
// line, varying write). ATTR_POSITION adds nothing.
void AppendAttribute(int id, TEXTS& T)
{
    static const char* const kFixed[4][4] = {
        {"vNormal", "vec4(gl_Normal, 0.0)", "g_vNormal", "g_vNormal"},
        {"vColor0", "gl_Color", "gl_Color", "gl_FrontColor"},
        {"vColor1", "gl_SecondaryColor", "gl_SecondaryColor", "gl_FrontSecondaryColor"},
    };
    std::string member, input, output, varying;
    if (id >= ATTR_NORMAL && id <= ATTR_COLOR1)
    {
        member = kFixed[id - 1][0];
        input = kFixed[id - 1][1];
        output = kFixed[id - 1][2];
        varying = kFixed[id - 1][3];
    }
    else if (id >= ATTR_TEXCOORD0 && id <= ATTR_TEXCOORD7)
    {
        const std::string digit(1, static_cast<char>('0' + id - ATTR_TEXCOORD0));
        member = "vTex" + digit;
        input = "gl_MultiTexCoord" + digit;
        output = varying = "gl_TexCoord[" + digit + "]";
    }
    else
        return;
    const std::string line = "\tvec4 " + member + ";\n";
    T.VSDecl += line;
    T.PSDecl += line;
    T.DeformInput += "\tIn." + member + " = " + input + ";\n";
    T.DefOutAssign += "\tDefOut." + member + " = " + output + ";\n";
    T.VaryingWrite += "\t" + varying + " = Out." + member + ";\n";
}

// One derived PSDEFORM member carried by varying g_vTexCoord<iVarying>.
void AppendDerived(const char* szType, const char* szMember, int iVarying, TEXTS& T)
{
    const bool bVec3 = std::strcmp(szType, "vec3") == 0;
    const std::string varying = "g_vTexCoord" + std::to_string(iVarying);
    T.PSDecl += std::string("\t") + szType + " " + szMember + ";\n";
    T.DefOutAssign += std::string("\tDefOut.") + szMember + " = " + varying + (bVec3 ? ".xyz" : "") + ";\n";
    T.VaryingWrite +=
        "\t" + varying + " = " + (bVec3 ? "vec4(Out." : "Out.") + szMember + (bVec3 ? ", 0.0)" : "") + ";\n";
}

void BuildTexts(const INPUTBINDING* list, int n, const bool* bOut, TEXTS& T)
{
    T.PSDecl = "varying vec4 g_vNormal;\nvarying vec4 g_vPosition;\n";
    for (int i = 8; i <= 15; ++i)
        T.PSDecl += "varying vec4 g_vTexCoord" + std::to_string(i) + ";\n";
    T.VSDecl = "struct VSDEFORM\n{\n\tvec4 vPos;\n";
    T.PSDecl += "struct PSDEFORM\n{\n\tvec4 vPos;\n";
    T.DeformInput = "\tIn.vPos = gl_Vertex;\n";
    T.DefOutAssign = "\tDefOut.vPos = g_vPosition;\n";
    T.VaryingWrite = "\tgl_Position = Out.vPos;\n\tg_vPosition = Out.vPos;\n\tg_vNormal = vec4(0);\n";
    for (int i = 0; i < n; ++i)
        AppendAttribute(list[i].iAttribute, T);
    T.VSDecl += "};\n";
    AppendDerived("vec4", "vTPos", 8, T);
    if (bOut[OUT_TANGENTS] || bOut[OUT_NORMAL])
        AppendDerived("vec3", "vTN", 9, T);
    if (bOut[OUT_TANGENTS])
    {
        AppendDerived("vec3", "vTT", 10, T);
        AppendDerived("vec3", "vTB", 11, T);
    }
    if (bOut[OUT_CURVATURE])
    {
        AppendDerived("vec4", "vP1K1", 12, T);
        AppendDerived("vec4", "vP2K2", 13, T);
    }
    if (bOut[OUT_TENSOR2])
        AppendDerived("vec3", "vTensor2", 14, T);
    if (bOut[OUT_TENSOR3])
        AppendDerived("vec4", "vTensor3", 15, T);
    T.PSDecl += "};\n";
}

// The manager's binding list and its five texts, made apart and swapped in
// in one step.
struct FIELDS
{
    INPUTBINDING* pBindings = nullptr;
    sqbind::BINDINGTEXTS texts;
    ~FIELDS() { delete[] pBindings; }
};

void SwapFields(CIntManager& M, FIELDS& F)
{
    std::swap(M.m_pBindings, F.pBindings);
    sqbind::SwapBindingTexts(M, F.texts);
}

// The bindings' copy (ended by LIST_END) and their five texts. False when
// an allocation fails.
bool MakeFields(const INPUTBINDING* list, int n, const bool* bOut, FIELDS& F)
{
    F.pBindings = new (std::nothrow) INPUTBINDING[n + 1];
    if (F.pBindings == nullptr)
        return false;
    std::memcpy(F.pBindings, list, sizeof(INPUTBINDING) * n);
    F.pBindings[n] = {LIST_END, 0};
    return sqbind::MakeBindingTexts(F.pBindings, bOut, F.texts);
}

// The programs of every object for the bindings in force, built apart
// into sets (one per object). When one fails, the objects built before it
// get their build logs back: only the failed object's says why. On a failure
// *ppFailed is the object whose build failed.
int GenerateAll(CIntManager& M, const std::vector<CIntObj*>& objects, std::vector<sqprog::PROGRAMSET>& sets,
                CIntObj** ppFailed)
{
    const sqlayout::LAYOUTPLAN plan = sqlayout::CurrentPlan(M);
    std::vector<char*> logs(objects.size(), nullptr);
    int iResult = 0;
    size_t n = 0;
    for (; n < objects.size() && iResult == 0; ++n)
    {
        std::swap(logs[n], objects[n]->m_szBuildLog);
        try
        {
            iResult = sqprog::GenerateProgramSet(*objects[n], plan, sets[n]);
        }
        catch (const std::bad_alloc&)
        {
            iResult = -1;
        }
        if (iResult != 0)
            *ppFailed = objects[n];
    }
    for (size_t i = 0; i < n; ++i)
    {
        if (iResult != 0 && i + 1 < n)
            std::swap(logs[i], objects[i]->m_szBuildLog);
        delete[] logs[i];
    }
    return iResult;
}
} // namespace

sqbind::BINDINGTEXTS::~BINDINGTEXTS()
{
    for (char*& sz : szTexts)
    {
        delete[] sz;
        sz = nullptr;
    }
}

bool sqbind::MakeBindingTexts(const INPUTBINDING* list, const bool* bOutputs, BINDINGTEXTS& T)
{
    int n = 0;
    while (list[n].iAttribute != LIST_END)
        ++n;
    TEXTS texts;
    BuildTexts(list, n, bOutputs, texts);
    // The sizes leave room for the longest content of n pairs.
    const size_t k = 32 * static_cast<size_t>(n);
    const std::string* const pTexts[5] = {&texts.VSDecl, &texts.PSDecl, &texts.DeformInput, &texts.DefOutAssign,
                                          &texts.VaryingWrite};
    const size_t iMinSizes[5] = {k + 64, k + 640, k + 576, k + 576, k + 576};
    for (int i = 0; i < 5; ++i)
    {
        delete[] T.szTexts[i];
        T.szTexts[i] = sqtext::NewTextCopy(pTexts[i]->c_str(), iMinSizes[i]);
        if (T.szTexts[i] == nullptr)
        {
            for (char*& sz : T.szTexts)
            {
                delete[] sz;
                sz = nullptr;
            }
            return false;
        }
    }
    return true;
}

void sqbind::SwapBindingTexts(CIntManager& man, BINDINGTEXTS& T)
{
    char** const pFields[5] = {&man.m_szVSDeformDecl, &man.m_szPSDeformDecl, &man.m_szDeformInput,
                               &man.m_szDefOutAssign, &man.m_szVaryingWrite};
    for (int i = 0; i < 5; ++i)
        std::swap(*pFields[i], T.szTexts[i]);
}

int CIntManager::SetInputBindings(const INPUTBINDING* list)
{
    static const char* const kCall = "SetInputBindings";
    if (!m_bReady)
        return FailNotReady(-1, kCall);
    if (list == nullptr)
        return Fail(-1, kCall, "the pair list is null", "pass (attribute, slot) pairs ended by LIST_END");
    int n = 0;
    while (list[n].iAttribute != LIST_END)
    {
        const INPUTBINDING& B = list[n];
        if (B.iAttribute < 0 || B.iAttribute >= ATTR_NUM_IDS)
            return Fail(-1, kCall, "an attribute id lies outside 0..11", "use the ATTR_ ids");
        if (B.iSlot < 0 || B.iSlot > 3)
            return Fail(-1, kCall, "a slot lies outside 0..3", "bind each attribute to slot 0, 1, 2 or 3");
        for (int j = 0; j < n; ++j)
            if (list[j].iAttribute == B.iAttribute)
                return Fail(-1, kCall, "an attribute id is repeated", "bind each attribute once");
        ++n;
    }
    if (n == 0)
        return Fail(-1, kCall, "the pair list is empty",
                    "bind at least the attribute that carries the vertex index to slot 1");
    if (!sqgl::ContextIsCurrent())
        return FailNoContext(kCall);

    FIELDS F;
    std::vector<CIntObj*> objects;
    std::vector<sqprog::PROGRAMSET> sets;
    try
    {
        objects.assign(m_Objects.begin(), m_Objects.end());
        sets.resize(objects.size());
        if (!MakeFields(list, n, m_bOutputs, F))
            return Fail(-1, kCall, "out of memory", nullptr);
    }
    catch (const std::bad_alloc&)
    {
        return Fail(-1, kCall, "out of memory", nullptr);
    }
    // The new bindings are in force while every object's programs are built
    // for them, and kept only when all of them built.
    SwapFields(*this, F);
    int iResult = -1;
    CIntObj* pFailed = nullptr;
    try
    {
        iResult = GenerateAll(*this, objects, sets, &pFailed);
    }
    catch (const std::bad_alloc&) // the plan or the logs' list
    {
        iResult = -1;
    }
    if (iResult != 0)
    {
        // Worded while the new bindings are in force, then put back.
        if (pFailed != nullptr)
            sqerr::FailObjectBuild(*pFailed, iResult, -1, kCall);
        else
            Fail(-1, kCall, "out of memory", nullptr);
        SwapFields(*this, F);
        return -1;
    }
    for (size_t i = 0; i < objects.size(); ++i)
        sqprog::PublishProgramSet(sets[i], *objects[i]);
    return 0;
}
