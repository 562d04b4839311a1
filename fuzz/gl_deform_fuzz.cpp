// Fuzz target: deformation function texts of every stage. The first byte
// picks the stage; any text must give 0, -1 or -2 and never crash.
#include "gl_context.h"
#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t iSize)
{
    static bool bContext = sqtest::EnsureContext();
    // Manager and object are built once and kept for later inputs, so a text set by one input can
    // still be in place when the next one sets another stage.
    static CIntManager* pManager = nullptr;
    static CIntObj* pObj = nullptr;
    if (pManager == nullptr)
    {
        if (!bContext)
            std::abort();
        pManager = new CIntManager;
        const int kinds[] = {OUT_DEPTH, OUT_ATTR_RGBA, OUT_NORMAL, LIST_END};
        // Slot 1 is the index slot that the programs require; slot 2 supplies the attribute
        // OUT_ATTR_RGBA reports.
        const INPUTBINDING bindings[] = {{ATTR_COLOR0, 1}, {ATTR_TEXCOORD0, 2}, {LIST_END, 0}};
        if (pManager->SetOutputs(kinds) != 0 || pManager->SetInputBindings(bindings) != 0 ||
            pManager->CreateObject(&pObj, nullptr, nullptr) != 0)
            std::abort();
    }
    if (iSize < 1)
        return 0;
    // The input has no terminator, so the copy takes an explicit length. The setters get c_str(),
    // so a zero byte inside the input ends the text early.
    const std::string text(reinterpret_cast<const char*>(pData) + 1, iSize - 1);
    int iResult = 0;
    switch (pData[0] % 3)
    {
    case 0:
        iResult = pObj->SetPreVSDeform(text.c_str());
        break;
    case 1:
        iResult = pObj->SetPostVSDeform(text.c_str());
        break;
    default:
        iResult = pObj->SetPSDeform(text.c_str());
        break;
    }
    if (iResult != 0 && iResult != -1 && iResult != -2)
        std::abort();
    return 0;
}
