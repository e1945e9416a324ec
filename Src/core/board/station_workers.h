#pragma once
// The station's own workers behind the board's worker interfaces: the serial
// boot worker CCommDownload and the modem worker CVCommDownload, and the
// phone ports of the system's serial device map.
#include "board/board_workers.h"

namespace zor {

// Makes CCommDownload and CVCommDownload workers.
const WorkerFactory& stationWorkers();
// The phone ports of the serial device map.
PortLister stationPorts();

}  // namespace zor
