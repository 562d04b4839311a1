// The manager's geometry programs, as the configuration calls and the query
// check them. Internal header.
#ifndef SURFQUERY_GEOMETRYPROGRAMS_H
#define SURFQUERY_GEOMETRYPROGRAMS_H

class CIntManager;

namespace sqpass
{
/// True when all six geometry programs of man are loaded.
bool GeometryProgramsLoaded(const CIntManager& man);
} // namespace sqpass

#endif
