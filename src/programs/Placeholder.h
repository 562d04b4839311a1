// The calling pattern of placeholder substitution. Internal header.
#ifndef SURFQUERY_PLACEHOLDER_H
#define SURFQUERY_PLACEHOLDER_H

class CIntObj;

namespace sqprog
{
/// Replaces up to iCount (negative: all) occurrences of szMarker in szText
/// (an array-new text owned by the caller) by szReplacement: on success the
/// old array is released and szText holds the new one; on failure (an
/// allocation) szText is left as it was. Returns true on success.
bool ReplaceMarker(CIntObj& Obj, char*& szText, const char* szMarker, const char* szReplacement, int iCount = 1);
} // namespace sqprog

#endif
