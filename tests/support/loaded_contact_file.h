#pragma once
// A fresh working folder whose crm.txt holds given bytes, loaded into a harness's table: where
// each case of a table about loading contact files starts.

#include <string_view>

#include "store/contact_store.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace tw::test {

struct LoadedContactFile {
    explicit LoadedContactFile(std::string_view bytes) {
        writeFile(dir / "crm.txt", bytes);
        LOADCRMF(h.state, h.ctx);
    }
    TempDir dir;
    CoreHarness h{dir.path()};
};

}  // namespace tw::test
