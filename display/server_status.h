#pragma once
// What the maker's server last told this program: its public address, the status of the last
// version check and whether it announced updates. Written by one query at a time (the start-up
// check's thread or the window's thread); read by the window, the tray and the web pages.
//
// Threads: any. The texts are copied under a leaf lock; the flag is atomic.

#include <atomic>
#include <mutex>

#include "base/text.h"

namespace qf {

class ServerStatus {
  public:
    Text PublicAddress() const {
        std::lock_guard lock(lock_);
        return publicAddress_;
    }
    void SetPublicAddress(Text address) {
        std::lock_guard lock(lock_);
        publicAddress_ = std::move(address);
    }
    struct Message {
        Text title;
        Text text;
    };
    // ServerStatusTitle and ServerStatusText.
    Message LastMessage() const {
        std::lock_guard lock(lock_);
        return message_;
    }
    void SetLastMessage(Message message) {
        std::lock_guard lock(lock_);
        message_ = std::move(message);
    }

    std::atomic<bool> UpdatesAvailable{false};
    // Set while the start-up check's thread runs.
    std::atomic<bool> VersionCheckRunning{false};

  private:
    mutable std::mutex lock_;
    Text publicAddress_;
    Message message_;
};

}  // namespace qf
