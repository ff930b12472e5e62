#pragma once
// A system for the miscellaneous settings that keeps the service and the login entry in
// memory; its elevated run answers as the test says.

#include "ui/system_integration.h"

namespace qf::testing {

class ScriptedSystem : public SystemIntegration {
  public:
    bool ServiceInstalled() override { return installed; }
    ElevatedResult ChangeServiceElevated(bool install) override {
        ++elevations;
        if (outcome == ElevatedOutcome::Done && word == u"SUCCESS") installed = install;
        return {outcome, word, u"why"};
    }
    bool StartsAtLogin() override { return login; }
    bool SetStartsAtLogin(bool starts) override {
        login = starts;
        return true;
    }
    bool installed = false;
    bool login = false;
    int elevations = 0;
    ElevatedOutcome outcome = ElevatedOutcome::Done;
    Text word = u"SUCCESS";
};

}  // namespace qf::testing
