// Internal: the wide map of an object, made only while the manager's chosen
// outputs include a kind the geometry programs compute (the only passes that
// read it), either with the topology maps or, for an object whose topology
// maps exist already, when such a kind is first chosen.
#ifndef SURFQUERY_WIDEMAP_H
#define SURFQUERY_WIDEMAP_H

#include "topology/TopologyFile.h"

class CIntObj;

namespace sqtopo
{
/// True when the outputs recorded by O's manager include a derived kind.
bool WideMapNeeded(const CIntObj& O);

/// Groups the vertices of T and makes O's wide map (its side by the map size
/// rule, stored in O.m_iWideMapSize). Runs inside an upload block. False (no
/// map left) when an array cannot be allocated or the map would not fit the
/// driver.
bool MakeWideMap(CIntObj& O, const TOPOLOGY& T);

/// Makes O's wide map when it is needed (WideMapNeeded) and missing while O
/// has topology maps: the records and neighbour entries are read back from
/// the adjacency offset and adjacent-vertex maps, so the lists are those a
/// derivation or a topology file gave. Keeps the caller's bindings. When the
/// map cannot be made (no memory, beyond the driver's map size) the object
/// is left without it (m_uWideMap = m_iWideMapSize = 0) and its fits use
/// the ring map alone. Never fails otherwise.
void MakeWideMapWhenNeeded(CIntObj& O);
} // namespace sqtopo

#endif
