#include "common/private_files.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tw {

namespace {
// The contact file, whose permission bits the other files follow.
constexpr char kContactFile[] = "crm.txt";
}  // namespace

int contactFileMode(const CoreContext& ctx) {
    const int mode = fileModeOf(ctx.dataFile(kContactFile));
    // Read and write bits only: a crm.txt marked executable (copied from a FAT stick or a
    // Windows share, say) makes none of the other text files executable.
    return mode >= 0 ? mode & 0666 : -1;
}

WriteRules privateRules(const CoreContext& ctx, WriteRules rules) {
    const int mode = contactFileMode(ctx);
    if (mode >= 0) {
        if (rules.newFileMode < 0) {
            rules.newFileMode = mode;
        }
        rules.modeLimit = rules.modeLimit >= 0 ? rules.modeLimit & mode : mode;
    }
    return rules;
}

void keepAsPrivateAsContactFile(const CoreContext& ctx, const std::filesystem::path& file) {
    const int limit = contactFileMode(ctx);
    struct stat st {};
    if (limit < 0 || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid()) {
        return;
    }
    const mode_t mode = st.st_mode & 07777;
    const mode_t kept = mode & static_cast<mode_t>(limit);
    if (kept != mode) {
        [[maybe_unused]] const int ignored = ::chmod(file.c_str(), kept);
    }
}

}  // namespace tw
