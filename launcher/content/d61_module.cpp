#include "launcher/content/d61_module.h"

#include "launcher/base/require.h"

namespace launcher {
namespace d61 {

const Tables& builtInTables() {
    static const Tables tables;
    return tables;
}

std::vector<Text> bannerDigestNames() { fail(kNotAvailable); }

Text bannerSourceOf(TextView) { fail(kNotAvailable); }

}  // namespace d61

Bytes openModulePackage(const Bytes&, const modules::SignatureCheck&, std::int64_t, const d61::Tables&) {
    fail(d61::kNotAvailable);
}

void importBanners(FileSeam&, TextView, TextView, const d61::Tables&) { fail(d61::kNotAvailable); }

void applyD61(FileSeam&, TextView, Profile&, TextView, const Bytes&, const fxp::ScriptSource&, const d61::Progress&,
              const d61::Tables&) {
    fail(d61::kNotAvailable);
}

void checkD61Files(FileSeam&, TextView, const Profile*, const d61::Progress&, const d61::Tables&) {
    fail(d61::kNotAvailable);
}

void checkD61Banners(FileSeam&, TextView, const d61::Tables&) { fail(d61::kNotAvailable); }

void checkD61Profile(FileSeam&, const Profile&, const d61::Progress&, const d61::Tables&) {
    fail(d61::kNotAvailable);
}

void checkD61ProgramFile(FileSeam&, TextView, const d61::Progress&, const d61::Tables&) { fail(d61::kNotAvailable); }

}  // namespace launcher
