#pragma once
// The one-line, tab-separated text form of a PFO, in which the settings file, the clipboard
// and the range creator keep PFOs. The writer always writes the current form; the reader also
// takes the forms of older settings versions, told apart by the version its caller passes.

#include <vector>

#include "base/text.h"
#include "engine/engine_state.h"

namespace qf {

// The version of records made by the running program (clipboard, range creator).
inline constexpr double kCurrentRecordVersion = 100;

// One PFO's record, without a line break; a control character inside a field is written as
// U+FFFD (the note has its own escapes), so no field can forge another or a record. Takes the PFO's
// ConfigLock and FilterLock.
Text WritePFORecord(const PFO& pfo);
// Every PFO's record in list order, each preceded by CR LF. Holds PFOListLock.
Text WritePFORecords(PFOList& list);

// Fills `pfo` from one record, which may begin with its marker ("\r\nPFO\t" or "PFO\t").
// Reading ends at the record's line end or at an empty endpoint field; fields it does not
// reach keep their values. Numbers are kept within the ranges of config/pfo_limits.h. The host
// fields are resolved on the way, so this may wait for name lookups. Takes the PFO's locks;
// call it on no PFO that runs.
void ParsePFORecord(PFO& pfo, TextView text, double version);

// The texts the list shows for the PFO's host fields, resolved from its settings as reading a
// record does: for a PFO made or changed otherwise. May wait for name lookups; call it on no PFO
// that runs.
void ResolvePFOHosts(PFO& pfo);

struct PFORecordsRead {
    int created = 0;
    int leftOut = 0;  // records not read because the list held kMaxPFOs PFOs
};
// A new PFO, made from the engine's defaults and appended, for every line of `text` that
// begins with the marker, while the list holds fewer than kMaxPFOs; other lines are ignored.
// With `clearFirst` the list is emptied before. PFOListLock is taken only to append, never
// across the name lookups of reading.
PFORecordsRead ParsePFORecordList(EngineState& engine, TextView text, bool clearFirst,
                                  double version);

// Extra destinations in their text form "host|port, host|port": entries at ",", host and
// port at the first of `separators`. Stars and leading spaces leave the host; an empty entry
// is an empty host on port 0, so that hosts and ports stay pairs. A blank text has none.
std::vector<RemoteDestination> ParseDestinationList(TextView text, TextView separators);
// "host|port", with `prefix` in front of the host.
Text FormatDestination(TextView prefix, const RemoteDestination& destination);

}  // namespace qf
