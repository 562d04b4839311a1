// The five GLSL texts the binding list and the chosen outputs give, built
// apart from the manager and swapped into it in one step. Internal header.
#ifndef SURFQUERY_BINDINGTEXTS_H
#define SURFQUERY_BINDINGTEXTS_H

class CIntManager;
struct INPUTBINDING;

namespace sqbind
{
/// The manager's five texts, in the order m_szVSDeformDecl,
/// m_szPSDeformDecl, m_szDeformInput, m_szDefOutAssign, m_szVaryingWrite;
/// each owned (array new) or null. Released on destruction.
struct BINDINGTEXTS
{
    char* szTexts[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    BINDINGTEXTS() = default;
    ~BINDINGTEXTS();
    BINDINGTEXTS(const BINDINGTEXTS&) = delete;
    BINDINGTEXTS& operator=(const BINDINGTEXTS&) = delete;
};

/// Builds the texts of list (pairs ended by LIST_END, already checked) for
/// the output selection bOutputs (OUT_NUM_KINDS flags) into T. False when an
/// allocation failed (T then holds no text).
bool MakeBindingTexts(const INPUTBINDING* list, const bool* bOutputs, BINDINGTEXTS& T);

/// Exchanges the manager's texts with those of T: swapping twice puts
/// everything back.
void SwapBindingTexts(CIntManager& man, BINDINGTEXTS& T);
} // namespace sqbind

#endif
