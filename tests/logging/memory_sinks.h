#pragma once
// Capture sinks in memory, some of them held shut like a disk that does not keep up.

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "logging/capture_writer.h"

namespace qf::testing {

// Writes of a held sink wait until Open is called; `kHeldAtMost` bounds the wait (then the
// gate opens by itself), so that a fault makes a test fail instead of hanging.
class MemorySinks {
  public:
    static constexpr std::chrono::seconds kHeldAtMost{10};

    // The sink of `name`; held while the gate is shut when `held`.
    std::unique_ptr<CaptureSink> Make(const std::string& name, bool held);
    void Open();
    std::string Contents(const std::string& name) const;
    std::map<std::string, std::string> All() const;
    // A held sink's writer is waiting in a write.
    bool Holding() const;

  private:
    class Sink;
    mutable std::mutex lock_;
    std::condition_variable opened_;
    bool open_ = false;
    int holding_ = 0;
    std::map<std::string, std::string> files_;
};

class MemorySinks::Sink : public CaptureSink {
  public:
    Sink(MemorySinks& owner, std::string name, bool held)
        : owner_(owner), name_(std::move(name)), held_(held) {}
    void Write(std::string_view bytes) override {
        std::unique_lock lock(owner_.lock_);
        if (held_ && !owner_.open_) {
            ++owner_.holding_;
            owner_.opened_.wait_for(lock, kHeldAtMost, [&] { return owner_.open_; });
            --owner_.holding_;
            owner_.open_ = true;  // one wait at most
        }
        owner_.files_[name_].append(bytes);
    }

  private:
    MemorySinks& owner_;
    const std::string name_;
    const bool held_;
};

inline std::unique_ptr<CaptureSink> MemorySinks::Make(const std::string& name, bool held) {
    std::lock_guard lock(lock_);
    files_[name];
    return std::make_unique<Sink>(*this, name, held);
}

inline void MemorySinks::Open() {
    std::lock_guard lock(lock_);
    open_ = true;
    opened_.notify_all();
}

inline std::string MemorySinks::Contents(const std::string& name) const {
    std::lock_guard lock(lock_);
    const auto found = files_.find(name);
    return found == files_.end() ? std::string() : found->second;
}

inline std::map<std::string, std::string> MemorySinks::All() const {
    std::lock_guard lock(lock_);
    return files_;
}

inline bool MemorySinks::Holding() const {
    std::lock_guard lock(lock_);
    return holding_ > 0;
}

}  // namespace qf::testing
