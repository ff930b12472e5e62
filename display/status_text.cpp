/*
 * Maps a PFO status to its display words from the program text catalog; only ErrorStarting also
 * depends on whether the PFO is enabled.
 */
#include "display/status_text.h"

namespace qf {

Text StatusText(const TextCatalog& texts, PFOStatus status, bool enabled) {
    switch (status) {
        case PFOStatus::Idle: return texts.Program(ProgramText::StatusIdle);
        case PFOStatus::Starting: return texts.Program(ProgramText::StatusStarting);
        case PFOStatus::ErrorStarting:
            return texts.Program(enabled ? ProgramText::StatusErrorStarting
                                         : ProgramText::StatusStopped);
        case PFOStatus::Started: return texts.Program(ProgramText::StatusStarted);
        case PFOStatus::Stopped: return texts.Program(ProgramText::StatusStopped);
        case PFOStatus::ErrorStopping: return texts.Program(ProgramText::StatusErrorStopping);
        case PFOStatus::Stopping: return texts.Program(ProgramText::StatusStopping);
    }
    // Reached only for a value outside the listed enumerators, such as one cast from a bad
    // integer; unlike the cases above, this text does not come from the catalog.
    return u"Invalid PFO Status Code";
}

}  // namespace qf
