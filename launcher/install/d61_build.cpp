#include "launcher/install/d61_build.h"

#include "launcher/base/require.h"

namespace launcher {

Profile buildD61TestProfile(const ProfileSpace&, const Profile&, TextView, const D61Build&,
                            const std::function<Bytes()>&) {
    fail(d61::kNotAvailable);
}

void applyD61Content(FileSeam&, Profile&, TextView, const D61Build&, const Bytes&,
                     const std::function<std::optional<Bytes>(int id)>&) {
    fail(d61::kNotAvailable);
}

ProfileCallback d61ContentCallback(const ProfileSpace& space, D61Build build, Bytes data,
                                   std::function<std::optional<Bytes>(int id)> resource) {
    return [&files = space.files, build = std::move(build), data = std::move(data),
            resource = std::move(resource)](Profile& work, TextView game) {
        applyD61Content(files, work, game, build, data, resource);
    };
}

}  // namespace launcher
