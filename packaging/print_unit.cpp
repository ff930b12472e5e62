// Prints the service unit the program writes for itself, for the executable and settings
// folder given, run as the account given, so that the package ships the program's own unit.
//   ferrox-unit-text EXECUTABLE /var/lib/NAME ACCOUNT

#include <cstdio>

#include "setup/service_unit.h"

int main(int argc, char** argv) {
    if (argc != 4 || qf::StateDirectoryName(qf::Utf8ToText(argv[2])).empty()) {
        std::fputs("usage: ferrox-unit-text EXECUTABLE /var/lib/NAME ACCOUNT\n", stderr);
        return 2;
    }
    const qf::Text unit = qf::ServiceUnitText(qf::Utf8ToText(argv[1]), qf::Utf8ToText(argv[2]),
                                              qf::Utf8ToText(argv[3]));
    std::fputs(qf::TextToUtf8(unit).c_str(), stdout);
    return 0;
}
