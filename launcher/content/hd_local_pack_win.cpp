#include "launcher/content/hd_local_pack.h"

#include "launcher/base/files.h"
#include "launcher/base/owned_handle.h"
#include "launcher/base/paths.h"
#include "launcher/base/require.h"
#include "launcher/base/sha256.h"
#include "launcher/content/hd_pack.h"
#include "launcher/content/readers.h"
#include "launcher/install/path_safety.h"

#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace launcher {
namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// One entry on its way from the pack to the game folder.
struct Slot {
    enum State { empty, read, unpacked } state = empty;
    std::vector<std::uint8_t> stored;
    std::string file;        // the unpacked bytes, exactly the record's size when `good`
    bool good = false;       // unpacked to the record's size and matching its digest
    bool inflated = false;   // unpacked to the record's size
    std::exception_ptr error;
};

// Reader thread -> worker threads -> the calling thread, over a ring of slots. Record i
// lives in slot i % ring until the calling thread has written it; the reader waits for a
// free slot, so memory is bounded by the ring, not by the pack.
class Pipeline {
public:
    Pipeline(HANDLE pack, const std::vector<HdRecord>& inventory, std::size_t workers)
        : pack_(pack), inventory_(inventory), slots_(2 * workers + 2) {
        try {
            threads_.emplace_back([this] { readAll(); });
            for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { unpackAll(); });
        } catch (...) {
            // Fewer workers only make it slower; without the reader or any worker nothing
            // would ever arrive.
            if (threads_.size() < 2) {
                shutDown();
                throw;
            }
        }
    }
    ~Pipeline() { shutDown(); }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // Record i, unpacked and hashed; null when the pack ended before it.
    Slot* await(std::size_t i) {
        std::unique_lock<std::mutex> lock(m_);
        Slot& s = slot(i);
        cv_.wait(lock, [&] { return readEnd_ == i || (i < read_ && s.state == Slot::unpacked); });
        if (readEnd_ == i) {
            if (readError_) std::rethrow_exception(readError_);
            return nullptr;
        }
        if (s.error) std::rethrow_exception(s.error);
        return &s;
    }

    // Record i is written: its slot takes the next record.
    void release(std::size_t i) {
        {
            std::lock_guard<std::mutex> lock(m_);
            slot(i).state = Slot::empty;
            written_ = i + 1;
        }
        cv_.notify_all();
    }

private:
    Slot& slot(std::size_t i) { return slots_[i % slots_.size()]; }

    void shutDown() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        for (std::thread& t : threads_) t.join();
        threads_.clear();
    }

    void readAll() {
        for (std::size_t i = 0; i < inventory_.size(); ++i) {
            {
                std::unique_lock<std::mutex> lock(m_);
                cv_.wait(lock, [&] { return stop_ || i < written_ + slots_.size(); });
                if (stop_) return;
            }
            // The slot is the reader's alone until `read_` passes it.
            Slot& s = slot(i);
            bool whole = false;
            std::exception_ptr error;
            try {
                s.stored.resize(inventory_[i].stored);
                std::size_t done = 0;
                while (done < s.stored.size()) {
                    DWORD got = 0;
                    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(s.stored.size() - done, 1u << 24));
                    if (!ReadFile(pack_, s.stored.data() + done, chunk, &got, nullptr) || got == 0) break;
                    done += got;
                }
                whole = done == s.stored.size();
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(m_);
                if (!whole) {
                    readEnd_ = i;
                    readError_ = error;
                } else {
                    s.state = Slot::read;
                    s.error = nullptr;
                    read_ = i + 1;
                }
            }
            cv_.notify_all();
            if (!whole) return;
        }
    }

    void unpackAll() {
        for (;;) {
            std::size_t i = 0;
            {
                std::unique_lock<std::mutex> lock(m_);
                cv_.wait(lock, [&] { return stop_ || claimed_ < read_ || readEnd_ != kNone || claimed_ == inventory_.size(); });
                if (stop_ || claimed_ >= read_) return;  // nothing left that will ever be read
                i = claimed_++;
            }
            Slot& s = slot(i);
            const HdRecord& r = inventory_[i];
            s.good = s.inflated = false;
            try {
                // Resource-provided files come from the program's resources, not the pack.
                if (!hdResourceFor(r.path)) {
                    s.inflated = inflateHdEntryInto(s.stored.data(), s.stored.size(), r.size, s.file);
                    s.good = s.inflated && fromUtf8(sha256Hex(s.file.data(), s.file.size())) == r.sha256;
                }
            } catch (...) {
                s.error = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(m_);
                s.state = Slot::unpacked;
            }
            cv_.notify_all();
        }
    }

    HANDLE pack_;
    const std::vector<HdRecord>& inventory_;
    std::vector<Slot> slots_;
    std::vector<std::thread> threads_;
    std::mutex m_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::size_t read_ = 0;      // records read so far
    std::size_t claimed_ = 0;   // records a worker has taken
    std::size_t written_ = 0;   // records the calling thread is done with
    std::size_t readEnd_ = kNone;  // the record at which the pack ended early
    std::exception_ptr readError_;
};

}  // namespace

