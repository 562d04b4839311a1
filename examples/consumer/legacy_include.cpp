// The headers also resolve by their bare names, for code written before they
// moved under surfquery/.
#include <IntManager.h>
#include <IntObj.h>

int LegacyIncludeKinds()
{
    return OUT_NUM_KINDS;
}
