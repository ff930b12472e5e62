#pragma once
// What the miscellaneous settings change outside the settings file: the system service,
// installed or removed by this program restarted with administrative rights, and the entry
// that starts the program when the user logs in. The program provides it (app/).

#include "base/text.h"

namespace qf {

enum class ElevatedOutcome {
    Done,       // the elevated program ran; `word` is its result word ("SUCCESS" or an error)
    Cancelled,  // the user cancelled the password prompt
    Failed,     // it could not run (refused, no elevation tool); `detail` says why
};

struct ElevatedResult {
    ElevatedOutcome outcome = ElevatedOutcome::Failed;
    Text word;
    Text detail;
};

class SystemIntegration {
  public:
    virtual ~SystemIntegration() = default;
    virtual bool ServiceInstalled() = 0;
    // Runs this program with administrative rights to install (or remove) the service.
    virtual ElevatedResult ChangeServiceElevated(bool install) = 0;
    virtual bool StartsAtLogin() = 0;
    // False when the entry could not be written or removed.
    virtual bool SetStartsAtLogin(bool starts) = 0;
};

}  // namespace qf