std::size_t hdUnpackWorkers() {
    const unsigned n = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(n > 1 ? n - 1 : 1, 1, 8);
}

Text hdChecksumMessage(TextView path) {
    return u"Prüfsumme stimmt nicht: " + leafOf(path) + u"\nBitte ein neues Profil aus einer sauberen Installation anlegen.";
}

void requireBytesSha256(const std::string& bytes, TextView expected, TextView path) {
    require(fromUtf8(sha256Hex(bytes.data(), bytes.size())) == expected, hdChecksumMessage(path));
}

void installHdResource(const HdSources& s, const HdResourceFile& res, TextView target) {
    const std::optional<std::string> bytes = s.resource ? s.resource(res.resource) : std::nullopt;
    require(bytes.has_value(), u"HD-Inventar unvollständig.");
    require(createFolders(s.files, parentOf(target)), u"Neue Datei nicht anlegbar: " + Text(target));
    // Proved in memory before it is written: the bytes on disk are the ones written.
    requireBytesSha256(*bytes, res.sha256, target);
    require(s.files.writeNewFile(target, *bytes), u"Neue Datei nicht anlegbar: " + Text(target));
}

void installFromLocalPack(const HdSources& s, TextView game, TextView source, std::uint64_t localPack) {
    const auto& inventory = hdInventory();
    require(fileSha256(source, localPack) == hdPackDigest(), u"HD-Paket beschädigt.");
    OwnedHandle f(CreateFileW(wide(source).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    require(f.ok(), u"HD-Paket unvollständig.");
    LARGE_INTEGER back;
    back.QuadPart = -static_cast<LONGLONG>(localPack);
    require(SetFilePointerEx(f.get(), back, nullptr, FILE_END) != 0, u"HD-Paket unvollständig.");
    std::uint64_t consumed = 0;
    std::size_t resources = 0;
    Pipeline pipeline(f.get(), inventory, hdUnpackWorkers());
    for (std::size_t i = 0; i < inventory.size(); ++i) {
        const HdRecord& r = inventory[i];
        Slot* entry = pipeline.await(i);
        require(entry != nullptr, u"HD-Paket unvollständig.");
        consumed += r.stored;
        const Text target = joinPath(game, r.path);
        checkSafePath(target);
        if (const HdResourceFile* res = hdResourceFor(r.path)) {
            installHdResource(s, *res, target);
            ++resources;
        } else {
            require(entry->inflated, u"Defekter HD-Inhalt: " + r.path);
            require(createFolders(s.files, parentOf(target)), u"Neue Datei nicht anlegbar: " + target);
            // Hashed in memory by the worker: the bytes written are the bytes proved.
            require(entry->good, hdChecksumMessage(target));
            require(s.files.writeNewFile(target, entry->file), u"Neue Datei nicht anlegbar: " + target);
        }
        pipeline.release(i);
        if (s.progress) s.progress->exchange(hdLocalProgress(consumed, localPack));
    }
    require(consumed == localPack && resources == hdResourceFiles().size(), u"HD-Inventar unvollständig.");
}

}  // namespace launcher
