// Failures in words: the sentence GetErrorText returns, recorded by every
// failing return of the manager and its objects.
#include "util/ErrorText.h"
#include "surfquery/IntManager.h"
#include "surfquery/IntObj.h"

#include <cstdio>
#include <cstring>

namespace
{
// The first compiler message of a log, "S:L(C): error: text" (Mesa's form),
// as its line L and its text; false when there is none.
bool FirstCompilerError(const char* szLog, int* piLine, const char** pszText, int* piTextLength)
{
    // Each pass looks at one line: p moves behind the newline, or becomes null after a last line
    // without one, which ends the loop. An empty log, or one that ends in a newline, stops at the
    // terminator.
    for (const char* p = szLog; p != nullptr && *p != '\0';)
    {
        const char* pEnd = std::strchr(p, '\n');
        const int iLength = pEnd ? static_cast<int>(pEnd - p) : static_cast<int>(std::strlen(p));
        int iSource = 0, iLine = 0, iColumn = 0, iUsed = 0;
        if (std::sscanf(p, "%d:%d(%d): error: %n", &iSource, &iLine, &iColumn, &iUsed) == 3 && iUsed > 0 &&
            iUsed <= iLength)
        {
            *piLine = iLine, *pszText = p + iUsed, *piTextLength = iLength - iUsed;
            return true;
        }
        p = pEnd ? pEnd + 1 : nullptr;
    }
    return false;
}

// The application's function a log names on its first line ("in the
// pre-deformation function fPreVSDeform ..."), whose text the compiler's
// line numbers then count, and the call that sets it.
bool ApplicationFunction(const char* szLog, const char** pszFunction, const char** pszSetter)
{
    static const char* const kFunctions[][2] = {
        {"fPreVSDeform", "SetPreVSDeform"}, {"fPostVSDeform", "SetPostVSDeform"}, {"fPSDeform", "SetPSDeform"}};
    if (std::strncmp(szLog, "in the ", 7) != 0)
        return false;
    const char* pEnd = std::strchr(szLog, '\n');
    for (const auto& F : kFunctions)
    {
        // The name counts only when it stands before the first newline; a later line, such as a
        // compiler message quoting the function, does not make the log one about the application's
        // text.
        const char* pHit = std::strstr(szLog, F[0]);
        if (pHit != nullptr && (pEnd == nullptr || pHit < pEnd))
        {
            *pszFunction = F[0], *pszSetter = F[1];
            return true;
        }
    }
    return false;
}

// The first line of a log that is not the line naming the function.
void FirstLogLine(const char* szLog, char* szOut, size_t iSize)
{
    // The heading is skipped only when another line follows it, so a log that consists of the
    // heading alone still gives a sentence something to say.
    if (std::strncmp(szLog, "in the ", 7) == 0 && std::strchr(szLog, '\n') != nullptr)
        szLog = std::strchr(szLog, '\n') + 1;
    const char* pEnd = std::strchr(szLog, '\n');
    int iLength = pEnd ? static_cast<int>(pEnd - szLog) : static_cast<int>(std::strlen(szLog));
    while (iLength > 0 && (szLog[iLength - 1] == ':' || szLog[iLength - 1] == ' '))
        --iLength;
    std::snprintf(szOut, iSize, "%.*s", iLength, szLog);
}

// Cause and remedy of a failed build from its log, named szLogField.
int FailFromLog(CIntManager& M, int iCode, const char* szCall, const char* szLog, const char* szLogField)
{
    char szCause[512], szRemedy[320];
    int iLine = 0, iTextLength = 0;
    const char* szText = nullptr;
    const char *szFunction = nullptr, *szSetter = nullptr;
    const bool bError = FirstCompilerError(szLog, &iLine, &szText, &iTextLength);
    // The line number refers to the application's own text only when the log both holds a compiler
    // error and names one of the three functions; otherwise the general wording below is used.
    if (bError && ApplicationFunction(szLog, &szFunction, &szSetter))
    {
        // szText points into the log and runs on past its line, so the precision iTextLength is
        // what ends it; snprintf cuts a cause that is longer than the buffer.
        std::snprintf(szCause, sizeof(szCause), "%s does not compile: line %d of its text: %.*s", szFunction, iLine,
                      iTextLength, szText);
        std::snprintf(szRemedy, sizeof(szRemedy),
                      "correct line %d of the text given to %s (%s holds the compiler's whole log)", iLine, szSetter,
                      szLogField);
        return M.Fail(iCode, szCall, szCause, szRemedy);
    }
    char szFirst[256];
    FirstLogLine(szLog, szFirst, sizeof(szFirst));
    if (bError)
        std::snprintf(szCause, sizeof(szCause), "%s: line %d: %.*s", szFirst, iLine, iTextLength, szText);
    else
        std::snprintf(szCause, sizeof(szCause), "%s", szFirst);
    std::snprintf(szRemedy, sizeof(szRemedy),
                  "read %s for the whole log (a GLSL file of the shader folder that overrides the library's copy "
                  "is the usual cause)",
                  szLogField);
    return M.Fail(iCode, szCall, szCause, szRemedy);
}
} // namespace

const char* CIntManager::GetErrorText() const
{
    return m_szErrorText;
}

int CIntManager::Fail(int iCode, const char* szCall, const char* szCause, const char* szRemedy)
{
    std::snprintf(m_szErrorText, sizeof(m_szErrorText), "%s returned %d: %s%s%s.", szCall ? szCall : "a call", iCode,
                  szCause ? szCause : "it failed", szRemedy ? "; " : "", szRemedy ? szRemedy : "");
    return iCode;
}

int CIntManager::FailNotReady(int iCode, const char* szCall)
{
    char szCause[256];
    std::snprintf(szCause, sizeof(szCause), "the manager is not ready (%s)",
                  m_szNotReadyCause ? m_szNotReadyCause : "its constructor failed");
    return Fail(iCode, szCall, szCause, "delete it and construct a new one once that is mended");
}

int CIntManager::FailNoContext(const char* szCall)
{
    return Fail(-10, szCall, "no OpenGL context is current on the calling thread",
                "make the context the manager was created in current first");
}

namespace sqerr
{
int FailObjectBuild(const CIntObj& Obj, int iBuild, int iCode, const char* szCall)
{
    CIntManager& M = *Obj.m_pManager;
    // The causes are tried from the most specific to the least: the missing index slot, the
    // missing bindings, then the log. Lack of memory is what remains when none of them applies.
    if (iBuild == -2)
        return M.Fail(iCode, szCall, "no attribute is bound to slot 1, the index slot",
                      "bind the attribute that carries each vertex's index to slot 1 with SetInputBindings");
    if (M.m_szVSDeformDecl == nullptr)
        return M.Fail(iCode, szCall, "no input bindings are set, so no program can be generated",
                      "call SetInputBindings first");
    if (Obj.m_szBuildLog != nullptr)
        return FailFromLog(M, iCode, szCall, Obj.m_szBuildLog, "the object's m_szBuildLog");
    return M.Fail(iCode, szCall, "out of memory while generating the object's programs", nullptr);
}

int FailGeometryBuild(CIntManager& M, int iCode, const char* szCall)
{
    // Without a log no compiler has spoken, so the failure is put down to memory.
    if (M.m_szGeometryLog == nullptr)
        return M.Fail(iCode, szCall, "out of memory while building the geometry programs", nullptr);
    return FailFromLog(M, iCode, szCall, M.m_szGeometryLog, "m_szGeometryLog");
}
} // namespace sqerr
