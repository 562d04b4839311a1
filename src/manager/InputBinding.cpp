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
#include "programs/TextCopy.h"
#include "surfquery/IntManager.h"
#include "surfquery/IntObj.h"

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
    if (list == nullptr || !m_bReady)
        return -1;
    int n = 0;
    while (list[n].iAttribute != LIST_END)
    {
        const INPUTBINDING& B = list[n];
        if (B.iAttribute < 0 || B.iAttribute >= ATTR_NUM_IDS || B.iSlot < 0 || B.iSlot > 3)
            return -1;
        for (int j = 0; j < n; ++j)
            if (list[j].iAttribute == B.iAttribute)
                return -1;
        ++n;
    }
    if (n == 0)
        return -1;
    if (!sqgl::ContextIsCurrent())
        return sqgl::kNoContext;

    INPUTBINDING* pBindings = new (std::nothrow) INPUTBINDING[n + 1];
    sqbind::BINDINGTEXTS T;
    if (pBindings == nullptr || !sqbind::MakeBindingTexts(list, m_bOutputs, T))
    {
        delete[] pBindings;
        return -1;
    }
    std::memcpy(pBindings, list, sizeof(INPUTBINDING) * n);
    pBindings[n] = {LIST_END, 0};

    // Every object's programs for the new bindings are built before any is
    // replaced; a failure puts the previous bindings and texts back.
    std::swap(m_pBindings, pBindings);
    sqbind::SwapBindingTexts(*this, T);
    std::vector<sqprog::PROGRAMSET> sets;
    if (sqprog::GenerateProgramSets(*this, sqlayout::CurrentPlan(*this), sets) != 0)
    {
        std::swap(m_pBindings, pBindings);
        sqbind::SwapBindingTexts(*this, T);
        delete[] pBindings;
        return -1;
    }
    delete[] pBindings;
    sqprog::PublishProgramSets(sets, *this);
    return 0;
}
