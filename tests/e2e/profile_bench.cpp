// Benchmark of a new profile from a large installation (not a ctest entry; run by
// tools/bench-profile-copy.sh). Prints the time of the whole build and of its parts.
//   profile_bench DATA_FOLDER INSTALLATION
#include "launcher/base/files.h"
#include "launcher/base/require.h"
#include "launcher/install/game_copy.h"
#include "launcher/install/game_copy_build.h"
#include "launcher/profiles/file_check.h"

#include "tests/support/bench_clock.h"

#include <windows.h>

#include <cstdio>
#include <string>

using namespace launcher;

namespace {

using r3bench::now;
using r3bench::seconds;

// Adds up the time spent in each kind of seam call.
class TimingSeam : public FileSeam {
public:
    // Keeps only a reference, so the wrapped seam must outlive this object.
    explicit TimingSeam(FileSeam& inner) : inner_(inner) {}
    // Times are in seconds and start at zero; main reads the totals once the build has returned.
    double copy = 0, other = 0, link = 0;
    unsigned long copies = 0, lists = 0, others = 0, links = 0;
    // Runs one seam call and books its duration and one count, then hands the result on. Two
    // copies of 0.2 s and 0.3 s leave `copy` at 0.5 and `copies` at 2. The call must return a
    // value, because the result is held in `r` while the clock is read. A call that throws is
    // booked nowhere.
    template <typename F>
    auto timed(double& sum, unsigned long& count, F&& f) {
        LARGE_INTEGER a = now();
        auto r = f();
        sum += seconds(a, now());
        ++count;
        return r;
    }
    FileAttributes attributes(TextView p) override { return timed(other, others, [&] { return inner_.attributes(p); }); }
    bool createFolder(TextView p) override { return timed(other, others, [&] { return inner_.createFolder(p); }); }
    bool move(TextView a, TextView b) override { return timed(other, others, [&] { return inner_.move(a, b); }); }
    bool copyFile(TextView a, TextView b) override { return timed(copy, copies, [&] { return inner_.copyFile(a, b); }); }
    // The batch goes to the real seam as a whole (its copies run in parallel there); its
    // files count as copies, its time as copy time.
    std::optional<std::size_t> copyFiles(const std::vector<FileCopy>& batch,
                                         const std::function<void(std::size_t)>& done) override {
        // Not passed through timed(), which would count the batch as one call. A batch of 8 files
        // adds 8 to `copies` but only one stretch of elapsed time, however many copies overlapped.
        // The count is the number of files requested, even if the result reports otherwise.
        LARGE_INTEGER a = now();
        auto r = inner_.copyFiles(batch, done);
        copy += seconds(a, now());
        copies += batch.size();
        return r;
    }
    bool setAttributes(TextView p, std::uint32_t b) override {
        return timed(other, others, [&] { return inner_.setAttributes(p, b); });
    }
    bool deleteFile(TextView p) override { return timed(other, others, [&] { return inner_.deleteFile(p); }); }
    LinkState linkState(TextView p) override { return timed(link, links, [&] { return inner_.linkState(p); }); }
    // The time spent inside `piece` is included, so whatever the caller does with the data as it
    // arrives counts as "other", not as "rest".
    ReadStatus readFile(TextView p, std::uint64_t limit, const std::function<void(std::string_view)>& piece) override {
        return timed(other, others, [&] { return inner_.readFile(p, limit, piece); });
    }
    bool removeLink(TextView p) override { return timed(other, others, [&] { return inner_.removeLink(p); }); }
    bool isWineHomeMount(TextView p) override { return timed(other, others, [&] { return inner_.isWineHomeMount(p); }); }
    bool removeFolder(TextView p) override { return timed(other, others, [&] { return inner_.removeFolder(p); }); }
    std::optional<std::vector<FolderEntry>> list(TextView f) override {
        return timed(this->list_, lists, [&] { return inner_.list(f); });
    }
    std::optional<std::uint64_t> freeSpace(TextView f) override {
        return timed(other, others, [&] { return inner_.freeSpace(f); });
    }
    bool writeNewFile(TextView p, const std::string& b) override {
        return timed(other, others, [&] { return inner_.writeNewFile(p, b); });
    }
    // Returns nothing, so timed() cannot wrap it; the same bookkeeping is written out by hand.
    void writeTextAtomic(TextView t, TextView x) override {
        LARGE_INTEGER a = now();
        inner_.writeTextAtomic(t, x);
        other += seconds(a, now());
        ++others;
    }
    // These two are forwarded without timing or counting; what little they take ends up in "rest".
    std::uint64_t tickCount() override { return inner_.tickCount(); }
    std::uint32_t processId() override { return inner_.processId(); }
    double list_ = 0;

private:
    FileSeam& inner_;
};

Text arg(const char* s) { return fromUtf8(s); }

}  // namespace

int main(int argc, char** argv) {
    // The program name plus two arguments make 3. Exit code 2 means wrong usage, 1 a failed build
    // or check, 0 success.
    if (argc != 3) {
        std::fprintf(stderr, "usage: profile_bench DATA_FOLDER INSTALLATION\n");
        return 2;
    }
    try {
        TimingSeam seam(realFileSeam());
        std::atomic<int> progress{0};
        // The check uses the seam it is handed, so its file calls are counted whenever that is the
        // timing seam.
        ProfileSpace space{seam, arg(argv[1]), &progress, [](FileSeam& f, const Profile& p) { checkProfileFiles(f, p); }};
        Profile draft;
        draft.name = u"Benchmark";
        draft.source = arg(argv[2]);
        draft.hdMode = false;
        draft.balancingMask = 0;
        LARGE_INTEGER a = now();
        Profile made = buildSelected(space, draft, u"", nullptr, true, nullptr);
        LARGE_INTEGER b = now();
        // A second check, timed separately as b to c. It is not given the timing seam, so the
        // totals still describe the build alone.
        checkProfileFiles(made);
        LARGE_INTEGER c = now();
        // "Rest" is what remains of the build time after the four sums: 10 s with 6 copying, 1
        // listing, 0.5 on links and 1.5 on other calls leaves 1 s.
        std::printf("build %.3f s (copy calls %lu: %.3f s, listings %lu: %.3f s, link tests %lu: %.3f s, other seam calls %lu: "
                    "%.3f s, rest: detection, digests and checks %.3f s); one profile check %.3f s\n",
                    seconds(a, b), seam.copies, seam.copy, seam.lists, seam.list_, seam.links, seam.link, seam.others,
                    seam.other, seconds(a, b) - seam.copy - seam.list_ - seam.link - seam.other, seconds(b, c));
        // The new profile stays on disk; nothing here deletes it.
        std::printf("profile %s\n", toUtf8(made.folder).c_str());
    } catch (const Failure& f) {
        std::fprintf(stderr, "failed: %s\n", toUtf8(f.text).c_str());
        return 1;
    }
    return 0;
}
