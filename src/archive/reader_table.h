// The reader kinds of the archive engine, registered at start-up.
#pragma once

namespace sb {

// Fills the table of reader kinds (emptied first), in the order detection
// asks them: ZIP, ARJ, LHA, SQZ, ARC, HYP, DWC, MDCD, ZOO, then the later kinds
// (RAR, ACE, 7z, CAB, HA and the CP/M kinds LBR, SQ and CRUNCH).
void RegisterAllReaders();

}  // namespace sb
