// Prints the service unit the program writes for itself, for the executable and settings
// folder given, so that the package ships the very same unit.
//   ferrox-unit-text EXECUTABLE SETTINGS_FOLDER

#include <cstdio>

#include "setup/service_unit.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: ferrox-unit-text EXECUTABLE SETTINGS_FOLDER\n", stderr);
        return 2;
    }
    const qf::Text unit = qf::ServiceUnitText(qf::Utf8ToText(argv[1]), qf::Utf8ToText(argv[2]));
    std::fputs(qf::TextToUtf8(unit).c_str(), stdout);
    return 0;
}
